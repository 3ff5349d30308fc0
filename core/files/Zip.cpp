// The zip container over zlib's raw deflate.
//
// Reading: the end-of-central-directory record is searched in the last 64 KiB + 22 bytes of the
// file; a ZIP64 locator right before it leads to the ZIP64 end record. The central directory is
// read whole (its size is checked against the file first) and parsed into one record per entry.
// Bytes before the archive proper (a self-extracting stub, or an archive appended to another
// file) are allowed: the difference between where the directory really starts and the offset it
// claims is added to every recorded offset. Local headers are read only when an entry is read,
// and only for the lengths of their name and extra fields: sizes, CRC and method come from the
// central directory, which also makes entries written with data descriptors readable.
//
// Writing: each entry is streamed straight into the file after a local header with placeholder
// sizes; the header is then rewritten in place with the real method, CRC-32 and sizes, so no
// data descriptor is needed. When deflating does not shrink the data it is written stored over
// the deflated bytes. ZipClose writes the central directory (the raw records of entries kept
// from an appended archive, then the new ones), the ZIP64 end records when needed, the end
// record with the old archive comment, and cuts the file there.
//
// Zip bombs: deflate cannot expand data more than 1032 times, so an entry whose recorded size
// exceeds what its compressed bytes could give is refused before memory is reserved; inflating
// stops as soon as the output passes the recorded size.
#include "files/Zip.h"

#include "files/FileIo.h"
#include "paths/Paths.h"
#include "text/Utf8Text.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>

using namespace files_internal;

namespace {

constexpr uint32_t kLocalSig = 0x04034b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kZip64EndSig = 0x06064b50;
constexpr uint32_t kZip64LocatorSig = 0x07064b50;
constexpr size_t kLocalSize = 30;
constexpr size_t kCentralSize = 46;
constexpr size_t kEndSize = 22;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kMaxComment = 0xFFFF;

constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagUtf8 = 0x0800;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
constexpr uint16_t kVersionDefault = 20;  // 2.0: deflate, folders
constexpr uint16_t kVersionZip64 = 45;    // 4.5: ZIP64 records
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kUnicodePathExtraId = 0x7075;
constexpr uint32_t kDosDirectoryAttribute = 0x10;

constexpr uint32_t kMax32 = 0xFFFFFFFF;
constexpr uint16_t kMax16 = 0xFFFF;
// Deflate's largest possible expansion is 1032:1; the margin covers block headers of tiny inputs.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 1024;
constexpr size_t kIoChunk = 256 * 1024;
constexpr uInt kZlibChunk = 1u << 30;

using Bytes = std::vector<unsigned char>;

uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint64_t Get64(const unsigned char* p) {
  return static_cast<uint64_t>(Get32(p)) | static_cast<uint64_t>(Get32(p + 4)) << 32;
}
void Put16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<unsigned char>(v));
  out.push_back(static_cast<unsigned char>(v >> 8));
}
void Put32(Bytes& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v));
  Put16(out, static_cast<uint16_t>(v >> 16));
}
void Put64(Bytes& out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v));
  Put32(out, static_cast<uint32_t>(v >> 32));
}
uint32_t Clamp32(uint64_t v) { return v >= kMax32 ? kMax32 : static_cast<uint32_t>(v); }

uint32_t Crc32(uint32_t crc, const unsigned char* p, size_t size) {
  while (size > 0) {
    const uInt chunk = static_cast<uInt>(std::min<size_t>(size, kZlibChunk));
    crc = static_cast<uint32_t>(crc32(crc, p, chunk));
    p += chunk;
    size -= chunk;
  }
  return crc;
}

void NormalizeSeparators(std::string& name) { std::replace(name.begin(), name.end(), '\\', '/'); }

bool IsValidUtf8(const std::string& s) {
  if (s.empty()) return true;
  if (s.size() > static_cast<size_t>(INT_MAX)) return false;
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()),
                             nullptr, 0) > 0;
}

bool IsAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

struct Entry {
  std::string name;  // as handed out: UTF-8, "/" separators
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t size = 0;
  uint64_t localOffset = 0;  // as recorded, before the archive's offset shift
  bool complete = true;      // false when a ZIP64 value the record refers to is missing
  Bytes central;             // the central directory record, written back as is by ZipClose
};

// Reads the central directory record at p (n bytes available). Returns the record's length, or 0
// when it does not fit or is not a record.
size_t ParseCentral(const unsigned char* p, size_t n, Entry& e) {
  if (n < kCentralSize || Get32(p) != kCentralSig) return 0;
  const size_t nameLen = Get16(p + 28), extraLen = Get16(p + 30), commentLen = Get16(p + 32);
  const size_t length = kCentralSize + nameLen + extraLen + commentLen;
  if (length > n) return 0;
  e.flags = Get16(p + 8);
  e.method = Get16(p + 10);
  e.crc = Get32(p + 16);
  e.compressedSize = Get32(p + 20);
  e.size = Get32(p + 24);
  e.localOffset = Get32(p + 42);
  const uint16_t diskStart = Get16(p + 34);
  const std::string raw(reinterpret_cast<const char*>(p + kCentralSize), nameLen);

  bool needSize = e.size == kMax32, needCompressed = e.compressedSize == kMax32,
       needOffset = e.localOffset == kMax32;
  uint64_t disk = diskStart;
  std::string unicodeName;
  const unsigned char* x = p + kCentralSize + nameLen;
  const unsigned char* xEnd = x + extraLen;
  while (xEnd - x >= 4) {
    const uint16_t id = Get16(x);
    const size_t fieldLen = Get16(x + 2);
    const unsigned char* f = x + 4;
    if (static_cast<size_t>(xEnd - f) < fieldLen) break;
    if (id == kZip64ExtraId) {
      // Only the values whose 32-bit fields are all ones are here, in this order.
      const unsigned char* q = f;
      const unsigned char* qEnd = f + fieldLen;
      auto take = [&](bool& need, uint64_t& value) {
        if (need && qEnd - q >= 8) {
          value = Get64(q);
          q += 8;
          need = false;
        }
      };
      take(needSize, e.size);
      take(needCompressed, e.compressedSize);
      take(needOffset, e.localOffset);
      if (diskStart == kMax16 && qEnd - q >= 4) disk = Get32(q);
    } else if (id == kUnicodePathExtraId && fieldLen >= 5 && f[0] == 1) {
      // Version 1: CRC-32 of the name in the header, then the name in UTF-8. A stale field (the
      // header name was changed since) is ignored, as its CRC no longer matches.
      if (Get32(f + 1) == Crc32(0, p + kCentralSize, nameLen))
        unicodeName.assign(reinterpret_cast<const char*>(f + 5), fieldLen - 5);
    }
    x = f + fieldLen;
  }
  e.complete = !needSize && !needCompressed && !needOffset && disk == 0;

  if (e.flags & kFlagUtf8)
    e.name = raw;
  else if (!unicodeName.empty() && IsValidUtf8(unicodeName))
    e.name = unicodeName;
  else if (IsValidUtf8(raw))
    e.name = raw;
  else
    e.name = Utf8FromWide(WideFromMultiByte(raw, CP_OEMCP));
  NormalizeSeparators(e.name);
  e.central.assign(p, p + length);
  return length;
}

struct FileCloser {
  void operator()(HANDLE h) const {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

}  // namespace

struct ZipArchive {
  HANDLE file = INVALID_HANDLE_VALUE;
  bool writing = false;
  uint64_t directoryStart = 0;  // where the central directory starts in the file (read mode)
  uint64_t shift = 0;           // real position minus recorded offset
  uint64_t writePos = 0;        // where the next entry goes (writing)
  std::vector<Entry> entries;
  Bytes comment;                // archive comment, kept when appending

  ZipArchive() = default;
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;
  ~ZipArchive() {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
};

namespace {

// Reads the directory of the archive in file. Null when it is not a zip archive we can read.
std::unique_ptr<ZipArchive> ReadDirectory(HANDLE file) {
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(file, &length) || length.QuadPart < static_cast<LONGLONG>(kEndSize))
    return nullptr;
  const uint64_t fileSize = static_cast<uint64_t>(length.QuadPart);

  // End record: the last signature whose comment fits in what follows it.
  const size_t tailSize = static_cast<size_t>(std::min<uint64_t>(fileSize, kEndSize + kMaxComment));
  Bytes tail(tailSize);
  if (!ReadAt(file, fileSize - tailSize, tail.data(), tail.size())) return nullptr;
  size_t at = tailSize - kEndSize + 1;
  bool found = false;
  while (at-- > 0) {
    if (Get32(&tail[at]) == kEndSig && at + kEndSize + Get16(&tail[at + 20]) <= tailSize) {
      found = true;
      break;
    }
  }
  if (!found) return nullptr;
  const unsigned char* end = &tail[at];
  const uint64_t endPos = fileSize - tailSize + at;
  uint64_t disk = Get16(end + 4), directoryDisk = Get16(end + 6);
  uint64_t entriesOnDisk = Get16(end + 8), count = Get16(end + 10);
  uint64_t directorySize = Get32(end + 12), directoryOffset = Get32(end + 16);
  auto archive = std::make_unique<ZipArchive>();
  archive->comment.assign(end + kEndSize, end + kEndSize + Get16(end + 20));

  // ZIP64: the locator sits right before the end record and points at the ZIP64 end record.
  uint64_t recordsStart = endPos;
  if (endPos >= kZip64LocatorSize) {
    unsigned char locator[kZip64LocatorSize];
    if (!ReadAt(file, endPos - kZip64LocatorSize, locator, sizeof locator)) return nullptr;
    if (Get32(locator) == kZip64LocatorSig) {
      const uint64_t locatorPos = endPos - kZip64LocatorSize;
      if (Get32(locator + 16) > 1) return nullptr;  // several volumes
      unsigned char record[kZip64EndSize];
      uint64_t recordPos = Get64(locator + 8);
      bool ok = recordPos <= locatorPos && locatorPos - recordPos >= kZip64EndSize &&
                ReadAt(file, recordPos, record, sizeof record) && Get32(record) == kZip64EndSig;
      if (!ok && locatorPos >= kZip64EndSize) {
        // Shifted archive: the record right before the locator (without extensible data).
        recordPos = locatorPos - kZip64EndSize;
        ok = ReadAt(file, recordPos, record, sizeof record) && Get32(record) == kZip64EndSig;
      }
      if (!ok) return nullptr;
      disk = Get32(record + 16);
      directoryDisk = Get32(record + 20);
      entriesOnDisk = Get64(record + 24);
      count = Get64(record + 32);
      directorySize = Get64(record + 40);
      directoryOffset = Get64(record + 48);
      recordsStart = recordPos;
    }
  }
  if (disk != 0 || directoryDisk != 0 || entriesOnDisk != count) return nullptr;
  if (directorySize > recordsStart) return nullptr;

  // Where the directory really is: at its recorded offset, or (bytes were put before the
  // archive) right before the end records.
  const uint64_t directoryEnd = recordsStart;
  uint64_t directoryPos = 0;
  unsigned char sig[4] = {};
  if (directoryOffset <= directoryEnd && directoryEnd - directoryOffset >= directorySize &&
      (count == 0 || (directorySize >= 4 && ReadAt(file, directoryOffset, sig, 4) &&
                      Get32(sig) == kCentralSig))) {
    directoryPos = directoryOffset;
  } else if (directoryEnd - directorySize > directoryOffset) {
    directoryPos = directoryEnd - directorySize;
    archive->shift = directoryPos - directoryOffset;
  } else {
    return nullptr;
  }
  archive->directoryStart = directoryPos;

  // Each record takes at least kCentralSize bytes: a count the directory cannot hold is corrupt.
  if (count > directorySize / kCentralSize || directorySize > SIZE_MAX) return nullptr;
  Bytes directory(static_cast<size_t>(directorySize));
  if (!ReadAt(file, directoryPos, directory.data(), directory.size())) return nullptr;
  archive->entries.resize(static_cast<size_t>(count));
  size_t pos = 0;
  for (Entry& e : archive->entries) {
    const size_t used = ParseCentral(directory.data() + pos, directory.size() - pos, e);
    if (used == 0) return nullptr;
    pos += used;
  }
  archive->file = file;
  return archive;
}

const Entry* FindEntry(const ZipArchive& archive, const char* name) {
  std::string wanted(name);
  NormalizeSeparators(wanted);
  for (const Entry& e : archive.entries)
    if (e.name == wanted) return &e;
  return nullptr;
}

// Inflates compressedSize bytes at offset into out (sized to the recorded size). False when the
// stream is corrupt, ends early, or gives more or fewer bytes than out holds.
bool Inflate(HANDLE file, uint64_t offset, uint64_t compressedSize, Bytes& out) {
  z_stream zs{};
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return false;
  struct End {
    z_stream* zs;
    ~End() { inflateEnd(zs); }
  } end{&zs};

  Bytes in(static_cast<size_t>(std::min<uint64_t>(std::max<uint64_t>(compressedSize, 1), kIoChunk)));
  unsigned char overflow[64];
  uint64_t inLeft = compressedSize;
  size_t produced = 0;
  for (;;) {
    if (zs.avail_in == 0) {
      if (inLeft == 0) return false;  // the stream needs more than the entry holds
      const size_t chunk = static_cast<size_t>(std::min<uint64_t>(inLeft, in.size()));
      if (!ReadAt(file, offset, in.data(), chunk)) return false;
      offset += chunk;
      inLeft -= chunk;
      zs.next_in = in.data();
      zs.avail_in = static_cast<uInt>(chunk);
    }
    const bool full = produced == out.size();
    zs.next_out = full ? overflow : out.data() + produced;
    zs.avail_out = full ? static_cast<uInt>(sizeof overflow)
                        : static_cast<uInt>(std::min<size_t>(out.size() - produced, kZlibChunk));
    const uInt room = zs.avail_out;
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const size_t made = room - zs.avail_out;
    if (full && made > 0) return false;  // more data than recorded
    produced += made;
    if (rc == Z_STREAM_END) return produced == out.size();
    if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
    if (rc == Z_BUF_ERROR && zs.avail_in != 0) return false;
  }
}

HRESULT ReadEntryData(const ZipArchive& archive, const Entry& e, Bytes& out) {
  if (!e.complete || (e.flags & kFlagEncrypted)) return E_FAIL;
  if (e.method != kStored && e.method != kDeflated) return E_FAIL;
  const uint64_t limit = archive.directoryStart;  // entry data lies before the directory
  const uint64_t headerPos = e.localOffset + archive.shift;
  if (e.localOffset > limit || headerPos > limit || limit - headerPos < kLocalSize) return E_FAIL;
  unsigned char header[kLocalSize];
  if (!ReadAt(archive.file, headerPos, header, sizeof header) || Get32(header) != kLocalSig)
    return E_FAIL;
  const uint64_t dataPos = headerPos + kLocalSize + Get16(header + 26) + Get16(header + 28);
  if (dataPos > limit || limit - dataPos < e.compressedSize) return E_FAIL;
  if (e.method == kStored && e.compressedSize != e.size) return E_FAIL;
  if (e.method == kDeflated && e.size > e.compressedSize * kMaxInflateRatio + kInflateSlack)
    return E_FAIL;
  if (e.size > SIZE_MAX) return E_FAIL;

  Bytes data;
  try {
    data.resize(static_cast<size_t>(e.size));
  } catch (const std::bad_alloc&) {
    return E_FAIL;
  } catch (const std::length_error&) {
    return E_FAIL;
  }
  const bool ok = e.method == kStored ? ReadAt(archive.file, dataPos, data.data(), data.size())
                                      : Inflate(archive.file, dataPos, e.compressedSize, data);
  if (!ok) return E_FAIL;
  if (Crc32(0, data.data(), data.size()) != e.crc) return E_FAIL;
  out.swap(data);
  return S_OK;
}

void DosTime(uint16_t& time, uint16_t& date) {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  time = static_cast<uint16_t>(st.wHour << 11 | st.wMinute << 5 | st.wSecond / 2);
  date = static_cast<uint16_t>(std::max(0, st.wYear - 1980) << 9 | st.wMonth << 5 | st.wDay);
}

Bytes LocalHeader(uint16_t flags, uint16_t method, uint16_t time, uint16_t date, uint32_t crc,
                  uint64_t compressedSize, uint64_t size, const std::string& name, bool zip64) {
  Bytes h;
  h.reserve(kLocalSize + name.size() + 20);
  Put32(h, kLocalSig);
  Put16(h, zip64 ? kVersionZip64 : kVersionDefault);
  Put16(h, flags);
  Put16(h, method);
  Put16(h, time);
  Put16(h, date);
  Put32(h, crc);
  Put32(h, zip64 ? kMax32 : static_cast<uint32_t>(compressedSize));
  Put32(h, zip64 ? kMax32 : static_cast<uint32_t>(size));
  Put16(h, static_cast<uint16_t>(name.size()));
  Put16(h, zip64 ? 20 : 0);
  h.insert(h.end(), name.begin(), name.end());
  if (zip64) {
    Put16(h, kZip64ExtraId);
    Put16(h, 16);
    Put64(h, size);
    Put64(h, compressedSize);
  }
  return h;
}

// Deflates bytes into the file at offset. Returns false on a write or zlib failure; sets
// written to the compressed length. Gives up early (giveUp = true) once the output is as long as
// the input, as the entry is then stored instead.
bool DeflateTo(HANDLE file, uint64_t offset, const unsigned char* bytes, size_t count,
               uint64_t& written, bool& giveUp) {
  written = 0;
  giveUp = false;
  z_stream zs{};
  if (deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  struct End {
    z_stream* zs;
    ~End() { deflateEnd(zs); }
  } end{&zs};
  Bytes out(kIoChunk);
  size_t left = count;
  int rc = Z_OK;
  do {
    if (zs.avail_in == 0 && left > 0) {
      const size_t chunk = std::min<size_t>(left, kZlibChunk);
      zs.next_in = const_cast<Bytef*>(bytes);
      zs.avail_in = static_cast<uInt>(chunk);
      bytes += chunk;
      left -= chunk;
    }
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    rc = deflate(&zs, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    if (rc == Z_STREAM_ERROR) return false;
    const size_t have = out.size() - zs.avail_out;
    if (!WriteAt(file, offset + written, out.data(), have)) return false;
    written += have;
    if (written >= count) {
      giveUp = true;
      return true;
    }
  } while (rc != Z_STREAM_END);
  return true;
}

HRESULT AddEntry(ZipArchive& archive, std::string name, const unsigned char* bytes, size_t count) {
  NormalizeSeparators(name);
  if (name.empty() || name.size() > kMax16) return E_FAIL;
  const bool folder = name.back() == '/';
  if (folder && count > 0) return E_FAIL;
  const uint16_t flags = IsAscii(name) ? 0 : kFlagUtf8;
  uint16_t time = 0, date = 0;
  DosTime(time, date);

  const uint64_t headerPos = archive.writePos;
  const bool zip64Local = count >= kMax32;
  Bytes header = LocalHeader(flags, kStored, time, date, 0, 0, 0, name, zip64Local);
  if (!WriteAt(archive.file, headerPos, header.data(), header.size())) return E_FAIL;
  const uint64_t dataPos = headerPos + header.size();

  const uint32_t crc = Crc32(0, bytes, count);
  uint16_t method = kStored;
  uint64_t compressedSize = count;
  if (count > 0) {
    bool giveUp = false;
    if (!DeflateTo(archive.file, dataPos, bytes, count, compressedSize, giveUp)) return E_FAIL;
    method = kDeflated;
    if (giveUp) {
      method = kStored;
      compressedSize = count;
    }
  }
  if (method == kStored && !WriteAt(archive.file, dataPos, bytes, count)) return E_FAIL;
  header = LocalHeader(flags, method, time, date, crc, compressedSize, count, name, zip64Local);
  if (!WriteAt(archive.file, headerPos, header.data(), header.size())) return E_FAIL;

  const uint64_t recorded = headerPos - archive.shift;
  Bytes extra;
  if (count >= kMax32) Put64(extra, count);
  if (compressedSize >= kMax32) Put64(extra, compressedSize);
  if (recorded >= kMax32) Put64(extra, recorded);
  const uint16_t version = extra.empty() && !zip64Local ? kVersionDefault : kVersionZip64;

  Entry e;
  e.name = name;
  e.flags = flags;
  e.method = method;
  e.crc = crc;
  e.compressedSize = compressedSize;
  e.size = count;
  e.localOffset = recorded;
  Bytes& c = e.central;
  c.reserve(kCentralSize + name.size() + 4 + extra.size());
  Put32(c, kCentralSig);
  Put16(c, version);  // made by: MS-DOS attributes (high byte 0)
  Put16(c, version);
  Put16(c, flags);
  Put16(c, method);
  Put16(c, time);
  Put16(c, date);
  Put32(c, crc);
  Put32(c, Clamp32(compressedSize));
  Put32(c, Clamp32(count));
  Put16(c, static_cast<uint16_t>(name.size()));
  Put16(c, static_cast<uint16_t>(extra.empty() ? 0 : extra.size() + 4));
  Put16(c, 0);  // comment
  Put16(c, 0);  // disk
  Put16(c, 0);  // internal attributes
  Put32(c, folder ? kDosDirectoryAttribute : 0);
  Put32(c, Clamp32(recorded));
  c.insert(c.end(), name.begin(), name.end());
  if (!extra.empty()) {
    Put16(c, kZip64ExtraId);
    Put16(c, static_cast<uint16_t>(extra.size()));
    c.insert(c.end(), extra.begin(), extra.end());
  }
  archive.entries.push_back(std::move(e));
  archive.writePos = dataPos + compressedSize;
  return S_OK;
}

bool Finish(ZipArchive& archive) {
  Bytes tail;
  for (const Entry& e : archive.entries) tail.insert(tail.end(), e.central.begin(), e.central.end());
  const uint64_t count = archive.entries.size();
  const uint64_t directorySize = tail.size();
  const uint64_t directoryOffset = archive.writePos - archive.shift;
  if (count >= kMax16 || directorySize >= kMax32 || directoryOffset >= kMax32) {
    const uint64_t recordOffset = directoryOffset + directorySize;
    Put32(tail, kZip64EndSig);
    Put64(tail, kZip64EndSize - 12);
    Put16(tail, kVersionZip64);
    Put16(tail, kVersionZip64);
    Put32(tail, 0);
    Put32(tail, 0);
    Put64(tail, count);
    Put64(tail, count);
    Put64(tail, directorySize);
    Put64(tail, directoryOffset);
    Put32(tail, kZip64LocatorSig);
    Put32(tail, 0);
    Put64(tail, recordOffset);
    Put32(tail, 1);
  }
  Put32(tail, kEndSig);
  Put16(tail, 0);
  Put16(tail, 0);
  Put16(tail, static_cast<uint16_t>(std::min<uint64_t>(count, kMax16)));
  Put16(tail, static_cast<uint16_t>(std::min<uint64_t>(count, kMax16)));
  Put32(tail, Clamp32(directorySize));
  Put32(tail, Clamp32(directoryOffset));
  Put16(tail, static_cast<uint16_t>(archive.comment.size()));
  tail.insert(tail.end(), archive.comment.begin(), archive.comment.end());

  if (!WriteAt(archive.file, archive.writePos, tail.data(), tail.size())) return false;
  LARGE_INTEGER endPos{};
  endPos.QuadPart = static_cast<LONGLONG>(archive.writePos + tail.size());
  return SetFilePointerEx(archive.file, endPos, nullptr, FILE_BEGIN) && SetEndOfFile(archive.file);
}

}  // namespace

void ZipOpen(ZipHandle& handle, const char* path, int mode) noexcept {
  handle = nullptr;
  if (!path || !*path) return;
  try {
    const std::wstring wide = WideFromUtf8(path);
    if (mode == 0 || mode == 2) {
      const DWORD access = mode == 0 ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
      const DWORD share = mode == 0 ? FILE_SHARE_READ : 0;
      HANDLE file = CreateFileW(wide.c_str(), access, share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file == INVALID_HANDLE_VALUE) return;
      std::unique_ptr<void, FileCloser> guard(file);
      std::unique_ptr<ZipArchive> archive = ReadDirectory(file);
      if (!archive) return;
      guard.release();
      if (mode == 2) {
        archive->writing = true;
        archive->writePos = archive->directoryStart;
      }
      handle = archive.release();
      return;
    }
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    auto archive = std::make_unique<ZipArchive>();
    archive->file = file;
    archive->writing = true;
    handle = archive.release();
  } catch (...) {
    handle = nullptr;
  }
}

void ZipOpenFromMemory(ZipHandle& handle, const void* bytes, size_t count) noexcept {
  handle = nullptr;
  if (!bytes && count > 0) return;
  try {
    // Unshared and deleted when the archive closes (or the process ends): nobody can change the
    // bytes behind the directory read from them, and nothing is left behind.
    std::wstring path;
    HANDLE file = CreateNewTempFile(L"tmp", GENERIC_READ | GENERIC_WRITE | DELETE,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, path);
    if (file == INVALID_HANDLE_VALUE) return;
    std::unique_ptr<void, FileCloser> guard(file);
    if (!WriteAt(file, 0, bytes, count)) return;
    std::unique_ptr<ZipArchive> archive = ReadDirectory(file);
    if (!archive) return;
    guard.release();
    handle = archive.release();
  } catch (...) {
    handle = nullptr;
  }
}

HRESULT ZipClose(ZipHandle& handle) noexcept {
  if (!handle) return S_OK;
  bool ok = true;
  try {
    if (handle->writing) ok = Finish(*handle);
  } catch (...) {
    ok = false;
  }
  delete handle;
  handle = nullptr;
  return ok ? S_OK : E_FAIL;
}

HRESULT ZipAddEntry(ZipHandle handle, const char* name, const void* bytes, size_t count) noexcept {
  if (!handle) return E_NOINTERFACE;
  if (!name || (!bytes && count > 0)) return E_POINTER;
  if (!handle->writing) return E_FAIL;
  try {
    return AddEntry(*handle, name, static_cast<const unsigned char*>(bytes), count);
  } catch (...) {
    return E_FAIL;
  }
}

void ZipListEntries(ZipHandle handle, std::vector<ZipEntryInfo>& entries) noexcept {
  try {
    entries.clear();
    if (!handle) return;
    entries.resize(handle->entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      const Entry& e = handle->entries[i];
      entries[i].name = e.name;
      entries[i].directory = !e.name.empty() && e.name.back() == '/' ? 1 : 0;
      entries[i].size = e.size;
      entries[i].crc = e.crc;
    }
  } catch (...) {
    entries.clear();
  }
}

HRESULT ZipReadEntry(ZipHandle handle, const char* name, std::vector<unsigned char>& buffer) noexcept {
  if (!handle) return E_NOINTERFACE;
  if (!name) return E_POINTER;
  if (handle->writing) return E_FAIL;
  try {
    const Entry* e = FindEntry(*handle, name);
    if (!e) return E_NOINTERFACE;
    return ReadEntryData(*handle, *e, buffer);
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT ZipExtractEntryToFile(ZipHandle handle, const char* name, const wchar_t* path) noexcept {
  if (!path) return E_POINTER;
  Bytes bytes;
  const HRESULT hr = ZipReadEntry(handle, name, bytes);
  if (FAILED(hr)) return hr;
  return WriteNewFile(path, bytes.data(), bytes.size(), false, nullptr) ? S_OK : E_FAIL;
}
