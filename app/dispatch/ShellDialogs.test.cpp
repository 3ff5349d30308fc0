#include "dispatch/ShellDialogs.h"

#include "dispatch/DialogTestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

TEST(IsRawCameraImage, RecognisesTheCameraExtensionsInAnyCase) {
  struct Case {
    const wchar_t* path;
    bool raw;
  };
  const Case cases[] = {
      {L"C:\\Photos\\a.nef", true},   {L"a.NRW", true},       {L"a.Crw", true},
      {L"photo.CR2", true},           {L"x.cr3", true},       {L".nef", true},
      {L"C:\\a.cr2\\b", false},       {L"a.jpe", false},      {L"a.cr", false},
      {L"a.nefx", false},             {L"nef", false},        {L"a.cr2.jpg", false},
      {L"", false},                   {nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.path ? c.path : L"(null)"));
    EXPECT_EQ(IsRawCameraImage(c.path), c.raw);
  }
}

class ModernOpenDialog : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("orbelle-modern-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(folder_);
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
      std::ofstream(folder_ / name) << "x";
    }
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
};

constexpr wchar_t kFilter[] = L"Audio\0*.wav\0All files\0*.*\0";

TEST_F(ModernOpenDialog, CancelIsHandledWithNoPaths) {
  DialogTestDriver driver(DialogTestDriver::Cancel);
  const auto result = ShowFileOpenDialogModern(nullptr, kFilter, 1, nullptr, folder_.c_str(),
                                               L"Pick", true, true);
  EXPECT_TRUE(driver.Acted());
  EXPECT_TRUE(result.handled);
  EXPECT_TRUE(result.paths.empty());
}

TEST_F(ModernOpenDialog, OkReturnsTheChosenPaths) {
  struct Case {
    const char* label;
    bool multi;
    const wchar_t* typed;
    std::vector<std::wstring> names;
  };
  const Case cases[] = {
      {"one file", false, L"b.wav", {L"b.wav"}},
      {"three files", true, L"\"a.wav\" \"c.wav\" \"b.wav\"", {L"a.wav", L"c.wav", L"b.wav"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::wstring typed = c.typed;
    DialogTestDriver driver([typed](HWND dialog) {
      if (DialogTestDriver::SetFileName(dialog, typed)) {
        DialogTestDriver::Ok(dialog);
      } else {
        DialogTestDriver::Cancel(dialog);
      }
    });
    const auto result = ShowFileOpenDialogModern(nullptr, kFilter, 2, nullptr, folder_.c_str(),
                                                 nullptr, c.multi, true);
    EXPECT_TRUE(driver.Acted());
    EXPECT_TRUE(result.handled);
    std::vector<std::wstring> expected;
    for (const auto& name : c.names) {
      expected.push_back((folder_ / name).wstring());
    }
    auto got = result.paths;
    if (c.multi) {  // the shell may list the chosen items in its own order
      std::sort(got.begin(), got.end());
      std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(got, expected);
  }
}

}  // namespace
