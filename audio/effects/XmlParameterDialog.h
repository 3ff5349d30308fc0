#pragma once
// The parameter dialog over an XML template: one row per parameter item of the template's groups,
// each edited by a control made for its kind, and OK / Cancel.
//
// The template (root element; its children are the groups, theirs the items) is only read by the
// dialog while it runs (a custom-item handler may change it); OK writes the edited values back into
// it, Cancel writes nothing.
// The items this dialog edits and what it writes on OK:
// - text (the default kind): an edit box; "a" and "ta" = the text.
// - choice ("v" with at least one non-empty comma-separated entry): a drop-down list; "a" = the
//   chosen entry's index (decimal), "ta" = its text. An index in "a" that is not a number within
//   the list shows, and is written as, the first entry.
// - folder ("dirpick" = 1): an edit box and a "..." button with the folder browser; "a" and "ta".
// - "changed" = 1 on each of these whose value the user changed.
// - custom ("custom" = 1): a read-only field showing the item's value ("a", or "c" while "a" is
//   empty); a double click on it or its "..." button calls the caller's handler. The dialog writes
//   nothing into a custom item: the handler does what it needs.
// Items of the other kinds of the template format (multiple choice "v2", "color", "filepick",
// "dirpicks", "multi") are shown read-only and never written. A "font" item is edited as text.
// Items with "hidden" = 1 get no row; items with "grayed" = 1 or "disabled" = 1 are shown but not
// editable. A group's "n" is shown as a heading above its items; the root's "title" is the caption.
// A flag is on when its text reads as the integer 1.
//
// After every handler call the dialog reads the template again and rebuilds its rows, so items the
// handler showed, hid, grayed or turned into another kind appear as they now are. Values the user
// already typed or chose survive the rebuild, unless the handler changed that item's "a" or "v"
// (the handler's value wins). After a successful call the handler's display text is shown as the
// item's value for as long as the handler leaves the item's "a" as it was.
//
// Threads: the user-interface thread. The dialog is modal; the handler, the folder browser and
// anything the handler shows run nested in its message loop, on the same thread.
#include <windows.h>

#include <functional>
#include <string>

namespace XML3 {
class XMLElement;
}

// The handler of custom items: (the dialog's window, the activated item, the template's root, the
// item's new display text, empty on entry). A success code (S_OK, S_FALSE) shows the display text
// as the item's value; a failure code leaves the shown value as it was. Either way the rows are
// rebuilt from the template afterwards.
using XmlCustomItemHandler = std::function<HRESULT(HWND dialog, XML3::XMLElement& item,
                                                   XML3::XMLElement& root,
                                                   std::wstring& displayText)>;

// What the dialog procedure is given (the lParam of its creation): the template's root, owned by
// the caller and alive for the dialog's run, and the custom-item handler (may be empty: custom
// items then do nothing).
struct XmlParameterDialogParams {
  XML3::XMLElement* root = nullptr;
  XmlCustomItemHandler customItemHandler;
};

// The dialog procedure; its creation parameter is an XmlParameterDialogParams*. Ends the dialog
// with IDOK (after writing the values back) or IDCANCEL.
INT_PTR CALLBACK XmlParameterDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Runs the dialog modally over `root`, owned by `owner` (may be null), from a dialog template
// built in memory. True when the user pressed OK; false on Cancel, Escape, closing the window,
// or when the dialog could not be made.
bool ShowXmlParameterDialog(HWND owner, XML3::XMLElement& root, XmlCustomItemHandler handler);

// The controls of a shown item (for tests and automation). The item in row r (0-based, in the
// order shown; hidden items take no row) has the ids kXmlDialogFirstRowId + kXmlDialogIdsPerRow * r
// + part. Rows are renumbered when the dialog rebuilds them.
inline constexpr int kXmlDialogFirstRowId = 1000;
inline constexpr int kXmlDialogIdsPerRow = 4;
enum XmlDialogRowPart : int {
  kXmlRowLabel = 0,        // static: the item's "n"
  kXmlRowValue = 1,        // edit box, drop-down list, or the custom item's field
  kXmlRowButton = 2,       // "..." of folder and custom items (absent for other kinds)
  kXmlRowDescription = 3,  // static: the item's "c" (absent when empty or shown in the field)
};

// The control `part` of the row whose label reads `label` in the shown dialog; null when there
// is none. Any thread (it only reads window texts).
HWND FindXmlDialogRowControl(HWND dialog, const wchar_t* label, XmlDialogRowPart part);
