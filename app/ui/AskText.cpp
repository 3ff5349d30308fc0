// The prompt's dialog is built in memory (DLGTEMPLATE followed by its items, each item aligned to
// four bytes, as DialogBoxIndirectParamW reads it), so the library needs no resource script.
#include "ui/AskText.h"

#include "ui/DialogTemplate.h"

#include <cstdint>
#include <vector>

namespace {

constexpr int kPromptId = 1000;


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
  DialogTemplateWriter writer;
  writer.PutDialogHeader(DS_CENTER, 4, 220, 66, caption);
  writer.PutItem(SS_LEFT | SS_NOPREFIX, 7, 7, 206, 20, kPromptId, kDialogStaticClass, L"");
  writer.PutItem(ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 29, 206, 14, kAskTextEditId,
                 kDialogEditClass, L"");
  writer.PutItem(BS_DEFPUSHBUTTON | WS_TABSTOP, 109, 47, 50, 14, IDOK, kDialogButtonClass, L"OK");
  writer.PutItem(BS_PUSHBUTTON | WS_TABSTOP, 163, 47, 50, 14, IDCANCEL, kDialogButtonClass, L"Cancel");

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
