// The modern open dialog wraps IFileOpenDialog so that the classic callers (double-NUL filter
// list, 1-based filter index, possibly extended-length initial names) can use it unchanged. Its
// result tells a cancel (handled, no paths) apart from a dialog that could not run (not handled),
// so that callers fall back to the classic dialog only in the latter case.
#include "dispatch/ShellDialogs.h"
#include "dispatch/ComScope.h"

#include <shobjidl.h>

#include <cwctype>
#include <string_view>

namespace {

// Holds one reference of a COM interface; released on every path.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() {
    if (p_) {
      p_->Release();
    }
  }
  T** Out() { return &p_; }
  void** OutVoid() { return reinterpret_cast<void**>(&p_); }
  T* operator->() const { return p_; }
  T* Get() const { return p_; }

 private:
  T* p_ = nullptr;
};

// The classic filter list as (description, pattern) pairs; the views point into `filter`.
std::vector<COMDLG_FILTERSPEC> FileTypesFromFilter(const wchar_t* filter) {
  std::vector<COMDLG_FILTERSPEC> types;
  if (!filter) {
    return types;
  }
  const wchar_t* p = filter;
  while (*p) {
    const wchar_t* name = p;
    p += wcslen(p) + 1;
    if (!*p) {
      break;  // a description without a pattern ends the list
    }
    const wchar_t* pattern = p;
    p += wcslen(p) + 1;
    types.push_back({name, pattern});
  }
  return types;
}

FileDialogResult RunDialog(HWND owner, const wchar_t* filter, DWORD filterIndex,
                           const wchar_t* initialFile, const wchar_t* initialFolder,
                           const wchar_t* title, bool multiSelect, bool open) {
  FileDialogResult result;
  ComRef<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFileOpenDialog, dialog.OutVoid()))) {
    return result;
  }

  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  options |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR | FOS_PATHMUSTEXIST;
  if (multiSelect) {
    options |= FOS_ALLOWMULTISELECT;
  }
  if (open) {
    options |= FOS_FILEMUSTEXIST;
  } else {
    options &= ~static_cast<FILEOPENDIALOGOPTIONS>(FOS_FILEMUSTEXIST);
  }
  dialog->SetOptions(options);

  const auto types = FileTypesFromFilter(filter);
  if (!types.empty()) {
    dialog->SetFileTypes(static_cast<UINT>(types.size()), types.data());
    if (filterIndex >= 1 && filterIndex <= types.size()) {
      dialog->SetFileTypeIndex(filterIndex);
    }
  }
  if (initialFile && *initialFile) {
    std::wstring_view name(initialFile);
    if (name.starts_with(L"\\\\?\\")) {
      name.remove_prefix(4);
    }
    dialog->SetFileName(std::wstring(name).c_str());
  }
  if (initialFolder && *initialFolder) {
    ComRef<IShellItem> folder;
    if (SUCCEEDED(SHCreateItemFromParsingName(initialFolder, nullptr, IID_IShellItem,
                                              folder.OutVoid()))) {
      dialog->SetFolder(folder.Get());
    }
  }
  if (title) {
    dialog->SetTitle(title);
  }

  const HRESULT shown = dialog->Show(owner);
  if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
    result.handled = true;
    return result;
  }
  if (FAILED(shown)) {
    return result;
  }
  result.handled = true;
  ComRef<IShellItemArray> items;
  if (FAILED(dialog->GetResults(items.Out()))) {
    return result;
  }
  DWORD count = 0;
  items->GetCount(&count);
  for (DWORD i = 0; i < count; ++i) {
    ComRef<IShellItem> item;
    if (FAILED(items->GetItemAt(i, item.Out()))) {
      continue;
    }
    wchar_t* path = nullptr;
    if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path) {
      result.paths.emplace_back(path);
    }
    CoTaskMemFree(path);
  }
  return result;
}

}  // namespace

bool IsRawCameraImage(const wchar_t* path) {
  if (!path) {
    return false;
  }
  const wchar_t* dot = wcsrchr(path, L'.');
  if (!dot) {
    return false;
  }
  std::wstring extension(dot + 1);
  for (auto& c : extension) {
    c = static_cast<wchar_t>(towlower(c));
  }
  for (const wchar_t* raw : {L"nef", L"nrw", L"crw", L"cr2", L"cr3"}) {
    if (extension == raw) {
      return true;
    }
  }
  return false;
}

FileDialogResult ShowFileOpenDialogModern(HWND owner, const wchar_t* filter, DWORD filterIndex,
                                          const wchar_t* initialFile, const wchar_t* initialFolder,
                                          const wchar_t* title, bool multiSelect, bool open) {
  ComScope com;
  return RunDialog(owner, filter, filterIndex, initialFile, initialFolder, title, multiSelect,
                   open);
}
