#include "files/Zip.h"

#include "files/FilesTestUtil.h"
#include "paths/Paths.h"
#include "text/Utf8Text.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace {

using namespace files_test;

struct NamedBytes {
  std::string name;
  Bytes bytes;
};
using Entries = std::vector<NamedBytes>;

std::string Utf8(const std::wstring& path) { return Utf8FromWide(path); }

uint32_t Crc(const Bytes& b) {
  return static_cast<uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size())));
}

void WriteArchive(const std::wstring& path, const Entries& entries, int mode = 1) {
  ZipHandle zip = nullptr;
  ZipOpen(zip, Utf8(path).c_str(), mode);
  ASSERT_NE(zip, nullptr);
  for (const auto& e : entries)
    EXPECT_EQ(ZipAddEntry(zip, e.name.c_str(), e.bytes.data(), e.bytes.size()), S_OK) << e.name;
  EXPECT_EQ(ZipClose(zip), S_OK);
  EXPECT_EQ(zip, nullptr);
}

// Lists and reads every entry of an open archive and compares with what was written.
void ExpectEntries(ZipHandle zip, const Entries& expected) {
  std::vector<ZipEntryInfo> list(3);
  ZipListEntries(zip, list);
  ASSERT_EQ(list.size(), expected.size());
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    std::string name = expected[i].name;
    std::replace(name.begin(), name.end(), '\\', '/');
    EXPECT_EQ(list[i].name, name);
    EXPECT_EQ(list[i].directory, name.back() == '/' ? 1 : 0);
    EXPECT_EQ(list[i].size, expected[i].bytes.size());
    EXPECT_EQ(list[i].crc, Crc(expected[i].bytes));
    Bytes read = ToBytes("stale");
    EXPECT_EQ(ZipReadEntry(zip, name.c_str(), read), S_OK);
    EXPECT_EQ(read, expected[i].bytes);
  }
}

void ExpectArchive(const std::wstring& path, const Entries& expected) {
  ZipHandle zip = nullptr;
  ZipOpen(zip, Utf8(path).c_str(), 0);
  ASSERT_NE(zip, nullptr);
  ExpectEntries(zip, expected);
  ZipClose(zip);
}

Entries ManyEntries() {
  Entries out;
  for (int i = 0; i < 60; ++i)
    out.push_back({"folder" + std::to_string(i % 4) + "/file" + std::to_string(i) + ".bin",
                   i % 2 ? RandomBytes(i * 37, i) : CompressibleBytes(i * 101)});
  return out;
}

// A small archive of three entries (stored, deflated, empty) whose names differ in more than one
// byte, so that no single changed byte turns one name into another.
Bytes SmallArchive(const TempDir& dir, Entries& entries) {
  entries = {{"alpha.txt", ToBytes("short")},
             {"beta/bravo.dat", CompressibleBytes(300)},
             {"gamma-empty", {}}};
  WriteArchive(dir / L"small.zip", entries);
  return ReadRaw(dir / L"small.zip");
}

// The position of the central directory as recorded in the end record (archive without comment).
uint32_t DirectoryOffset(const Bytes& zip) {
  const unsigned char* end = zip.data() + zip.size() - 22;
  return static_cast<uint32_t>(end[16] | end[17] << 8 | end[18] << 16 | end[19] << 24);
}

// Offset of the central directory record of the entry called name.
size_t CentralRecord(const Bytes& zip, const std::string& name) {
  for (size_t at = DirectoryOffset(zip); at + 46 <= zip.size(); ++at) {
    if (std::memcmp(&zip[at], "PK\1\2", 4) == 0 && zip[at + 28] == name.size() &&
        std::memcmp(&zip[at + 46], name.data(), name.size()) == 0)
      return at;
  }
  ADD_FAILURE() << "no record for " << name;
  return 0;
}

void PutLe(Bytes& b, size_t at, uint32_t v, int width) {
  for (int i = 0; i < width; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

TEST(ZipRoundTrip, WritesAndReadsBack) {
  struct Case {
    const char* label;
    Entries entries;
  } const cases[] = {
      {"no entries", {}},
      {"one entry", {{"hello.txt", ToBytes("Hello, zip")}}},
      {"many entries", ManyEntries()},
      {"empty entry and folder", {{"empty.bin", {}}, {"folder/", {}}, {"folder/inner.txt", ToBytes("in")}}},
      {"1 MiB compressible", {{"text.txt", CompressibleBytes(1 << 20)}}},
      {"1 MiB incompressible", {{"noise.bin", RandomBytes(1 << 20, 3)}}},
      {"UTF-8 names",
       {{"Gr\xC3\xBC\xC3\x9F" "e/\xE6\x97\xA5\xE6\x9C\xAC.txt", ToBytes("utf")},
        {"\xF0\x9F\x8E\xB5 song.mid", ToBytes("midi")}}},
      {"names given with backslashes", {{"a\\b\\c.txt", ToBytes("abc")}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::wstring path = dir / L"round.zip";
    WriteArchive(path, c.entries);
    ExpectArchive(path, c.entries);

    const Bytes raw = ReadRaw(path);
    ZipHandle zip = nullptr;
    ZipOpenFromMemory(zip, raw.data(), raw.size());
    ASSERT_NE(zip, nullptr);
    ExpectEntries(zip, c.entries);
    EXPECT_EQ(ZipClose(zip), S_OK);
  }
}

TEST(ZipRoundTrip, DeflatesWhatShrinksAndStoresWhatDoesNot) {
  TempDir dir;
  WriteArchive(dir / L"text.zip", {{"t", CompressibleBytes(1 << 20)}});
  WriteArchive(dir / L"noise.zip", {{"n", RandomBytes(1 << 20, 9)}});
  EXPECT_LT(ReadRaw(dir / L"text.zip").size(), (1u << 20) / 20);
  EXPECT_LE(ReadRaw(dir / L"noise.zip").size(), (1u << 20) + 200);
}

TEST(ZipRoundTrip, TwoEntriesInTheOrderWritten) {
  TempDir dir;
  WriteArchive(dir / L"two.zip", {{"b.txt", ToBytes("second")}, {"a.txt", ToBytes("first!")}});
  ZipHandle zip = nullptr;
  ZipOpen(zip, Utf8(dir / L"two.zip").c_str(), 0);
  ASSERT_NE(zip, nullptr);
  std::vector<ZipEntryInfo> list;
  ZipListEntries(zip, list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "b.txt");
  EXPECT_EQ(list[1].name, "a.txt");
  EXPECT_EQ(list[0].size, 6u);
  EXPECT_EQ(list[1].size, 6u);
  EXPECT_EQ(list[0].directory, 0);
  EXPECT_EQ(list[1].directory, 0);
  ZipClose(zip);
}

TEST(ZipRoundTrip, ManyEntriesUseZip64Records) {
  TempDir dir;
  const std::wstring path = dir / L"many.zip";
  constexpr size_t kCount = 70000;
  ZipHandle zip = nullptr;
  ZipOpen(zip, Utf8(path).c_str(), 1);
  ASSERT_NE(zip, nullptr);
  for (size_t i = 0; i < kCount; ++i) {
    const std::string name = "e" + std::to_string(i);
    ASSERT_EQ(ZipAddEntry(zip, name.c_str(), name.data(), i % 1000 == 0 ? name.size() : 0), S_OK);
  }
  ASSERT_EQ(ZipClose(zip), S_OK);

  const Bytes raw = ReadRaw(path);
  ASSERT_GT(raw.size(), 42u);
  EXPECT_EQ(std::memcmp(&raw[raw.size() - 42], "PK\6\7", 4), 0) << "ZIP64 locator";
  EXPECT_EQ(raw[raw.size() - 12], 0xFF) << "entry count in the end record defers to ZIP64";

  ZipOpen(zip, Utf8(path).c_str(), 0);
  ASSERT_NE(zip, nullptr);
  std::vector<ZipEntryInfo> list;
  ZipListEntries(zip, list);
  ASSERT_EQ(list.size(), kCount);
  EXPECT_EQ(list[69999].name, "e69999");
  Bytes read;
  EXPECT_EQ(ZipReadEntry(zip, "e69000", read), S_OK);
  EXPECT_EQ(read, ToBytes("e69000"));
  ZipClose(zip);
}

TEST(ZipNames, BackslashesInStoredNamesAreHandedOutAsSlashes) {
  TempDir dir;
  WriteArchive(dir / L"a.zip", {{"dir/sub/file.txt", ToBytes("content")}});
  Bytes raw = ReadRaw(dir / L"a.zip");
  // Rewrite the stored names (local and central) with backslashes, as some Windows tools do.
  const std::string slashed = "dir/sub/file.txt";
  for (size_t at = 0; at + slashed.size() <= raw.size(); ++at)
    if (std::memcmp(&raw[at], slashed.data(), slashed.size()) == 0)
      for (size_t i = 0; i < slashed.size(); ++i)
        if (raw[at + i] == '/') raw[at + i] = '\\';
  ZipHandle zip = nullptr;
  ZipOpenFromMemory(zip, raw.data(), raw.size());
  ASSERT_NE(zip, nullptr);
  ExpectEntries(zip, {{"dir/sub/file.txt", ToBytes("content")}});
  Bytes read;
  EXPECT_EQ(ZipReadEntry(zip, "dir\\sub\\file.txt", read), S_OK);
  EXPECT_EQ(read, ToBytes("content"));
  ZipClose(zip);
}

TEST(ZipAppend, KeepsOldEntriesByteForByte) {
  TempDir dir;
  const std::wstring path = dir / L"app.zip";
  const Entries first = {{"one.txt", CompressibleBytes(5000)}, {"two.bin", RandomBytes(700, 2)}};
  WriteArchive(path, first);
  const Bytes before = ReadRaw(path);
  const uint32_t entriesEnd = DirectoryOffset(before);

  const Entries added = {{"three.txt", ToBytes("third")}, {"sub/four/", {}}};
  WriteArchive(path, added, 2);
  const Bytes after = ReadRaw(path);
  ASSERT_GT(after.size(), entriesEnd);
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + entriesEnd, after.begin()));

  Entries all = first;
  all.insert(all.end(), added.begin(), added.end());
  ExpectArchive(path, all);

  // Appending nothing leaves a valid archive with the same entries.
  WriteArchive(path, {}, 2);
  ExpectArchive(path, all);
}

TEST(ZipAppend, NeedsAnExistingArchive) {
  TempDir dir;
  WriteRaw(dir / L"text.zip", ToBytes("not a zip archive at all, just some text"));
  for (const std::wstring& path : {dir / L"missing.zip", dir / L"text.zip"}) {
    ZipHandle zip = nullptr;
    ZipOpen(zip, Utf8(path).c_str(), 2);
    EXPECT_EQ(zip, nullptr);
  }
  EXPECT_EQ(ReadRaw(dir / L"text.zip"), ToBytes("not a zip archive at all, just some text"));
}

TEST(ZipShifted, ArchiveAfterOtherBytesIsReadAndAppended) {
  TempDir dir;
  WriteArchive(dir / L"plain.zip", {{"x.txt", ToBytes("xx")}});
  Bytes raw = RandomBytes(1000, 5);
  const Bytes plain = ReadRaw(dir / L"plain.zip");
  raw.insert(raw.end(), plain.begin(), plain.end());
  WriteRaw(dir / L"stub.zip", raw);
  ExpectArchive(dir / L"stub.zip", {{"x.txt", ToBytes("xx")}});
  WriteArchive(dir / L"stub.zip", {{"y.txt", ToBytes("yy")}}, 2);
  ExpectArchive(dir / L"stub.zip", {{"x.txt", ToBytes("xx")}, {"y.txt", ToBytes("yy")}});
}

TEST(ZipMisuse, HandlesAndModes) {
  TempDir dir;
  Bytes buffer = ToBytes("kept");
  std::vector<ZipEntryInfo> list(2);
  ZipHandle none = nullptr;
  EXPECT_EQ(ZipAddEntry(none, "a", "b", 1), E_NOINTERFACE);
  EXPECT_EQ(ZipReadEntry(none, "a", buffer), E_NOINTERFACE);
  EXPECT_EQ(ZipExtractEntryToFile(none, "a", (dir / L"x").c_str()), E_NOINTERFACE);
  ZipListEntries(none, list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(ZipClose(none), S_OK);
  EXPECT_EQ(none, nullptr);

  ZipHandle zip = nullptr;
  ZipOpen(zip, Utf8(dir / L"w.zip").c_str(), 1);
  ASSERT_NE(zip, nullptr);
  EXPECT_EQ(ZipAddEntry(zip, "", "x", 1), E_FAIL);
  EXPECT_EQ(ZipAddEntry(zip, "folder/", "x", 1), E_FAIL);
  EXPECT_EQ(ZipAddEntry(zip, std::string(70000, 'n').c_str(), "x", 1), E_FAIL);
  EXPECT_EQ(ZipAddEntry(zip, nullptr, "x", 1), E_POINTER);
  EXPECT_EQ(ZipAddEntry(zip, "a", nullptr, 1), E_POINTER);
  EXPECT_EQ(ZipAddEntry(zip, "ok.txt", "ok", 2), S_OK);
  EXPECT_EQ(ZipReadEntry(zip, "ok.txt", buffer), E_FAIL);
  ZipListEntries(zip, list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "ok.txt");
  EXPECT_EQ(ZipClose(zip), S_OK);
  ExpectArchive(dir / L"w.zip", {{"ok.txt", ToBytes("ok")}});

  ZipOpen(zip, Utf8(dir / L"w.zip").c_str(), 0);
  ASSERT_NE(zip, nullptr);
  EXPECT_EQ(ZipAddEntry(zip, "b.txt", "b", 1), E_FAIL);
  EXPECT_EQ(ZipReadEntry(zip, "missing.txt", buffer), E_NOINTERFACE);
  EXPECT_EQ(buffer, ToBytes("kept"));
  EXPECT_EQ(ZipReadEntry(zip, nullptr, buffer), E_POINTER);
  ZipClose(zip);

  ZipOpen(zip, Utf8(dir / L"missing.zip").c_str(), 0);
  EXPECT_EQ(zip, nullptr);
  ZipOpen(zip, Utf8(dir / L"no\\folder\\new.zip").c_str(), 1);
  EXPECT_EQ(zip, nullptr);
  ZipOpen(zip, nullptr, 0);
  EXPECT_EQ(zip, nullptr);
}

TEST(ZipExtract, WritesExactlyTheGivenPath) {
  TempDir dir;
  WriteArchive(dir / L"e.zip", {{"../up/x.txt", ToBytes("payload")}, {"empty", {}}});
  ZipHandle zip = nullptr;
  ZipOpen(zip, Utf8(dir / L"e.zip").c_str(), 0);
  ASSERT_NE(zip, nullptr);
  WriteRaw(dir / L"target.txt", ToBytes("old content, longer"));
  EXPECT_EQ(ZipExtractEntryToFile(zip, "../up/x.txt", (dir / L"target.txt").c_str()), S_OK);
  EXPECT_EQ(ReadRaw(dir / L"target.txt"), ToBytes("payload"));
  EXPECT_FALSE(Exists(dir / L"..\\up"));
  EXPECT_EQ(ZipExtractEntryToFile(zip, "empty", (dir / L"empty.out").c_str()), S_OK);
  EXPECT_EQ(ReadRaw(dir / L"empty.out"), Bytes{});

  EXPECT_EQ(ZipExtractEntryToFile(zip, "nope", (dir / L"nope.out").c_str()), E_NOINTERFACE);
  EXPECT_FALSE(Exists(dir / L"nope.out"));
  // A file that cannot be written is a failure, not a success.
  EXPECT_EQ(ZipExtractEntryToFile(zip, "../up/x.txt", (dir / L"missing\\x.txt").c_str()), E_FAIL);
  EXPECT_EQ(ZipExtractEntryToFile(zip, "../up/x.txt", dir.path().c_str()), E_FAIL);
  EXPECT_EQ(ZipExtractEntryToFile(zip, "../up/x.txt", nullptr), E_POINTER);
  ZipClose(zip);
}

TEST(ZipFromMemory, NonArchivesGiveNoHandle) {
  struct Case {
    const char* label;
    Bytes bytes;
  } const cases[] = {
      {"nothing", {}},
      {"text", ToBytes("this is plain text and no zip archive")},
      {"noise", RandomBytes(5000, 11)},
      {"bare end signature", ToBytes("PK\5\6")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ZipHandle zip = reinterpret_cast<ZipHandle>(&zip);
    ZipOpenFromMemory(zip, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(zip, nullptr);
  }
}

std::set<std::wstring> TempFilesNamedTmp(const std::wstring& folder) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((folder + L"\\tmp*.tmp").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do names.insert(found.cFileName);
  while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

// Points the system temporary folder (and so the program's one) at a private folder while alive,
// so that other test processes making temporary files do not disturb the count.
class PrivateTempFolder {
 public:
  explicit PrivateTempFolder(const std::wstring& folder) {
    for (const wchar_t* name : {L"TMP", L"TEMP"}) {
      wchar_t old[MAX_PATH + 1] = {};
      const DWORD n = GetEnvironmentVariableW(name, old, MAX_PATH);
      saved_.push_back({name, n > 0 && n < MAX_PATH, old});
      SetEnvironmentVariableW(name, folder.c_str());
    }
  }
  ~PrivateTempFolder() {
    for (const auto& s : saved_) SetEnvironmentVariableW(s.name, s.had ? s.value.c_str() : nullptr);
  }

 private:
  struct Saved {
    const wchar_t* name;
    bool had;
    std::wstring value;
  };
  std::vector<Saved> saved_;
};

TEST(ZipFromMemory, TemporaryFileGoesWithTheHandle) {
  TempDir dir;
  WriteArchive(dir / L"m.zip", {{"m.txt", ToBytes("memory")}});
  const Bytes raw = ReadRaw(dir / L"m.zip");
  PrivateTempFolder privateTemp(dir.path());
  const std::wstring folder = GetDirectoryPart(GetTempFilePath(L"tmp", nullptr, L"probe").c_str());
  ASSERT_FALSE(folder.empty());
  const auto before = TempFilesNamedTmp(folder);

  ZipHandle zip = nullptr;
  ZipOpenFromMemory(zip, raw.data(), raw.size());
  ASSERT_NE(zip, nullptr);
  std::vector<std::wstring> made;
  for (const auto& name : TempFilesNamedTmp(folder))
    if (!before.count(name)) made.push_back(name);
  EXPECT_FALSE(made.empty());
  ExpectEntries(zip, {{"m.txt", ToBytes("memory")}});
  ZipClose(zip);
  for (const auto& name : made) EXPECT_FALSE(Exists(folder + L"\\" + name));

  // A failed open leaves nothing behind either.
  const Bytes text = ToBytes("no archive");
  ZipOpenFromMemory(zip, text.data(), text.size());
  EXPECT_EQ(zip, nullptr);
  for (const auto& name : TempFilesNamedTmp(folder)) EXPECT_TRUE(before.count(name)) << "left: " << Utf8FromWide(name);
}

TEST(ZipCorrupt, EveryTruncationGivesNoHandle) {
  TempDir dir;
  Entries entries;
  const Bytes raw = SmallArchive(dir, entries);
  for (size_t length = 0; length < raw.size(); ++length) {
    ZipHandle zip = nullptr;
    ZipOpenFromMemory(zip, raw.data(), length);
    EXPECT_EQ(zip, nullptr) << "length " << length;
    ZipClose(zip);
  }
  // The same through files, for reading and for appending.
  for (size_t length : {size_t{0}, size_t{21}, raw.size() / 2, raw.size() - 1}) {
    WriteRaw(dir / L"cut.zip", Bytes(raw.begin(), raw.begin() + length));
    for (int mode : {0, 2}) {
      ZipHandle zip = nullptr;
      ZipOpen(zip, Utf8(dir / L"cut.zip").c_str(), mode);
      EXPECT_EQ(zip, nullptr) << "length " << length << " mode " << mode;
      ZipClose(zip);
    }
  }
}

// Opens the damaged bytes and reads what it can; a read either gives the original bytes or fails.
void ExpectSafe(const Bytes& damaged, const Entries& entries, const std::string& label) {
  ZipHandle zip = nullptr;
  ZipOpenFromMemory(zip, damaged.data(), damaged.size());
  if (!zip) return;
  std::vector<ZipEntryInfo> list;
  ZipListEntries(zip, list);
  for (const auto& info : list) {
    Bytes read;
    const HRESULT hr = ZipReadEntry(zip, info.name.c_str(), read);
    EXPECT_TRUE(hr == S_OK || hr == E_FAIL || hr == E_NOINTERFACE) << label;
  }
  for (const auto& e : entries) {
    Bytes read = ToBytes("stale");
    const HRESULT hr = ZipReadEntry(zip, e.name.c_str(), read);
    if (hr == S_OK)
      EXPECT_EQ(read, e.bytes) << label << " " << e.name;
    else
      EXPECT_TRUE((hr == E_FAIL || hr == E_NOINTERFACE) && read == ToBytes("stale")) << label;
  }
  ZipClose(zip);
}

TEST(ZipCorrupt, ChangedBytesNeverGiveWrongData) {
  TempDir dir;
  Entries entries;
  const Bytes raw = SmallArchive(dir, entries);
  for (size_t at = 0; at < raw.size(); ++at) {
    for (unsigned char flip : {0x01, 0x80, 0xFF}) {
      Bytes damaged = raw;
      damaged[at] ^= flip;
      ExpectSafe(damaged, entries, "byte " + std::to_string(at) + " ^ " + std::to_string(flip));
    }
  }
  std::mt19937 engine(1234);
  for (int trial = 0; trial < 300; ++trial) {
    Bytes damaged = raw;
    const int changes = 2 + trial % 7;
    for (int i = 0; i < changes; ++i) damaged[engine() % damaged.size()] = static_cast<unsigned char>(engine());
    ExpectSafe(damaged, entries, "trial " + std::to_string(trial));
  }
}

TEST(ZipCorrupt, RecordedValuesThatDoNotMatchTheData) {
  TempDir dir;
  Entries entries;
  const Bytes raw = SmallArchive(dir, entries);
  const size_t stored = CentralRecord(raw, "alpha.txt");
  const size_t deflated = CentralRecord(raw, "beta/bravo.dat");
  ASSERT_EQ(raw[deflated + 10], 8) << "deflated";
  struct Case {
    const char* label;
    size_t at;
    uint32_t value;
    int width;
    const char* entry;
  } const cases[] = {
      {"CRC of a stored entry", stored + 16, 0x12345678, 4, "alpha.txt"},
      {"CRC of a deflated entry", deflated + 16, 0x12345678, 4, "beta/bravo.dat"},
      {"size claims far more than deflate can give", deflated + 24, 0xFFFFFFF0, 4, "beta/bravo.dat"},
      {"size one byte short", deflated + 24, 299, 4, "beta/bravo.dat"},
      {"size one byte long", deflated + 24, 301, 4, "beta/bravo.dat"},
      {"compressed size past the directory", deflated + 20, 0x00100000, 4, "beta/bravo.dat"},
      {"local header offset past the file", stored + 42, 0x7FFFFFF0, 4, "alpha.txt"},
      {"unknown method", stored + 10, 99, 2, "alpha.txt"},
      {"encrypted", stored + 8, 1, 2, "alpha.txt"},
      {"ZIP64 size announced but missing", stored + 24, 0xFFFFFFFF, 4, "alpha.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes damaged = raw;
    PutLe(damaged, c.at, c.value, c.width);
    ZipHandle zip = nullptr;
    ZipOpenFromMemory(zip, damaged.data(), damaged.size());
    ASSERT_NE(zip, nullptr);
    Bytes read = ToBytes("stale");
    EXPECT_EQ(ZipReadEntry(zip, c.entry, read), E_FAIL);
    EXPECT_EQ(read, ToBytes("stale"));
    EXPECT_EQ(ZipExtractEntryToFile(zip, c.entry, (dir / L"out.bin").c_str()), E_FAIL);
    EXPECT_FALSE(Exists(dir / L"out.bin"));
    // The other entries are still read.
    EXPECT_EQ(ZipReadEntry(zip, "gamma-empty", read), S_OK);
    ZipClose(zip);
  }
}

TEST(ZipCorrupt, ChangedDataFailsItsCrc) {
  TempDir dir;
  Entries entries;
  Bytes raw = SmallArchive(dir, entries);
  const auto at = std::search(raw.begin(), raw.end(), entries[0].bytes.begin(), entries[0].bytes.end());
  ASSERT_NE(at, raw.end());
  *at = 'S';
  ZipHandle zip = nullptr;
  ZipOpenFromMemory(zip, raw.data(), raw.size());
  ASSERT_NE(zip, nullptr);
  Bytes read;
  EXPECT_EQ(ZipReadEntry(zip, "alpha.txt", read), E_FAIL);
  ZipClose(zip);
}

}  // namespace
