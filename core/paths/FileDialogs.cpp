// The common file dialogs and the folder picker. The classic dialogs use heap buffers of the
// sizes the callers rely on (10000 characters, 1,000,000 for several files). An initial name that
// is an extended-length path ("\\?...") cannot be shown by the classic dialogs and is left out.
#include "paths/Paths.h"
#include "paths/PathsInternal.h"

#include "dispatch/ShellDialogs.h"
#include "dispatch/ComScope.h"

#include <commdlg.h>
#include <shlobj.h>

#include <string_view>

namespace {

constexpr DWORD kFileBuffer = 10000;
constexpr DWORD kMultiFileBuffer = 1000000;

void CopyInitialFile(std::vector<wchar_t>& buffer, const wchar_t* initialFile) {
  if (!initialFile || std::wstring_view(initialFile).starts_with(L"\\\\?")) {
    return;
  }
  wcsncpy(buffer.data(), initialFile, buffer.size() - 1);
}

OPENFILENAMEW MakeOpenFileName(HWND owner, const wchar_t* filter, DWORD filterIndex,
                               const wchar_t* initialFolder, const wchar_t* title,
                               std::vector<wchar_t>& buffer, DWORD flags) {
  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = filterIndex;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrInitialDir = initialFolder;
  ofn.lpstrTitle = title;
  ofn.Flags = flags;
  return ofn;
}

// An item list parsed from a path through the desktop folder; freed with the object.
class ItemList {
 public:
  ItemList(IShellFolder* desktop, const wchar_t* path) {
    if (!desktop || !path || !*path) {
      return;
    }
    std::wstring text(path);
    desktop->ParseDisplayName(nullptr, nullptr, text.data(), nullptr, &pidl_, nullptr);
  }
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  ~ItemList() { CoTaskMemFree(pidl_); }
  PIDLIST_ABSOLUTE Get() const { return pidl_; }

 private:
  PIDLIST_ABSOLUTE pidl_ = nullptr;
};

int CALLBACK BrowseCallback(HWND hwnd, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED && data) {
    SendMessageW(hwnd, BFFM_SETSELECTIONW, FALSE, data);
  }
  return 0;
}

}  // namespace

std::vector<std::wstring> SplitMultiSelectResult(const wchar_t* buffer) {
  std::vector<std::wstring> paths;
  if (!buffer || !*buffer) {
    return paths;
  }
  const std::wstring first(buffer);
  const wchar_t* next = buffer + first.size() + 1;
  if (!*next) {
    paths.push_back(first);
    return paths;
  }
  const std::wstring folder = first.back() == L'\\' ? first : first + L"\\";
  while (*next) {
    std::wstring name(next);
    next += name.size() + 1;
    paths.push_back(folder + name);
  }
  return paths;
}

std::wstring OpenFileDialog(HWND owner, const wchar_t* filter, DWORD filterIndex,
                            const wchar_t* initialFile, const wchar_t* initialFolder,
                            const wchar_t* title) {
  std::vector<wchar_t> buffer(kFileBuffer, L'\0');
  CopyInitialFile(buffer, initialFile);
  OPENFILENAMEW ofn = MakeOpenFileName(owner, filter, filterIndex, initialFolder, title, buffer,
                                       OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR);
  if (!GetOpenFileNameW(&ofn)) {
    return {};
  }
  return buffer.data();
}

std::vector<std::wstring> OpenFilesDialog(HWND owner, const wchar_t* filter, DWORD filterIndex,
                                          const wchar_t* initialFile, const wchar_t* initialFolder,
                                          const wchar_t* title) {
  auto modern = ShowFileOpenDialogModern(owner, filter, filterIndex, initialFile, initialFolder,
                                         title, true, true);
  if (modern.handled) {
    return std::move(modern.paths);
  }
  std::vector<wchar_t> buffer(kMultiFileBuffer, L'\0');
  CopyInitialFile(buffer, initialFile);
  OPENFILENAMEW ofn =
      MakeOpenFileName(owner, filter, filterIndex, initialFolder, title, buffer,
                       OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_NOCHANGEDIR);
  if (!GetOpenFileNameW(&ofn)) {
    return {};
  }
  return SplitMultiSelectResult(buffer.data());
}

std::wstring SaveFileDialog(HWND owner, const wchar_t* filter, DWORD* filterIndex,
                            const wchar_t* initialFile, const wchar_t* initialFolder,
                            const wchar_t* defaultExtension, const wchar_t* title, DWORD flags) {
  std::vector<wchar_t> buffer(kFileBuffer, L'\0');
  CopyInitialFile(buffer, initialFile);
  OPENFILENAMEW ofn = MakeOpenFileName(
      owner, filter, filterIndex ? *filterIndex : 0, initialFolder, title, buffer,
      flags ? flags : (OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT));
  ofn.lpstrDefExt = defaultExtension;
  if (!GetSaveFileNameW(&ofn)) {
    return {};
  }
  if (filterIndex) {
    *filterIndex = ofn.nFilterIndex;
  }
  return buffer.data();
}

bool BrowseForFolder(HWND owner, const wchar_t* title, const wchar_t* rootFolder,
                     const wchar_t* startFolder, wchar_t* outPath) {
  if (!outPath) {
    return false;
  }
  ComScope com;
  IShellFolder* desktop = nullptr;
  if (FAILED(SHGetDesktopFolder(&desktop)) || !desktop) {
    return false;
  }
  bool chosen = false;
  {
    ItemList root(desktop, rootFolder);
    ItemList start(desktop, startFolder);
    BROWSEINFOW info = {};
    info.hwndOwner = owner;
    info.pidlRoot = root.Get();
    info.lpszTitle = title;
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
    info.lpfn = BrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(start.Get());
    PIDLIST_ABSOLUTE result = SHBrowseForFolderW(&info);
    if (result) {
      chosen = SHGetPathFromIDListW(result, outPath) != FALSE;
      CoTaskMemFree(result);
    }
  }
  desktop->Release();
  return chosen;
}
