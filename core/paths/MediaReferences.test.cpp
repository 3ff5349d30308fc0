// The search for a moved media file: found in the project folder's media sub-folder of its kind (or
// the folder itself with the sub-folders off), never changed when it exists, and never leaving the
// project folder whatever the stored name holds.
#include "paths/MediaReferences.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class MediaReferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    root_ = fs::temp_directory_path() / ("orbelle-mediarefs-" + test);
    fs::create_directories(root_ / "project" / "video");
    fs::create_directories(root_ / "outside");
    std::ofstream(root_ / "project" / "video" / "clip.mp4").put('x');
    std::ofstream(root_ / "project" / "still.png").put('x');
    std::ofstream(root_ / "outside" / "clip.mp4").put('x');
    saved_ = UseMediaSubfolders;
  }
  void TearDown() override {
    UseMediaSubfolders = saved_;
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::wstring Project() const { return (root_ / "project").wstring(); }
  std::wstring Outside() const { return (root_ / "outside").wstring(); }

  fs::path root_;
  bool saved_ = true;
};

}  // namespace

TEST_F(MediaReferencesTest, FindsMovedFilesOnlyInsideTheProjectFolder) {
  struct Case {
    const char* label;
    bool subfolders;
    std::wstring path;
    std::wstring expected;
  };
  const std::wstring outsideClip = Outside() + L"\\clip.mp4";
  const Case cases[] = {
      {"existing path unchanged", true, outsideClip, outsideClip},
      {"moved video in its sub-folder", true, L"C:\\gone\\clip.mp4",
       Project() + L"\\video\\clip.mp4"},
      {"sub-folders off: the folder itself", false, L"C:\\gone\\still.png",
       Project() + L"\\still.png"},
      {"not found anywhere", true, L"C:\\gone\\none.mp4", L"C:\\gone\\none.mp4"},
      {"forward slashes are separators", true, L"x/../../outside/clip.mp4",
       Project() + L"\\video\\clip.mp4"},
      {"a name of dots is not searched", false, L"C:\\gone\\sub\\..", L"C:\\gone\\sub\\.."},
      {"an empty name is not searched", false, L"C:\\gone\\", L"C:\\gone\\"},
  };
  for (const auto& c : cases) {
    UseMediaSubfolders = c.subfolders;
    std::wstring path = c.path;
    ResolveMediaPath(path, Project());
    EXPECT_EQ(path, c.expected) << c.label;
  }
}

TEST_F(MediaReferencesTest, MissingMediaIsListedInOrderAndHoldsNoPart) {
  MissingMediaList().clear();
  AddMissingMedia({{}, L"a.mp4"});
  AddMissingMedia({{}, L"b.png"});
  ASSERT_EQ(MissingMediaList().size(), 2u);
  EXPECT_EQ(MissingMediaList()[0].path, L"a.mp4");
  EXPECT_EQ(MissingMediaList()[1].path, L"b.png");
  MissingMediaList().clear();
}
