// The effect data folders: the paths, the generated-shader folder, and the archive mode's unpack
// with its record of the last successful unpack.
#include "effects/EffectDataFolders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "effects/EffectTestSupport.h"
#include "files/Files.h"
#include "files/Zip.h"
#include "text/Utf8Text.h"

namespace {

class EffectDataFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override { UseProgramFolder(program.Path(), documents); }
  void TearDown() override {
    DataFolderEnvironment() = EffectDataFolderEnvironment();
    EffectDataFolders() = EffectDataFolderPaths();
  }

  void UseArchiveMode() { DataFolderEnvironment().dataShippedUnpacked = false; }

  std::wstring Archive() const { return program.Path() + L"\\generators.7z"; }
  std::wstring Stamp() const { return program.Path() + L"\\generators\\crc.txt"; }

  // Writes the archive with `entries` {name, content}.
  void WriteArchive(const std::vector<std::pair<std::string, std::string>>& entries) const {
    ZipHandle zip = nullptr;
    ZipOpen(zip, Utf8FromWide(Archive()).c_str(), 1);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, content] : entries) {
      ASSERT_EQ(ZipAddEntry(zip, name.c_str(), content.data(), content.size()), S_OK) << name;
    }
    ASSERT_EQ(ZipClose(zip), S_OK);
  }

  void SetArchiveTime(uint64_t ticks) const {
    HANDLE file = CreateFileW(Archive().c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
  }

  std::vector<unsigned char> StampBytes() const {
    std::vector<unsigned char> bytes;
    ReadFileToBuffer(Stamp().c_str(), bytes);
    return bytes;
  }

  bool Exists(const std::wstring& relative) const { return std::filesystem::exists(program.Path() + relative); }

  TempFolder program;
  std::wstring documents = program.Path() + L"\\Docs";
};

TEST_F(EffectDataFoldersTest, ShippedConfigurationSetsEveryPathBelowTheDataRoot) {
  EXPECT_TRUE(EffectDataFolders().generators.empty());
  EXPECT_FALSE(NeedsGeneratorsUnpack());
  SetUpEffectDataFolders();
  const EffectDataFolderPaths& p = EffectDataFolders();
  const std::wstring data = program.Path() + L"\\generators\\data\\";
  const std::pair<const std::wstring*, const wchar_t*> cases[] = {
      {&p.generators, L"generators"}, {&p.lut, L"lut"},         {&p.sound, L"sound"},
      {&p.midiTexture, L"miditexture"}, {&p.effects, L"effects"}, {&p.loops, L"loops"},
      {&p.faust, L"faust"},           {&p.styles, L"styles"},   {&p.animations, L"lotties"},
      {&p.fixtures, L"fixtures"},     {&p.spatial, L"sofa"},    {&p.pictures, L"svg"},
      {&p.three, L"three"},           {&p.visualiser, L"milks"}, {&p.text, L"text"},
  };
  for (const auto& [path, tail] : cases) EXPECT_EQ(*path, data + tail);
  EXPECT_EQ(p.generatedShaders, documents + L"\\Orbelle Shaders\\Generators");
  EXPECT_TRUE(std::filesystem::is_directory(p.generatedShaders));
  EXPECT_FALSE(Exists(L"\\generators\\crc.txt"));

  const EffectDataFolderPaths first = p;
  SetUpEffectDataFolders();
  EXPECT_EQ(EffectDataFolders().faust, first.faust);
  EXPECT_EQ(EffectDataFolders().generatedShaders, first.generatedShaders);
}

TEST_F(EffectDataFoldersTest, WithoutDocumentsTheProgramFolderHoldsTheGeneratedShaders) {
  UseProgramFolder(program.Path(), L"");
  SetUpEffectDataFolders();
  EXPECT_EQ(EffectDataFolders().generatedShaders, program.Path() + L"\\Orbelle Shaders\\Generators");
  EXPECT_TRUE(std::filesystem::is_directory(EffectDataFolders().generatedShaders));
}

TEST_F(EffectDataFoldersTest, AFolderThatCannotBeMadeLeavesTheGeneratedShaderPath) {
  // A file where the folder should be.
  program.Write(L"Docs", "not a folder");
  EffectDataFolders().generatedShaders = L"earlier";
  SetUpEffectDataFolders();
  EXPECT_EQ(EffectDataFolders().generatedShaders, L"earlier");
  EXPECT_FALSE(EffectDataFolders().faust.empty());
}

TEST_F(EffectDataFoldersTest, UnpackingIsOffUnlessEveryConditionHolds) {
  UseArchiveMode();
  WriteArchive({{"data/a.txt", "a"}});
  EXPECT_TRUE(NeedsGeneratorsUnpack());
  const std::pair<const char*, bool EffectDataFolderEnvironment::*> flags[] = {
      {"program folder not writable", &EffectDataFolderEnvironment::programFolderNotWritable},
      {"store edition", &EffectDataFolderEnvironment::storeEdition},
      {"update service", &EffectDataFolderEnvironment::updateManaged},
      {"data shipped unpacked", &EffectDataFolderEnvironment::dataShippedUnpacked},
  };
  for (const auto& [label, flag] : flags) {
    SCOPED_TRACE(label);
    UseProgramFolder(program.Path(), documents);
    UseArchiveMode();
    DataFolderEnvironment().*flag = true;
    EXPECT_FALSE(NeedsGeneratorsUnpack());
    SetUpEffectDataFolders();
    EXPECT_FALSE(Exists(L"\\generators\\data\\a.txt"));
  }
}

TEST_F(EffectDataFoldersTest, ArchiveIsUnpackedOnceAndAgainWhenItChanges) {
  UseArchiveMode();
  WriteArchive({{"data/generators/wave.hlsl", "shader"}, {"data/faust/", ""}, {"top.txt", "top"}});
  SetArchiveTime(0x01D0000000000000ull);
  ASSERT_TRUE(NeedsGeneratorsUnpack());
  SetUpEffectDataFolders();
  EXPECT_TRUE(Exists(L"\\generators\\data\\generators\\wave.hlsl"));
  EXPECT_TRUE(Exists(L"\\generators\\top.txt"));
  EXPECT_TRUE(std::filesystem::is_directory(program.Path() + L"\\generators\\data\\faust"));
  const auto stamp = StampBytes();
  ASSERT_EQ(stamp.size(), 8u);
  const uint64_t expected = 0x01D0000000000000ull;
  EXPECT_EQ(std::memcmp(stamp.data(), &expected, 8), 0);
  EXPECT_FALSE(NeedsGeneratorsUnpack());

  // A file removed after the unpack stays removed: nothing is unpacked again.
  std::filesystem::remove(program.Path() + L"\\generators\\top.txt");
  SetUpEffectDataFolders();
  EXPECT_FALSE(Exists(L"\\generators\\top.txt"));

  // Touching the archive makes the next set-up unpack and record the new time.
  SetArchiveTime(0x01D0000000000001ull);
  EXPECT_TRUE(NeedsGeneratorsUnpack());
  SetUpEffectDataFolders();
  EXPECT_TRUE(Exists(L"\\generators\\top.txt"));
  EXPECT_FALSE(NeedsGeneratorsUnpack());
}

TEST_F(EffectDataFoldersTest, AStampOfAnotherSizeOrAMissingArchiveMeansUnpack) {
  UseArchiveMode();
  WriteArchive({{"a.txt", "a"}});
  SetUpEffectDataFolders();
  ASSERT_FALSE(NeedsGeneratorsUnpack());
  const auto stamp = StampBytes();
  for (size_t size : {7u, 9u, 0u}) {
    SCOPED_TRACE(size);
    std::vector<unsigned char> bytes = stamp;
    bytes.resize(size);
    WriteBufferToFile(Stamp().c_str(), bytes, true);
    EXPECT_TRUE(NeedsGeneratorsUnpack());
  }
  WriteBufferToFile(Stamp().c_str(), stamp, true);
  EXPECT_FALSE(NeedsGeneratorsUnpack());
  std::filesystem::remove(Archive());
  EXPECT_TRUE(NeedsGeneratorsUnpack());
  std::filesystem::remove(Stamp());
  EXPECT_TRUE(NeedsGeneratorsUnpack());
}

TEST_F(EffectDataFoldersTest, AFailedUnpackIsTriedAgainOnTheNextStart) {
  UseArchiveMode();
  // Not an archive: nothing can be unpacked, so nothing is recorded as done.
  program.Write(L"generators.7z", "this is not a zip archive");
  SetUpEffectDataFolders();
  EXPECT_FALSE(Exists(L"\\generators\\crc.txt"));
  EXPECT_TRUE(NeedsGeneratorsUnpack());
  EXPECT_FALSE(EffectDataFolders().generators.empty());

  // An entry that cannot be written (a folder stands where its file should go).
  WriteArchive({{"data/blocked", "x"}, {"data/ok.txt", "ok"}});
  std::filesystem::create_directories(program.Path() + L"\\generators\\data\\blocked");
  SetUpEffectDataFolders();
  EXPECT_TRUE(Exists(L"\\generators\\data\\ok.txt"));
  EXPECT_FALSE(Exists(L"\\generators\\crc.txt"));
  EXPECT_TRUE(NeedsGeneratorsUnpack());

  // The next start, with the obstacle gone, unpacks and records it.
  std::filesystem::remove(program.Path() + L"\\generators\\data\\blocked");
  SetUpEffectDataFolders();
  EXPECT_TRUE(Exists(L"\\generators\\data\\blocked"));
  EXPECT_TRUE(Exists(L"\\generators\\crc.txt"));
  EXPECT_FALSE(NeedsGeneratorsUnpack());
}

TEST_F(EffectDataFoldersTest, EntriesNeverLeaveTheDataRoot) {
  UseArchiveMode();
  WriteArchive({{"../escaped.txt", "x"},
                {"data/../../escaped2.txt", "x"},
                {"/absolute.txt", "x"},
                {"C:/drive.txt", "x"},
                {"C:drive2.txt", "x"},
                {"data/file.txt:stream", "x"},
                {"data//double.txt", "x"},
                {"./dot.txt", "x"},
                {"data/inside.txt", "in"}});
  SetUpEffectDataFolders();
  EXPECT_TRUE(Exists(L"\\generators\\data\\inside.txt"));
  EXPECT_FALSE(Exists(L"\\escaped.txt"));
  EXPECT_FALSE(Exists(L"\\escaped2.txt"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(program.Path()).parent_path() / L"escaped.txt"));
  EXPECT_FALSE(Exists(L"\\generators\\absolute.txt"));
  EXPECT_FALSE(Exists(L"\\generators\\data\\double.txt"));
  EXPECT_FALSE(Exists(L"\\generators\\dot.txt"));
  // Skipped names are not failures: the unpack is recorded.
  EXPECT_FALSE(NeedsGeneratorsUnpack());
}

}  // namespace
