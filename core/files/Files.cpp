// Whole-file reading and writing and resource extraction.
//
// Reads and writes loop over chunks, so files of 4 GiB and more are handled in full where memory
// allows (a single system read stops at 4 GiB - 1 bytes). The buffer being filled is a fresh one,
// swapped in only on success.
#include "files/Files.h"

#include "files/FileIo.h"

#include <cstdint>
#include <new>

using namespace files_internal;

bool ReadFileToBuffer(const wchar_t* path, std::vector<unsigned char>& buffer) noexcept {
  if (!path) return false;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = false;
  LARGE_INTEGER length{};
  if (GetFileSizeEx(file, &length) && length.QuadPart >= 0 &&
      static_cast<uint64_t>(length.QuadPart) <= SIZE_MAX) {
    try {
      std::vector<unsigned char> bytes(static_cast<size_t>(length.QuadPart));
      if (ReadAll(file, bytes.data(), bytes.size())) {
        buffer.swap(bytes);
        ok = true;
      }
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  CloseHandle(file);
  return ok;
}

bool WriteBufferToFile(const wchar_t* path, const std::vector<unsigned char>& buffer,
                       bool overwrite) noexcept {
  return WriteNewFile(path, buffer.data(), buffer.size(), !overwrite, nullptr);
}

HRESULT ExtractResourceToFile(HMODULE module, const wchar_t* name, const wchar_t* type,
                              const wchar_t* path, bool failIfExists) noexcept {
  HRSRC found = FindResourceW(module, name, type);
  if (!found) return E_NOINTERFACE;
  HGLOBAL loaded = LoadResource(module, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return E_FAIL;
  const DWORD size = SizeofResource(module, found);
  // Loaded resources are part of the mapped module image: nothing to release.
  return WriteNewFile(path, bytes, size, failIfExists, nullptr) ? S_OK : E_FAIL;
}
