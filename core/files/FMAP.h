#pragma once
// FMAP: a file mapped whole into memory, readable and writable through one view.
//
// Open maps the entire file; writes through the view reach the file (the system writes the dirty
// pages back, at the latest when the record is destroyed). The file is opened shared for reading
// and writing, so other handles may see and change the bytes meanwhile. A file of size 0 cannot
// be mapped: Open fails for it.
//
// Ownership: the record owns its handles; it is neither copied nor moved and is usually held by a
// std::shared_ptr. The view stays valid until the record is destroyed (or Open is called again).
//
// Threads: any thread; one record is used by one thread at a time (the mapped bytes themselves
// may be read from several threads when the caller arranges it).
#include <windows.h>

#include <cstdint>
#include <string>

struct FMAP {
  HANDLE file = nullptr;     // null when not open (never INVALID_HANDLE_VALUE)
  HANDLE mapping = nullptr;  // null when not created
  uint64_t size = 0;         // bytes
  unsigned char* view = nullptr;
  std::wstring path;         // set once the view is mapped

  FMAP() = default;
  FMAP(const FMAP&) = delete;
  FMAP& operator=(const FMAP&) = delete;
  // Unmaps the view, closes the mapping and the file (each only when set) and clears them.
  ~FMAP();

  // Opens the existing file at path for reading and writing, records its size, maps all of it
  // read-write and records the path. True only when the view is mapped. A record that was open
  // is closed first. On failure the handles obtained so far stay in the record (the destructor
  // closes them); a file that does not open leaves file null.
  bool Open(const wchar_t* path) noexcept;

 private:
  void Close() noexcept;
};
