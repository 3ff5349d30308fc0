#include "files/FileIo.h"

#include <algorithm>

namespace files_internal {
namespace {

constexpr size_t kChunk = size_t{1} << 30;

bool Seek(HANDLE file, uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != 0;
}

}  // namespace

bool WriteAll(HANDLE file, const void* data, size_t size) noexcept {
  auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min(size, kChunk));
    DWORD done = 0;
    if (!WriteFile(file, p, chunk, &done, nullptr) || done != chunk) return false;
    p += chunk;
    size -= chunk;
  }
  return true;
}

bool ReadAll(HANDLE file, void* data, size_t size) noexcept {
  auto* p = static_cast<unsigned char*>(data);
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min(size, kChunk));
    DWORD done = 0;
    if (!ReadFile(file, p, chunk, &done, nullptr) || done != chunk) return false;
    p += chunk;
    size -= chunk;
  }
  return true;
}

bool WriteAt(HANDLE file, uint64_t offset, const void* data, size_t size) noexcept {
  return Seek(file, offset) && WriteAll(file, data, size);
}

bool ReadAt(HANDLE file, uint64_t offset, void* data, size_t size) noexcept {
  return Seek(file, offset) && ReadAll(file, data, size);
}

bool WriteNewFile(const wchar_t* path, const void* data, size_t size, bool failIfExists,
                  bool* created) noexcept {
  if (created) *created = false;
  if (!path) return false;
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr,
                            failIfExists ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  if (created) *created = true;
  const bool ok = WriteAll(file, data, size);
  const bool closed = CloseHandle(file) != 0;
  if (ok && closed) return true;
  // A cut-off file must not pass for the content asked for.
  DeleteFileW(path);
  return false;
}

}  // namespace files_internal
