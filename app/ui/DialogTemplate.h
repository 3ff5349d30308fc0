#pragma once
// DialogTemplateWriter: builds a dialog template in memory (a DLGTEMPLATE header followed by its
// items, each item aligned to four bytes, as DialogBoxIndirectParamW reads it), so that a library
// needs no resource script for its dialogs. The caller writes the header (Put of a DLGTEMPLATE,
// then the menu, class, title and, with DS_SETFONT, the font) and then one PutItem per control.
//
// Threads: any; one writer per thread.
#include <windows.h>

#include <cstdint>
#include <vector>

// The atoms of the predefined control classes in an item template.
inline constexpr WORD kDialogButtonClass = 0x0080;
inline constexpr WORD kDialogEditClass = 0x0081;
inline constexpr WORD kDialogStaticClass = 0x0082;

class DialogTemplateWriter {
 public:
  // The dialog's header: a modal popup with caption and system menu (`style` added, e.g. DS_CENTER),
  // `items` controls, `cx` x `cy` dialog units, no menu, the standard dialog class, `caption`
  // and the 8-point "MS Shell Dlg" font.
  void PutDialogHeader(DWORD style, WORD items, short cx, short cy, const wchar_t* caption) {
    DLGTEMPLATE dialog = {};
    dialog.style = style | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    dialog.cdit = items;
    dialog.cx = cx;
    dialog.cy = cy;
    Put(dialog);
    Put(static_cast<WORD>(0));  // no menu
    Put(static_cast<WORD>(0));  // the standard dialog class
    PutText(caption);
    Put(static_cast<WORD>(8));
    PutText(L"MS Shell Dlg");
  }
  // Pads the template to a multiple of four bytes.
  void Align() {
    while (bytes_.size() % 4 != 0) {
      bytes_.push_back(0);
    }
  }
  // Appends the bytes of `value`.
  template <typename T>
  void Put(const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    bytes_.insert(bytes_.end(), p, p + sizeof(T));
  }
  // Appends `text` (null reads as empty) with its terminating zero, as 16-bit units.
  void PutText(const wchar_t* text) {
    for (const wchar_t* c = text ? text : L""; *c; ++c) {
      Put(static_cast<WORD>(*c));
    }
    Put(static_cast<WORD>(0));
  }
  // Appends an aligned item header; the item is a visible child with `style` added.
  void PutItemHeader(DWORD style, short x, short y, short cx, short cy, WORD id) {
    Align();
    DLGITEMTEMPLATE item = {};
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    item.id = id;
    Put(item);
  }
  // An item of a predefined class (kDialogButtonClass, kDialogEditClass, kDialogStaticClass).
  void PutItem(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom, const wchar_t* text) {
    PutItemHeader(style, x, y, cx, cy, id);
    Put(static_cast<WORD>(0xFFFF));
    Put(atom);
    PutText(text);
    Put(static_cast<WORD>(0));  // no creation data
  }
  // An item of a registered window class.
  void PutItem(DWORD style, short x, short y, short cx, short cy, WORD id, const wchar_t* className,
               const wchar_t* text) {
    PutItemHeader(style, x, y, cx, cy, id);
    PutText(className);
    PutText(text);
    Put(static_cast<WORD>(0));
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t>& Bytes() { return bytes_; }
  const void* Data() const { return bytes_.data(); }

 private:
  std::vector<uint8_t> bytes_;
};
