#include "shell/ProgramState.h"

#include <windows.h>

std::atomic<bool> PortableMode{false};

namespace {

// The executable's full path, asked with a growing buffer so that long paths come back whole.
std::wstring ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      return {};
    }
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    if (path.size() >= 32768) {
      return {};
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

const std::wstring& ProgramFolder() {
  static const std::wstring folder = [] {
    std::wstring path = ExecutablePath();
    const size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos) {
      return std::wstring(L".");
    }
    path.resize(slash);
    return path;
  }();
  return folder;
}
