// Explorer, clipboard and settings helpers.
#include "paths/Paths.h"

#include "shell/AppState.h"
#include "shell/W.h"
#include "text/TextFormat.h"
#include "ui/UsageStats.h"
#include "xml3/XML3.h"

#include <shellapi.h>

void ShowFileInExplorer(const wchar_t* path) {
  if (!path || GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
    return;
  }
  const std::wstring parameters = FormatWide(L"/select,\"%s\"", path);
  ShellExecuteW(nullptr, L"open", L"explorer.exe", parameters.c_str(), nullptr, SW_SHOWMAXIMIZED);
}

void CopyTextToClipboard(HWND owner, const wchar_t* text, bool emptyFirst) {
  if (!text || !OpenClipboard(owner)) {
    return;
  }
  if (emptyFirst) {
    EmptyClipboard();
  }
  const size_t length = wcslen(text);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, length * sizeof(wchar_t) + 100);
  if (block) {
    if (void* memory = GlobalLock(block)) {
      memcpy(memory, text, (length + 1) * sizeof(wchar_t));
      GlobalUnlock(block);
      if (!SetClipboardData(CF_UNICODETEXT, block)) {
        GlobalFree(block);  // still ours when the clipboard did not take it
      }
    } else {
      GlobalFree(block);
    }
  }
  CloseClipboard();
}

void SaveSettings() noexcept {
  try {
    const DWORD mainThread = GetMainThreadId();
    if (mainThread != 0 && GetCurrentThreadId() == mainThread) {
      const auto document = GetOptionsDocument();
      if (!document) {
        return;
      }
      if (UsageStats::Enabled()) {
        UsageStats::Instance().WriteXml(*(*document->GetRootElement())["usage"]);
      }
      document->Save();
      return;
    }
    const auto application = W::GetMain(false);
    if (application && application->hMainWindow) {
      PostMessageW(application->hMainWindow, WM_SAVESETTINGS_REQUEST, 0, 0);
    }
  } catch (...) {
    // A failed save leaves the previous file; the next save tries again.
  }
}
