#include "paths/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

struct TextCase {
  const wchar_t* path;
  const wchar_t* expected;
};

std::string Label(const wchar_t* path) {
  return path ? std::filesystem::path(path).string() : std::string("(null)");
}

void ExpectAll(std::wstring (*function)(const wchar_t*), std::initializer_list<TextCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(Label(c.path));
    EXPECT_EQ(function(c.path), c.expected);
  }
}

TEST(PathNames, GetFileExtension) {
  ExpectAll(GetFileExtension, {
                                  {L"C:\\Music\\Song.MP3", L"mp3"},
                                  {L"C:\\Music\\Song", L""},
                                  {nullptr, L""},
                                  {L"", L""},
                                  {L"a.tar.GZ", L"gz"},
                                  {L"name.", L""},
                                  {L".wav", L"wav"},
                                  {L"C:\\a.b\\file", L"b\\file"},
                              });
}

TEST(PathNames, RemoveExtension) {
  ExpectAll(RemoveExtension, {
                                 {L"C:\\A\\B.Wav", L"C:\\A\\B"},
                                 {L"C:\\A\\B", L"C:\\A\\B"},
                                 {L"a.tar.gz", L"a.tar"},
                                 {L"C:\\a.b\\File", L"C:\\a"},
                                 {nullptr, L""},
                             });
}

TEST(PathNames, RemoveExtensionLower) {
  ExpectAll(RemoveExtensionLower, {
                                      {L"C:\\A\\B.Wav", L"c:\\a\\b"},
                                      {L"C:\\A\\B", L"c:\\a\\b"},
                                      {nullptr, L""},
                                  });
}

TEST(PathNames, GetFileNamePart) {
  ExpectAll(GetFileNamePart, {
                                 {L"C:\\Music\\Song.mp3", L"Song.mp3"},
                                 {L"Song.mp3", L"Song.mp3"},
                                 {L"C:\\Music\\", L""},
                                 {L"C:/Music/Song.mp3", L"C:/Music/Song.mp3"},
                                 {nullptr, L""},
                             });
}

TEST(PathNames, GetDirectoryPart) {
  ExpectAll(GetDirectoryPart, {
                                  {L"C:\\x.wav", L"C:"},
                                  {L"C:\\Music\\Song.mp3", L"C:\\Music"},
                                  {L"C:\\Music\\Sub\\Song.mp3", L"C:\\Music\\Sub"},
                                  {L"Song.mp3", L""},
                                  {nullptr, L""},
                              });
}

TEST(PathNames, LongPathsAreHandledWhole) {
  const std::wstring folder = L"C:\\" + std::wstring(1500, L'd');
  const std::wstring path = folder + L"\\Take.WAV";
  EXPECT_EQ(GetFileExtension(path.c_str()), L"wav");
  EXPECT_EQ(GetFileNamePart(path.c_str()), L"Take.WAV");
  EXPECT_EQ(RemoveExtension(path.c_str()), folder + L"\\Take");
  EXPECT_EQ(GetDirectoryPart(path.c_str()), folder);
}

TEST(PathFiles, ExistenceAndSize) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("orbelle-size-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  const auto five = folder / "five.bin";
  const auto empty = folder / "empty.bin";
  std::ofstream(five, std::ios::binary) << "12345";
  std::ofstream(empty, std::ios::binary).close();
  const auto missing = folder / "missing.bin";

  struct Case {
    const char* label;
    const wchar_t* path;
    bool exists;
    int64_t size;
  };
  const Case cases[] = {
      {"file of five bytes", five.c_str(), true, 5},
      {"empty file", empty.c_str(), true, 0},
      {"folder", folder.c_str(), true, -1},
      {"missing file", missing.c_str(), false, -1},
      {"null", nullptr, false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(FileExists(c.path), c.exists);
    EXPECT_EQ(GetFileSizeByName(c.path), c.size);
  }
  // A file that another handle holds open for writing can still be sized.
  HANDLE writer = CreateFileW(five.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSizeByName(five.c_str()), 5);
  CloseHandle(writer);
  std::filesystem::remove_all(folder);
}

TEST(MediaTime, SamplesAndHundredNanoseconds) {
  EXPECT_EQ(SamplesToHns(48000, 48000), 10'000'000u);
  EXPECT_EQ(SamplesToHns(1, 48000), 208u);  // 208.33 rounded down
  EXPECT_EQ(SamplesToHns(12345, 0), 0u);
  EXPECT_EQ(SamplesToHns(44100ull * 3600, 44100), 36'000'000'000u);
  EXPECT_EQ(HnsToSamples(10'000'000, 44100), 44100u);
  EXPECT_EQ(HnsToSamples(1, 48000), 0u);
  EXPECT_EQ(HnsToSamples(12345, 0), 0u);
  EXPECT_EQ(HnsToSamples(SamplesToHns(48000ull * 86400, 48000), 48000), 48000ull * 86400);
}

TEST(PickContrastingTextColor, BlackOnLightWhiteOnDarkWithTheGivenAlpha) {
  struct Case {
    const char* label;
    D2D_COLOR_F background;
    float expected;
  };
  const Case cases[] = {
      {"yellow", {1, 1, 0, 1}, 0.0f},
      {"blue", {0, 0, 1, 1}, 1.0f},
      {"white", {1, 1, 1, 0}, 0.0f},
      {"black", {0, 0, 0, 1}, 1.0f},
      {"green", {0, 1, 0, 1}, 0.0f},    // 0.587
      {"red", {1, 0, 0, 1}, 1.0f},      // 0.299
      {"light grey", {0.6f, 0.6f, 0.6f, 1}, 0.0f},
      {"dark grey", {0.4f, 0.4f, 0.4f, 1}, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const D2D_COLOR_F text = PickContrastingTextColor(c.background, 0.25f);
    EXPECT_EQ(text.r, c.expected);
    EXPECT_EQ(text.g, c.expected);
    EXPECT_EQ(text.b, c.expected);
    EXPECT_EQ(text.a, 0.25f);
  }
}

TEST(PickForScreenSize, FollowsThePrimaryScreen) {
  const bool smallScreen =
      GetSystemMetrics(SM_CXSCREEN) < 1920 || GetSystemMetrics(SM_CYSCREEN) < 1080;
  EXPECT_EQ(PickForScreenSize(1.0, 2.0), smallScreen ? 1.0 : 2.0);
}

}  // namespace
