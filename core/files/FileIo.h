#pragma once
// Internal helpers of core_files: whole-range reads and writes on Win32 file handles.
//
// The system calls move at most 4 GiB - 1 bytes at a time; these loop in chunks so callers can
// pass any size. The positioned forms move the handle's file pointer and then read or write (an
// OVERLAPPED offset does the same on Windows but costs a server round trip per call under Wine),
// so a handle must not be used by two threads at once.
#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace files_internal {

// Writes size bytes at the handle's current position. True when all were written.
bool WriteAll(HANDLE file, const void* data, size_t size) noexcept;
// Reads size bytes from the handle's current position. True when all were read.
bool ReadAll(HANDLE file, void* data, size_t size) noexcept;
// Positioned forms: offset in bytes from the start of the file.
bool WriteAt(HANDLE file, uint64_t offset, const void* data, size_t size) noexcept;
bool ReadAt(HANDLE file, uint64_t offset, void* data, size_t size) noexcept;

// Writes size bytes as the whole new content of path (CREATE_NEW when failIfExists, else
// CREATE_ALWAYS), unshared. When creation fails: *created = false, nothing touched. When a
// write fails the partial file is deleted. True when all bytes were written.
bool WriteNewFile(const wchar_t* path, const void* data, size_t size, bool failIfExists,
                  bool* created) noexcept;

}  // namespace files_internal
