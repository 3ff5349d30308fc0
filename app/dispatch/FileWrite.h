#pragma once
// Writing whole byte blocks to an open file, for callers that stream data to disk (the record
// writer's raw take files). Any thread; the caller owns the handle and its file position.
#include <windows.h>

#include <cstdint>

// Writes `bytes` bytes of `data` at the file's current position, in pieces of at most 1 GiB so
// that counts beyond 32 bits are written too. Returns the number of bytes written: `bytes` on
// success, 0 on any failure (a null handle or data with a non-zero count, a failed or short
// write).
uint64_t WriteFileFully(HANDLE file, const void* data, uint64_t bytes) noexcept;
