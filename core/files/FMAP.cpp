#include "files/FMAP.h"

FMAP::~FMAP() { Close(); }

void FMAP::Close() noexcept {
  if (view) UnmapViewOfFile(view);
  if (mapping) CloseHandle(mapping);
  if (file) CloseHandle(file);
  view = nullptr;
  mapping = nullptr;
  file = nullptr;
  size = 0;
  path.clear();
}

bool FMAP::Open(const wchar_t* filePath) noexcept {
  Close();
  if (!filePath) return false;
  HANDLE opened = CreateFileW(filePath, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return false;
  file = opened;
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(file, &length)) return false;
  size = static_cast<uint64_t>(length.QuadPart);
  mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
  if (!mapping) return false;
  view = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  if (!view) return false;
  try {
    path = filePath;
  } catch (...) {
    return false;
  }
  return true;
}
