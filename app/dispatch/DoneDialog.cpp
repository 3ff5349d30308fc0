// The completion dialog: the program's task dialog with two buttons of its own and Close.
#include "dispatch/DoneDialog.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <mutex>
#include <utility>

#include "paths/Paths.h"
#include "shell/W.h"
#include "ui/TaskDialogs.h"

namespace {

constexpr int kOpenButton = 1001;
constexpr int kOpenFolderButton = 1002;

std::mutex& HookLock() {
  static std::mutex lock;
  return lock;
}

DoneDialogHook& Hook() {
  static DoneDialogHook hook;
  return hook;
}

}  // namespace

DoneDialogHook SetDoneDialogHook(DoneDialogHook hook) {
  std::lock_guard lock(HookLock());
  std::swap(Hook(), hook);
  return hook;
}

void ShowDoneDialog(W& app, const std::wstring& path, const std::wstring& content,
                    const std::wstring& title) {
  DoneDialogHook hook;
  {
    std::lock_guard lock(HookLock());
    hook = Hook();
  }
  if (hook) {
    hook(app, path, content, title);
    return;
  }
  const std::wstring caption = title + L" - " + path;
  const TASKDIALOG_BUTTON buttons[] = {{kOpenButton, L"Open"}, {kOpenFolderButton, L"Open Folder"}};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.hwndParent = app.hMainWindow;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.dwCommonButtons = TDCBF_CLOSE_BUTTON;
  config.pszWindowTitle = caption.c_str();
  config.pszContent = content.c_str();
  config.cButtons = static_cast<UINT>(std::size(buttons));
  config.pButtons = buttons;
  config.nDefaultButton = kOpenButton;
  int pressed = 0;
  if (FAILED(ShowTaskDialog(&config, &pressed, nullptr, nullptr))) {
    return;
  }
  if (pressed == kOpenButton) {
    ShellExecuteW(app.hMainWindow, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  } else if (pressed == kOpenFolderButton) {
    ShowFileInExplorer(path.c_str());
  }
}
