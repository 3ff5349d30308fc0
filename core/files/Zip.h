#pragma once
// Zip archives: reading, writing a new archive and appending to an existing one.
//
// Entry names are UTF-8 with "/" between folders; names stored with "\" are handed out with "/",
// and names given with "\" are stored with "/". A name ending in "/" is a folder entry. Names
// that are not ASCII are written with the UTF-8 flag; read names without the flag are taken as
// UTF-8 when they are valid UTF-8 (or from the Info-ZIP Unicode path field), else converted
// from the system's OEM code page.
//
// Entries are written deflated at compression level 6, or stored when deflating does not make
// them smaller (and always when empty). Stored and deflated entries are read; every read checks
// the CRC-32 and the sizes recorded in the central directory. ZIP64 records are read and written
// where sizes, offsets or the entry count need them. Encrypted entries and multi-volume archives
// are not supported (reads give E_FAIL; such an archive does not open).
//
// Hostile input: every offset and size read from an archive is checked against the file before
// use; an entry whose recorded size is larger than its compressed data could possibly give is
// refused before any memory is reserved for it. Corrupt archives give error results.
//
// Modes of ZipOpen: 0 reads; 2 appends to an existing archive (its entries stay byte for byte,
// new entries replace the old central directory, which ZipClose writes anew); any other value
// writes a new archive, replacing a file of that name. An archive being written is complete only
// after ZipClose: until then (or when the program ends without it) it has no central directory.
//
// Threads: any thread; one handle is used by one thread at a time. Handles are independent.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ZipArchive;
using ZipHandle = ZipArchive*;  // null when no archive is open

struct ZipEntryInfo {
  std::string name;       // UTF-8, "/" between folders
  int32_t directory = 0;  // 1 for a folder entry (name ends in "/")
  uint64_t size = 0;      // uncompressed bytes
  uint32_t crc = 0;       // CRC-32 as stored in the central directory
};

// Opens the archive at path (UTF-8) in mode (see above). handle is set to the open archive, or to
// null when the file cannot be opened, or (modes 0 and 2) is not a readable zip archive.
void ZipOpen(ZipHandle& handle, const char* path, int mode) noexcept;

// Writes count bytes to a new temporary file (GetTempFilePath with prefix "tmp", created only
// when it does not exist) and opens it for reading as ZipOpen mode 0 does. The temporary file is
// held open unshared and deleted when the handle is closed; its name is also among the remembered
// temporary files deleted at exit. handle is null when the bytes are not a zip archive.
void ZipOpenFromMemory(ZipHandle& handle, const void* bytes, size_t count) noexcept;

// Closes the archive and sets handle to null; a null handle is left alone (S_OK). An archive
// opened for writing or appending is finished first: E_FAIL when its central directory could not
// be written (the archive is then unusable), else S_OK.
HRESULT ZipClose(ZipHandle& handle) noexcept;

// Adds an entry of count bytes named name to an archive opened for writing or appending.
// E_NOINTERFACE for a null handle; E_POINTER for a null name, or null bytes with a non-zero count;
// E_FAIL when the archive is open for reading, the name is empty, longer than 65535 bytes, or a
// folder name with bytes, or when writing fails (the entry is then left out of the archive).
HRESULT ZipAddEntry(ZipHandle handle, const char* name, const void* bytes, size_t count) noexcept;

// Replaces entries with one record per entry of the archive, in the order of its central
// directory (for an archive being written: the entries so far). A null handle gives no entries.
void ZipListEntries(ZipHandle handle, std::vector<ZipEntryInfo>& entries) noexcept;

// Reads the first entry called name (compared exactly, after "\" in name is taken as "/") of an
// archive opened for reading into buffer. S_OK; E_NOINTERFACE for a null handle or when no entry
// has that name; E_POINTER for a null name; E_FAIL when the archive is not open for reading or
// the entry is encrypted, of an unknown method, corrupt, fails its CRC-32 check or does not fit in
// memory. buffer is changed only on S_OK.
HRESULT ZipReadEntry(ZipHandle handle, const char* name, std::vector<unsigned char>& buffer) noexcept;

// Reads the entry as ZipReadEntry does, then creates or replaces the file at path (exactly that
// path: nothing of it comes from the entry name) with its bytes. S_OK only when the file was
// written in full; E_FAIL when it could not be created or written (a partial file is deleted);
// otherwise the result of the read, and then no file is touched.
HRESULT ZipExtractEntryToFile(ZipHandle handle, const char* name, const wchar_t* path) noexcept;
