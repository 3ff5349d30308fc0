#pragma once
// Whole-file reading and writing, and writing a resource embedded in a module to disk.
//
// Paths are UTF-16. Failures are reported by the return value (bool or HRESULT), never by an
// exception. A buffer passed to be filled is replaced only on success.
//
// Threads: any thread; nothing is shared between calls.
#include <windows.h>

#include <vector>

// Reads the whole file at path into buffer. The file is opened for reading while others may still
// read and write it. True when every byte of the file was read; false when the file does not open,
// cannot be read in full or does not fit in memory, and then buffer is left as it was.
// An empty file gives true and an empty buffer.
bool ReadFileToBuffer(const wchar_t* path, std::vector<unsigned char>& buffer) noexcept;

// Writes buffer as the whole content of the file at path, holding the file unshared meanwhile.
// With overwrite an existing file is replaced; without it an existing file makes the call fail
// and stays untouched. True when all bytes were written; when a write fails the partial file is
// deleted and the result is false.
bool WriteBufferToFile(const wchar_t* path, const std::vector<unsigned char>& buffer,
                       bool overwrite) noexcept;

// Writes the bytes of resource (name, type) of module to the file at path, holding the file
// unshared meanwhile. With failIfExists an existing file makes the call fail; otherwise it is
// replaced. name and type are strings or MAKEINTRESOURCE values; a null module is the exe.
// Results: S_OK once all bytes are written; E_NOINTERFACE when the module has no such resource;
// E_FAIL when it cannot be loaded, the file cannot be created, or a write fails (the partial file
// is then deleted).
HRESULT ExtractResourceToFile(HMODULE module, const wchar_t* name, const wchar_t* type,
                              const wchar_t* path, bool failIfExists) noexcept;
