// The dialog is an empty in-memory template (caption, font, size); every control is made at run
// time from the XML template, in rows laid out in dialog units and converted with MapDialogRect,
// and the window is sized to its rows. A rebuild destroys and remakes all rows, so the dialog
// never needs to know what a handler changed.
//
// Edits live in the dialog, not in the XML, until OK: each user change of a control is recorded
// per item (with the item's "a" and "v" as they were when the row was made, so a handler that
// rewrites the item overrides the edit). Custom activations are posted to the dialog rather than
// run inside the control's notification, because the rebuild that follows destroys that control.
#include "effects/XmlParameterDialog.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "paths/Paths.h"
#include "text/TextSplit.h"
#include "text/Utf8Text.h"
#include "ui/DialogTemplate.h"
#include "xml3/XML3.h"

namespace {

using XML3::XMLElement;

// Layout in dialog units.
constexpr int kMargin = 7;
constexpr int kLabelWidth = 90;
constexpr int kValueX = kMargin + kLabelWidth + 4;
constexpr int kValueWidth = 160;
constexpr int kButtonWidth = 16;
constexpr int kDescriptionX = kValueX + kValueWidth + 4;
constexpr int kDescriptionWidth = 100;
constexpr int kDialogWidth = kDescriptionX + kDescriptionWidth + kMargin;
constexpr int kRowHeight = 14;
constexpr int kRowStep = 18;
constexpr int kHeadingHeight = 10;
constexpr int kHeadingStep = 13;
constexpr int kCommandWidth = 50;
constexpr int kDropDownHeight = 120;

constexpr UINT kActivateMessage = WM_APP + 0x51;

enum class ItemKind { Text, Choice, Custom, Folder, ReadOnly };

std::string Attribute(const XMLElement& element, const char* name) {
  const auto variable = element.GetVariable(name);
  return variable ? variable->GetValue() : std::string();
}

bool Flag(const XMLElement& element, const char* name) {
  const auto variable = element.GetVariable(name);
  return variable && variable->GetValueInt(0) == 1;
}

void SetAttribute(XMLElement& element, const char* name, const std::string& value) {
  element.FindVariable(name, true)->SetValueString(value);
}

std::vector<std::wstring> SplitList(const std::string& list) {
  std::vector<std::wstring> entries;
  const std::wstring wide = WideFromUtf8(list);
  SplitWide(entries, wide.c_str(), L",", false, false, false);
  return entries;
}

// The kinds in the order the template format decides them.
ItemKind KindOf(const XMLElement& item) {
  if (!SplitList(Attribute(item, "v2")).empty()) {
    return ItemKind::ReadOnly;
  }
  if (Flag(item, "font")) {
    return ItemKind::Text;
  }
  if (Flag(item, "color")) {
    return ItemKind::ReadOnly;
  }
  if (Flag(item, "custom")) {
    return ItemKind::Custom;
  }
  if (Flag(item, "dirpick")) {
    return ItemKind::Folder;
  }
  if (Flag(item, "filepick") || Flag(item, "dirpicks") || Flag(item, "multi")) {
    return ItemKind::ReadOnly;
  }
  if (!SplitList(Attribute(item, "v")).empty()) {
    return ItemKind::Choice;
  }
  return ItemKind::Text;
}

// A choice's index from "a": its leading decimal digits; 0 when there are none or the index is
// outside the list.
int ChoiceIndex(const std::string& a, size_t count) {
  uint64_t value = 0;
  size_t digits = 0;
  while (digits < a.size() && a[digits] >= '0' && a[digits] <= '9' && digits < 9) {
    value = value * 10 + static_cast<uint64_t>(a[digits] - '0');
    ++digits;
  }
  return digits > 0 && value < count ? static_cast<int>(value) : 0;
}

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

struct Row {
  std::shared_ptr<XMLElement> item;
  ItemKind kind = ItemKind::Text;
  std::vector<std::wstring> entries;  // choice entries
  std::string baseA;                  // "a" and "v" when the row was made
  std::string baseV;
  HWND value = nullptr;
};

// A value the user changed, kept until OK.
struct UserEdit {
  std::shared_ptr<XMLElement> item;
  ItemKind kind = ItemKind::Text;
  std::string baseA;
  std::string baseV;
  std::wstring text;
  int index = 0;
};

// The display text a handler returned, valid while the item's "a" stays as it was.
struct HandlerText {
  std::shared_ptr<XMLElement> item;
  std::string a;
  std::wstring text;
};

struct DialogState {
  XmlParameterDialogParams* params = nullptr;
  std::vector<Row> rows;
  std::vector<HWND> controls;  // every control of the rows and headings
  std::map<const XMLElement*, UserEdit> edits;
  std::map<const XMLElement*, HandlerText> handlerTexts;
  std::shared_ptr<XMLElement> pendingActivation;
  HFONT font = nullptr;
  bool filling = false;
};

DialogState* StateOf(HWND dialog) {
  return reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

RECT DialogUnits(HWND dialog, int x, int y, int width, int height) {
  RECT rect{x, y, x + width, y + height};
  MapDialogRect(dialog, &rect);
  return rect;
}

HWND MakeControl(HWND dialog, DialogState& state, const wchar_t* windowClass, const wchar_t* text,
                 DWORD style, DWORD exStyle, int id, int x, int y, int width, int height) {
  const RECT r = DialogUnits(dialog, x, y, width, height);
  HWND control = CreateWindowExW(exStyle, windowClass, text, style | WS_CHILD | WS_VISIBLE, r.left,
                                 r.top, r.right - r.left, r.bottom - r.top, dialog,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
  if (control) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);
    state.controls.push_back(control);
  }
  return control;
}

// The edit recorded for `row`, when it still applies to the item as it now is.
const UserEdit* EditFor(const DialogState& state, const Row& row) {
  const auto found = state.edits.find(row.item.get());
  if (found == state.edits.end()) {
    return nullptr;
  }
  const UserEdit& edit = found->second;
  if (edit.kind != row.kind || edit.baseA != row.baseA || edit.baseV != row.baseV) {
    return nullptr;
  }
  return &edit;
}

std::wstring CustomText(const DialogState& state, const XMLElement& item) {
  const std::string a = Attribute(item, "a");
  const auto found = state.handlerTexts.find(&item);
  if (found != state.handlerTexts.end() && found->second.a == a && !found->second.text.empty()) {
    return found->second.text;
  }
  return WideFromUtf8(a.empty() ? Attribute(item, "c") : a);
}

void MakeRow(HWND dialog, DialogState& state, Row& row, size_t rowIndex, int y) {
  XMLElement& item = *row.item;
  const int base = kXmlDialogFirstRowId + kXmlDialogIdsPerRow * static_cast<int>(rowIndex);
  const bool enabled = !Flag(item, "grayed") && !Flag(item, "disabled");
  const UserEdit* edit = EditFor(state, row);
  const std::wstring label = WideFromUtf8(Attribute(item, "n"));
  std::wstring description = WideFromUtf8(Attribute(item, "c"));

  HWND labelControl = MakeControl(dialog, state, L"STATIC", label.c_str(),
                                  SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE, 0,
                                  base + kXmlRowLabel, kMargin, y, kLabelWidth, kRowHeight);
  const bool hasButton = row.kind == ItemKind::Folder || row.kind == ItemKind::Custom;
  const int valueWidth = hasButton ? kValueWidth - kButtonWidth - 2 : kValueWidth;
  HWND value = nullptr;
  switch (row.kind) {
    case ItemKind::Choice: {
      value = MakeControl(dialog, state, L"COMBOBOX", L"",
                          CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, base + kXmlRowValue,
                          kValueX, y, valueWidth, kDropDownHeight);
      for (const auto& entry : row.entries) {
        SendMessageW(value, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
      }
      const int index = edit ? edit->index : ChoiceIndex(row.baseA, row.entries.size());
      SendMessageW(value, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
      break;
    }
    case ItemKind::Custom: {
      const std::wstring shown = CustomText(state, item);
      if (shown == description) {
        description.clear();
      }
      value = MakeControl(dialog, state, L"STATIC", shown.c_str(),
                          SS_LEFTNOWORDWRAP | SS_NOTIFY | SS_SUNKEN | SS_CENTERIMAGE | SS_NOPREFIX,
                          0, base + kXmlRowValue, kValueX, y, valueWidth, kRowHeight);
      break;
    }
    case ItemKind::Text:
    case ItemKind::Folder:
    case ItemKind::ReadOnly: {
      const std::wstring text = edit ? edit->text : WideFromUtf8(row.baseA);
      DWORD style = ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP;
      if (row.kind == ItemKind::ReadOnly) {
        style |= ES_READONLY;
      }
      value = MakeControl(dialog, state, L"EDIT", text.c_str(), style, WS_EX_CLIENTEDGE,
                          base + kXmlRowValue, kValueX, y, valueWidth, kRowHeight);
      break;
    }
  }
  row.value = value;
  HWND button = nullptr;
  if (hasButton) {
    button = MakeControl(dialog, state, L"BUTTON", L"...", BS_PUSHBUTTON | WS_TABSTOP, 0,
                         base + kXmlRowButton, kValueX + kValueWidth - kButtonWidth, y, kButtonWidth,
                         kRowHeight);
  }
  if (!description.empty()) {
    MakeControl(dialog, state, L"STATIC", description.c_str(),
                SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_CENTERIMAGE, 0, base + kXmlRowDescription,
                kDescriptionX, y, kDescriptionWidth, kRowHeight);
  }
  if (!enabled) {
    for (HWND control : {labelControl, value, button}) {
      if (control) {
        EnableWindow(control, FALSE);
      }
    }
  }
}

// Destroys the rows and makes them again from the template, then fits the window to them.
void BuildRows(HWND dialog, DialogState& state) {
  state.filling = true;
  for (HWND control : state.controls) {
    DestroyWindow(control);
  }
  state.controls.clear();
  state.rows.clear();

  int y = kMargin;
  XMLElement& root = *state.params->root;
  for (const auto& group : root.GetChildren()) {
    const std::string heading = Attribute(*group, "n");
    if (!heading.empty()) {
      MakeControl(dialog, state, L"STATIC", WideFromUtf8(heading).c_str(), SS_LEFT | SS_NOPREFIX,
                  0, -1, kMargin, y, kDialogWidth - 2 * kMargin, kHeadingHeight);
      y += kHeadingStep;
    }
    for (const auto& item : group->GetChildren()) {
      if (Flag(*item, "hidden")) {
        continue;
      }
      Row row;
      row.item = item;
      row.kind = KindOf(*item);
      row.baseA = Attribute(*item, "a");
      row.baseV = Attribute(*item, "v");
      if (row.kind == ItemKind::Choice) {
        row.entries = SplitList(row.baseV);
      }
      state.rows.push_back(std::move(row));
      MakeRow(dialog, state, state.rows.back(), state.rows.size() - 1, y);
      y += kRowStep;
    }
  }
  // Edits of items that no longer have a row, or whose item the handler rewrote, are dropped.
  std::map<const XMLElement*, UserEdit> kept;
  for (const auto& row : state.rows) {
    if (const UserEdit* edit = EditFor(state, row)) {
      kept.emplace(row.item.get(), *edit);
    }
  }
  state.edits = std::move(kept);

  y += 4;
  const RECT ok = DialogUnits(dialog, kDialogWidth - kMargin - 2 * kCommandWidth - 4, y,
                              kCommandWidth, kRowHeight);
  const RECT cancel =
      DialogUnits(dialog, kDialogWidth - kMargin - kCommandWidth, y, kCommandWidth, kRowHeight);
  // OK and Cancel go to the end of the tab order, after the rows.
  SetWindowPos(GetDlgItem(dialog, IDOK), HWND_BOTTOM, ok.left, ok.top, 0, 0,
               SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowPos(GetDlgItem(dialog, IDCANCEL), HWND_BOTTOM, cancel.left, cancel.top, 0, 0,
               SWP_NOSIZE | SWP_NOACTIVATE);
  RECT client = DialogUnits(dialog, 0, 0, kDialogWidth, y + kRowHeight + kMargin);
  AdjustWindowRectEx(&client, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
  SetWindowPos(dialog, nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  state.filling = false;
}

void CenterOnOwner(HWND dialog) {
  RECT area{};
  HWND owner = GetWindow(dialog, GW_OWNER);
  if (!owner || !IsWindowVisible(owner) || !GetWindowRect(owner, &area)) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY), &monitor);
    area = monitor.rcWork;
  }
  RECT window{};
  GetWindowRect(dialog, &window);
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  SetWindowPos(dialog, nullptr, area.left + (area.right - area.left - width) / 2,
               std::max<int>(area.top, area.top + (area.bottom - area.top - height) / 2), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Row* RowOfControl(DialogState& state, int id) {
  const int offset = id - kXmlDialogFirstRowId;
  if (offset < 0) {
    return nullptr;
  }
  const size_t index = static_cast<size_t>(offset / kXmlDialogIdsPerRow);
  return index < state.rows.size() ? &state.rows[index] : nullptr;
}

void RecordEdit(DialogState& state, const Row& row) {
  UserEdit edit;
  edit.item = row.item;
  edit.kind = row.kind;
  edit.baseA = row.baseA;
  edit.baseV = row.baseV;
  if (row.kind == ItemKind::Choice) {
    const LRESULT index = SendMessageW(row.value, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) {
      return;
    }
    edit.index = static_cast<int>(index);
  } else {
    edit.text = WindowText(row.value);
  }
  state.edits[row.item.get()] = std::move(edit);
}

bool RowEnabled(const Row& row) {
  return !Flag(*row.item, "grayed") && !Flag(*row.item, "disabled");
}

void BrowseFolder(HWND dialog, const Row& row) {
  wchar_t chosen[MAX_PATH] = {};
  const std::wstring start = WindowText(row.value);
  if (BrowseForFolder(dialog, L"", nullptr, start.empty() ? nullptr : start.c_str(), chosen)) {
    SetWindowTextW(row.value, chosen);  // EN_CHANGE records the edit
  }
}

void ActivateCustom(HWND dialog, DialogState& state, const std::shared_ptr<XMLElement>& item) {
  if (!state.params->customItemHandler) {
    return;
  }
  std::wstring text;
  const HRESULT result =
      state.params->customItemHandler(dialog, *item, *state.params->root, text);
  if (SUCCEEDED(result)) {
    state.handlerTexts[item.get()] = HandlerText{item, Attribute(*item, "a"), std::move(text)};
  }
  BuildRows(dialog, state);
  for (size_t i = 0; i < state.rows.size(); ++i) {
    if (state.rows[i].item == item) {
      HWND button = GetDlgItem(dialog, kXmlDialogFirstRowId + kXmlDialogIdsPerRow * static_cast<int>(i) +
                                           kXmlRowButton);
      if (button && IsWindowEnabled(button)) {
        SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(button), TRUE);
        return;
      }
    }
  }
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDOK)), TRUE);
}

// OK: every shown text, folder and choice item gets its value as the user left it ("a", "ta"),
// and "changed" = 1 when that differs from what it was.
void WriteBack(DialogState& state) {
  for (const auto& row : state.rows) {
    XMLElement& item = *row.item;
    const UserEdit* edit = EditFor(state, row);
    switch (row.kind) {
      case ItemKind::Choice: {
        const int before = ChoiceIndex(row.baseA, row.entries.size());
        const int index = edit ? edit->index : before;
        SetAttribute(item, "a", std::to_string(index));
        SetAttribute(item, "ta", Utf8FromWide(row.entries[static_cast<size_t>(index)]));
        if (index != before) {
          SetAttribute(item, "changed", "1");
        }
        break;
      }
      case ItemKind::Text:
      case ItemKind::Folder: {
        const std::string text = edit ? Utf8FromWide(edit->text) : row.baseA;
        SetAttribute(item, "a", text);
        SetAttribute(item, "ta", text);
        if (text != row.baseA) {
          SetAttribute(item, "changed", "1");
        }
        break;
      }
      case ItemKind::Custom:
      case ItemKind::ReadOnly:
        break;
    }
  }
}

void OnCommand(HWND dialog, DialogState& state, int id, int code, HWND control) {
  Row* row = RowOfControl(state, id);
  if (!row || !control) {
    return;
  }
  const int part = (id - kXmlDialogFirstRowId) % kXmlDialogIdsPerRow;
  if (part == kXmlRowValue) {
    if ((code == EN_CHANGE && (row->kind == ItemKind::Text || row->kind == ItemKind::Folder)) ||
        (code == CBN_SELCHANGE && row->kind == ItemKind::Choice)) {
      if (!state.filling) {
        RecordEdit(state, *row);
      }
      return;
    }
    if (code == STN_DBLCLK && row->kind == ItemKind::Custom && RowEnabled(*row)) {
      state.pendingActivation = row->item;
      PostMessageW(dialog, kActivateMessage, 0, 0);
    }
    return;
  }
  if (part == kXmlRowButton && code == BN_CLICKED && RowEnabled(*row)) {
    if (row->kind == ItemKind::Folder) {
      BrowseFolder(dialog, *row);
    } else if (row->kind == ItemKind::Custom) {
      state.pendingActivation = row->item;
      PostMessageW(dialog, kActivateMessage, 0, 0);
    }
  }
}


}  // namespace

INT_PTR CALLBACK XmlParameterDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* params = reinterpret_cast<XmlParameterDialogParams*>(lParam);
      if (!params || !params->root) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      auto state = std::make_unique<DialogState>();
      state->params = params;
      state->font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
      SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state.get()));
      DialogState& s = *state.release();
      if (const auto title = params->root->GetVariable("title")) {
        SetWindowTextW(dialog, WideFromUtf8(title->GetValue()).c_str());
      }
      BuildRows(dialog, s);
      CenterOnOwner(dialog);
      // The first row takes the focus (the system would give it to OK, the first control that
      // existed before the rows were made).
      if (HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE)) {
        SetFocus(first);
      }
      return FALSE;
    }
    case WM_COMMAND: {
      DialogState* state = StateOf(dialog);
      if (!state) {
        break;
      }
      const int id = LOWORD(wParam);
      if (id == IDOK) {
        WriteBack(*state);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      OnCommand(dialog, *state, id, HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return TRUE;
    }
    case kActivateMessage: {
      DialogState* state = StateOf(dialog);
      if (state && state->pendingActivation) {
        const auto item = std::move(state->pendingActivation);
        state->pendingActivation.reset();
        ActivateCustom(dialog, *state, item);
      }
      return TRUE;
    }
    case WM_NCDESTROY: {
      delete StateOf(dialog);
      SetWindowLongPtrW(dialog, DWLP_USER, 0);
      break;
    }
    default:
      break;
  }
  return FALSE;
}

bool ShowXmlParameterDialog(HWND owner, XML3::XMLElement& root, XmlCustomItemHandler handler) {
  XmlParameterDialogParams params;
  params.root = &root;
  params.customItemHandler = std::move(handler);

  DialogTemplateWriter writer;
  writer.PutDialogHeader(0, 2, static_cast<short>(kDialogWidth), static_cast<short>(2 * kMargin + kRowHeight),
                         L"Properties");
  const auto row = static_cast<short>(kMargin);
  const auto width = static_cast<short>(kCommandWidth);
  const auto height = static_cast<short>(kRowHeight);
  writer.PutItem(BS_DEFPUSHBUTTON | WS_TABSTOP, static_cast<short>(kDialogWidth - kMargin - 2 * kCommandWidth - 4), row,
                 width, height, IDOK, kDialogButtonClass, L"OK");
  writer.PutItem(BS_PUSHBUTTON | WS_TABSTOP, static_cast<short>(kDialogWidth - kMargin - kCommandWidth), row, width,
                 height, IDCANCEL, kDialogButtonClass, L"Cancel");
  const INT_PTR result = DialogBoxIndirectParamW(
      GetModuleHandleW(nullptr), static_cast<const DLGTEMPLATE*>(writer.Data()), owner,
      XmlParameterDialogProc, reinterpret_cast<LPARAM>(&params));
  return result == IDOK;
}

HWND FindXmlDialogRowControl(HWND dialog, const wchar_t* label, XmlDialogRowPart part) {
  struct Search {
    const wchar_t* label;
    int labelId;
  } search{label, 0};
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        const int id = GetDlgCtrlID(child);
        if (id < kXmlDialogFirstRowId ||
            (id - kXmlDialogFirstRowId) % kXmlDialogIdsPerRow != kXmlRowLabel) {
          return TRUE;
        }
        wchar_t text[256] = {};
        GetWindowTextW(child, text, 256);
        if (wcscmp(text, s->label) == 0) {
          s->labelId = id;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.labelId ? GetDlgItem(dialog, search.labelId + part) : nullptr;
}
