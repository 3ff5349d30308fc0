// The prompt's dialog is built in memory (DLGTEMPLATE followed by its items, each item aligned to
// four bytes, as DialogBoxIndirectParamW reads it), so the library needs no resource script.
#include "ui/AskText.h"

#include <cstdint>
#include <vector>

namespace {

constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;
constexpr int kPromptId = 1000;

class TemplateWriter {
 public:
  void Align() {
    while (bytes_.size() % 4 != 0) {
      bytes_.push_back(0);
    }
  }
  template <typename T>
  void Put(const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    bytes_.insert(bytes_.end(), p, p + sizeof(T));
  }
  void PutText(const wchar_t* text) {
    for (const wchar_t* c = text ? text : L""; *c; ++c) {
      Put(static_cast<WORD>(*c));
    }
    Put(static_cast<WORD>(0));
  }
  void PutItem(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom,
               const wchar_t* text) {
    Align();
    DLGITEMTEMPLATE item = {};
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    item.id = id;
    Put(item);
    Put(static_cast<WORD>(0xFFFF));
    Put(atom);
    PutText(text);
    Put(static_cast<WORD>(0));  // no creation data
  }
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

struct PromptState {
  const wchar_t* prompt;
  std::wstring* text;
};

INT_PTR CALLBACK AskTextProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* state = reinterpret_cast<PromptState*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      SetDlgItemTextW(dialog, kPromptId, state->prompt ? state->prompt : L"");
      HWND edit = GetDlgItem(dialog, kAskTextEditId);
      SetWindowTextW(edit, state->text->c_str());
      SendMessageW(edit, EM_SETSEL, 0, -1);
      SetFocus(edit);
      return FALSE;  // focus set here
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        auto* state = reinterpret_cast<PromptState*>(GetWindowLongPtrW(dialog, DWLP_USER));
        HWND edit = GetDlgItem(dialog, kAskTextEditId);
        std::wstring typed(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
        typed.resize(static_cast<size_t>(
            GetWindowTextW(edit, typed.data(), static_cast<int>(typed.size()))));
        *state->text = std::move(typed);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

}  // namespace

bool AskText(HWND owner, const wchar_t* caption, const wchar_t* prompt, std::wstring& text) {
  TemplateWriter writer;
  DLGTEMPLATE dialog = {};
  dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
  dialog.cdit = 4;
  dialog.cx = 220;
  dialog.cy = 66;
  writer.Put(dialog);
  writer.Put(static_cast<WORD>(0));  // no menu
  writer.Put(static_cast<WORD>(0));  // the standard dialog class
  writer.PutText(caption);
  writer.Put(static_cast<WORD>(8));
  writer.PutText(L"MS Shell Dlg");
  writer.PutItem(SS_LEFT | SS_NOPREFIX, 7, 7, 206, 20, kPromptId, kStaticClass, L"");
  writer.PutItem(ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 29, 206, 14, kAskTextEditId,
                 kEditClass, L"");
  writer.PutItem(BS_DEFPUSHBUTTON | WS_TABSTOP, 109, 47, 50, 14, IDOK, kButtonClass, L"OK");
  writer.PutItem(BS_PUSHBUTTON | WS_TABSTOP, 163, 47, 50, 14, IDCANCEL, kButtonClass, L"Cancel");

  std::wstring edited = text;
  PromptState state{prompt, &edited};
  const INT_PTR result = DialogBoxIndirectParamW(
      GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(writer.Bytes().data()),
      owner, AskTextProc, reinterpret_cast<LPARAM>(&state));
  if (result != IDOK) {
    return false;
  }
  text = std::move(edited);
  return true;
}
