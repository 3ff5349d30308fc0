#include "files/Files.h"

#include "files/FMAP.h"
#include "files/FilesTestUtil.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace files_test;

// The bytes of ORBELLE_TEST_BLOB in FilesTest.rc.
const Bytes kBlob = [] {
  Bytes b = ToBytes("Orbelle resource\r\n");
  b.insert(b.end(), {0x00, 0x01, 0xFE, 0xFF});
  return b;
}();

// Holds path open unshared, as another program would.
struct Locker {
  HANDLE h;
  explicit Locker(const std::wstring& path)
      : h(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                      nullptr)) {
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
  }
  ~Locker() { CloseHandle(h); }
};

TEST(FilesRead, ReadsWholeFiles) {
  TempDir dir;
  struct Case {
    const char* label;
    Bytes content;
  } const cases[] = {
      {"empty file", {}},
      {"short text", ToBytes("hello\r\n")},
      {"1 MiB", RandomBytes(1 << 20, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteRaw(dir / L"f.bin", c.content);
    Bytes buffer = ToBytes("old");
    EXPECT_TRUE(ReadFileToBuffer((dir / L"f.bin").c_str(), buffer));
    EXPECT_EQ(buffer, c.content);
  }
}

TEST(FilesRead, FailuresLeaveTheBufferAlone) {
  TempDir dir;
  WriteRaw(dir / L"locked.bin", ToBytes("data"));
  Locker lock(dir / L"locked.bin");
  struct Case {
    const char* label;
    std::wstring path;
  } const cases[] = {
      {"missing", dir / L"missing.bin"},
      {"locked", dir / L"locked.bin"},
      {"a folder", dir.path()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes buffer = ToBytes("old");
    EXPECT_FALSE(ReadFileToBuffer(c.path.c_str(), buffer));
    EXPECT_EQ(buffer, ToBytes("old"));
  }
  Bytes buffer;
  EXPECT_FALSE(ReadFileToBuffer(nullptr, buffer));
}

TEST(FilesRead, ReadsAFileAnotherWriterHoldsOpen) {
  TempDir dir;
  WriteRaw(dir / L"shared.bin", ToBytes("shared"));
  HANDLE writer = CreateFileW((dir / L"shared.bin").c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  Bytes buffer;
  EXPECT_TRUE(ReadFileToBuffer((dir / L"shared.bin").c_str(), buffer));
  EXPECT_EQ(buffer, ToBytes("shared"));
  CloseHandle(writer);
}

TEST(FilesWrite, CreatesReplacesOrRefuses) {
  TempDir dir;
  const std::wstring path = dir / L"out.bin";
  EXPECT_TRUE(WriteBufferToFile(path.c_str(), ToBytes("first"), false));
  EXPECT_EQ(ReadRaw(path), ToBytes("first"));

  EXPECT_FALSE(WriteBufferToFile(path.c_str(), ToBytes("second"), false));
  EXPECT_EQ(ReadRaw(path), ToBytes("first"));

  EXPECT_TRUE(WriteBufferToFile(path.c_str(), ToBytes("third"), true));
  EXPECT_EQ(ReadRaw(path), ToBytes("third"));

  EXPECT_TRUE(WriteBufferToFile(path.c_str(), {}, true));
  EXPECT_EQ(ReadRaw(path), Bytes{});
}

TEST(FilesWrite, FailsWhereTheFileCannotBeCreated) {
  TempDir dir;
  WriteRaw(dir / L"locked.bin", ToBytes("kept"));
  {
    Locker lock(dir / L"locked.bin");
    EXPECT_FALSE(WriteBufferToFile((dir / L"locked.bin").c_str(), ToBytes("x"), true));
  }
  EXPECT_EQ(ReadRaw(dir / L"locked.bin"), ToBytes("kept"));
  EXPECT_FALSE(WriteBufferToFile((dir / L"no\\such\\folder.bin").c_str(), ToBytes("x"), true));
  EXPECT_FALSE(WriteBufferToFile(nullptr, ToBytes("x"), true));
}

TEST(FilesResource, ExtractsResourcesOfTheModule) {
  TempDir dir;
  const HMODULE exe = GetModuleHandleW(nullptr);
  EXPECT_EQ(ExtractResourceToFile(exe, L"ORBELLE_TEST_BLOB", RT_RCDATA, (dir / L"blob").c_str(), true),
            S_OK);
  EXPECT_EQ(ReadRaw(dir / L"blob"), kBlob);
  // A null module is the exe too.
  EXPECT_EQ(ExtractResourceToFile(nullptr, L"ORBELLE_TEST_EMPTY", L"ORBELLEDATA",
                                  (dir / L"empty").c_str(), true),
            S_OK);
  EXPECT_EQ(ReadRaw(dir / L"empty"), Bytes{});
}

TEST(FilesResource, ExistingTargets) {
  TempDir dir;
  const std::wstring path = dir / L"target";
  WriteRaw(path, ToBytes("before"));
  EXPECT_EQ(ExtractResourceToFile(nullptr, L"ORBELLE_TEST_BLOB", RT_RCDATA, path.c_str(), true),
            E_FAIL);
  EXPECT_EQ(ReadRaw(path), ToBytes("before"));
  EXPECT_EQ(ExtractResourceToFile(nullptr, L"ORBELLE_TEST_BLOB", RT_RCDATA, path.c_str(), false),
            S_OK);
  EXPECT_EQ(ReadRaw(path), kBlob);
}

TEST(FilesResource, Failures) {
  TempDir dir;
  EXPECT_EQ(ExtractResourceToFile(nullptr, L"NO_SUCH_RESOURCE", RT_RCDATA, (dir / L"x").c_str(), false),
            E_NOINTERFACE);
  EXPECT_EQ(ExtractResourceToFile(nullptr, L"ORBELLE_TEST_BLOB", L"ORBELLEDATA", (dir / L"x").c_str(),
                                  false),
            E_NOINTERFACE);
  EXPECT_FALSE(Exists(dir / L"x"));
  EXPECT_EQ(ExtractResourceToFile(nullptr, L"ORBELLE_TEST_BLOB", RT_RCDATA,
                                  (dir / L"missing\\x").c_str(), false),
            E_FAIL);
}

TEST(FilesMap, MapsTheWholeFileAndWritesReachIt) {
  TempDir dir;
  const std::wstring path = dir / L"map.bin";
  const Bytes content = RandomBytes(100000, 7);
  WriteRaw(path, content);
  auto map = std::make_shared<FMAP>();
  ASSERT_TRUE(map->Open(path.c_str()));
  EXPECT_EQ(map->size, content.size());
  EXPECT_EQ(map->path, path);
  ASSERT_NE(map->view, nullptr);
  EXPECT_EQ(Bytes(map->view, map->view + map->size), content);
  map->view[0] ^= 0xFF;
  map->view[map->size - 1] = 'Z';
  map.reset();

  Bytes expected = content;
  expected[0] ^= 0xFF;
  expected.back() = 'Z';
  EXPECT_EQ(ReadRaw(path), expected);
}

TEST(FilesMap, OpenAgainReleasesTheFirstFile) {
  TempDir dir;
  WriteRaw(dir / L"a.bin", ToBytes("aaaa"));
  WriteRaw(dir / L"b.bin", ToBytes("bb"));
  FMAP map;
  ASSERT_TRUE(map.Open((dir / L"a.bin").c_str()));
  ASSERT_TRUE(map.Open((dir / L"b.bin").c_str()));
  EXPECT_EQ(map.size, 2u);
  EXPECT_EQ(map.path, dir / L"b.bin");
  EXPECT_TRUE(DeleteFileW((dir / L"a.bin").c_str()));
}

TEST(FilesMap, Failures) {
  TempDir dir;
  WriteRaw(dir / L"empty.bin", {});
  WriteRaw(dir / L"locked.bin", ToBytes("x"));
  Locker lock(dir / L"locked.bin");
  struct Case {
    const char* label;
    std::wstring path;
    bool fileOpens;
  } const cases[] = {
      {"missing", dir / L"missing.bin", false},
      {"locked", dir / L"locked.bin", false},
      {"empty file cannot be mapped", dir / L"empty.bin", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FMAP map;
    EXPECT_FALSE(map.Open(c.path.c_str()));
    EXPECT_EQ(map.file != nullptr, c.fileOpens);
    EXPECT_EQ(map.view, nullptr);
    EXPECT_TRUE(map.path.empty());
  }
}

}  // namespace
