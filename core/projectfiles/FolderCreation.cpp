#include "projectfiles/FolderCreation.h"

#include <windows.h>

bool IsExistingFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CreateFolderWithParents(const std::wstring& path) {
  if (path.empty()) {
    return false;
  }
  if (IsExistingFolder(path)) {
    return true;
  }
  // Every prefix that ends before a backslash is tried in turn; prefixes that are no folders of
  // their own (a drive "C:", the server and share of a UNC path) simply fail and are passed by.
  for (size_t at = path.find_first_of(L"\\/", 1); at != std::wstring::npos;
       at = path.find_first_of(L"\\/", at + 1)) {
    const std::wstring prefix = path.substr(0, at);
    if (!IsExistingFolder(prefix)) {
      CreateDirectoryW(prefix.c_str(), nullptr);
    }
  }
  CreateDirectoryW(path.c_str(), nullptr);
  return IsExistingFolder(path);
}
