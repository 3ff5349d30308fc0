// The open procedure as its callers see it, without windows: the window procedure's path-only
// request stands in for the main window, message boxes are answered by a script, and example
// packages come from a stand-in downloader instead of the network.
#include "projectfiles/ProjectFiles.h"

#include <gtest/gtest.h>

#include <regex>

#include "localization/LocalizedStrings.h"
#include "projectfiles/OpenProjectTestHooks.h"
#include "projectfiles/OpenTestSupport.h"
#include "projectfiles/ProjectWindow.h"
#include "ui/AppMessageBox.h"

namespace {

using namespace open_test;

class OpenProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeTestRoot();
    optionsFile_ = root_ + L"\\options.xml";
    options_ = InstallOptions(optionsFile_);
    projects_ = root_ + L"\\projects";
    options_->GetRootElement()->GetOrAddVariable("prjf")->SetWideString(projects_);
    UseMediaSubfolders = true;
    OpenPathOnlyRequest() = {true, L""};
  }
  void TearDown() override {
    OpenPathOnlyRequest() = {};
    SetExampleDownloaderForTesting({});
    SetOptionsDocument(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // A project folder below the test root holding "project.ob2" named `name` and the given
  // sub-folders; returns the project file.
  std::wstring MakeProject(const std::wstring& folder, const std::string& name,
                           const std::vector<std::wstring>& subfolders = {}) {
    const std::wstring file = root_ + L"\\" + folder + L"\\project.ob2";
    WriteText(file, ProjectDocument(name));
    for (const auto& sub : subfolders) {
      std::filesystem::create_directories(root_ + L"\\" + folder + L"\\" + sub);
    }
    return file;
  }

  std::vector<std::wstring> SavedRecentFiles() {
    auto saved = XML3::XML::XMLFromFile(optionsFile_.c_str());
    std::vector<std::wstring> files;
    if (auto recent = saved.GetRootElement()->FindElement("recent")) {
      for (const auto& p : recent->GetChildren()) {
        files.push_back(WideFromUtf8(p->GetOrAddVariable("f")->GetValue()));
      }
    }
    return files;
  }

  std::wstring root_, optionsFile_, projects_;
  std::shared_ptr<XML3::XML> options_;
};

TEST_F(OpenProjectTest, RefusesWhatIsNoProjectFileAndExplainsOnlyRecoveryCopies) {
  const std::wstring recoveryText = GetLocalizedString(4460);
  MakeProject(L"plain", "Plain");
  WriteText(root_ + L"\\plain\\recovery3.ob2", ProjectDocument("Plain"));
  WriteText(root_ + L"\\plain\\Recovery4.ob2", ProjectDocument("Plain"));
  MakeProject(L"recovery", "Kept");
  WriteText(root_ + L"\\media\\song.wav", "RIFF");
  WriteText(root_ + L"\\media\\clip.mp4", "mp4");
  WriteText(root_ + L"\\media\\picture.png", "png");
  WriteText(root_ + L"\\disk.vhd", "image");
  struct Case {
    const char* label;
    std::wstring path;
    bool opens;
    bool explains;
  };
  const Case cases[] = {
      {"a numbered recovery copy", root_ + L"\\plain\\recovery3.ob2", false, true},
      {"a project file in a folder named recovery", root_ + L"\\recovery\\project.ob2", false,
       true},
      {"recovery in other letter case is no recovery copy", root_ + L"\\plain\\Recovery4.ob2",
       true, false},
      {"an audio file", root_ + L"\\media\\song.wav", false, false},
      {"a video file", root_ + L"\\media\\clip.mp4", false, false},
      {"a picture", root_ + L"\\media\\picture.png", false, false},
      {"a missing file", root_ + L"\\nothing\\project.ob2", false, false},
      {"a folder", root_ + L"\\plain", false, false},
      {"a disk image that cannot be mounted", root_ + L"\\disk.vhd", false, false},
      {"a project file", root_ + L"\\plain\\project.ob2", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    AppMessageBoxScript boxes;
    OpenPathOnlyRequest().path.clear();
    EXPECT_EQ(OpenProject(c.path), c.opens);
    EXPECT_EQ(OpenPathOnlyRequest().path, c.opens ? c.path : L"");
    const auto messages = boxes.Messages();
    ASSERT_EQ(messages.size(), c.explains ? 1u : 0u);
    if (c.explains) {
      EXPECT_EQ(messages[0].text, recoveryText);
      EXPECT_TRUE(messages[0].flags & MB_SYSTEMMODAL);
    }
  }
}

TEST_F(OpenProjectTest, MediaSubfoldersAreSwitchedOffByAProjectWithoutThemAndNeverBackOn) {
  const std::wstring withAudio = MakeProject(L"a", "A", {L"audio"});
  const std::wstring without = MakeProject(L"b", "B");
  const std::wstring fileNamedVideo = MakeProject(L"c", "C");
  WriteText(root_ + L"\\c\\video", "a file, not a folder");
  struct Step {
    const char* label;
    std::wstring project;
    bool startsOn;
    bool endsOn;
  };
  const Step steps[] = {
      {"a project with an audio folder", withAudio, true, true},
      {"a file named video is no media folder", fileNamedVideo, true, false},
      {"the first project again", withAudio, false, false},
      {"a project without media folders", without, false, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.label);
    UseMediaSubfolders = step.startsOn;
    ASSERT_TRUE(OpenProject(step.project));
    EXPECT_EQ(UseMediaSubfolders, step.endsOn);
  }
}

TEST_F(OpenProjectTest, RecentProjectsKeepTenAndIgnoreAListedPathInOtherCase) {
  auto& recent = RecentProjects();
  recent.clear();
  std::vector<std::wstring> files;
  for (int i = 1; i <= 11; ++i) {
    files.push_back(MakeProject(L"p" + std::to_wstring(i), "Project " + std::to_string(i)));
    AddRecentProject(files.back());
  }
  ASSERT_EQ(recent.size(), 10u);
  EXPECT_EQ(recent.front().first, files[1]);
  EXPECT_EQ(recent.back(), std::make_pair(files[10], std::wstring(L"Project 11")));
  EXPECT_EQ(SavedRecentFiles(), std::vector<std::wstring>(files.begin() + 1, files.end()));

  // A path listed already, in other letter case: the full list still loses its oldest entry in
  // memory, but nothing is added and nothing is saved.
  DeleteFileW(optionsFile_.c_str());
  std::wstring upper = files[5];
  CharUpperW(upper.data());
  AddRecentProject(upper);
  EXPECT_EQ(recent.size(), 9u);
  EXPECT_EQ(recent.front().first, files[2]);
  EXPECT_FALSE(Exists(optionsFile_));

  // Fill the list again; the oldest entry, added once more, moves to the end and is saved.
  files.push_back(MakeProject(L"p12", "Project 12"));
  AddRecentProject(files.back());
  ASSERT_EQ(recent.size(), 10u);
  ASSERT_EQ(recent.front().first, files[2]);
  AddRecentProject(files[2]);
  ASSERT_EQ(recent.size(), 10u);
  EXPECT_EQ(recent.front().first, files[3]);
  EXPECT_EQ(recent.back().first, files[2]);
  EXPECT_EQ(SavedRecentFiles().back(), files[2]);
}

TEST_F(OpenProjectTest, RecentProjectsNameTheProjectAndSkipFilesWithoutXml) {
  auto& recent = RecentProjects();
  recent.clear();
  const std::wstring unnamed = root_ + L"\\unnamed.ob2";
  WriteText(unnamed, "<e v=\"6145\"/>");
  const std::wstring binary = root_ + L"\\binary.ob2";
  WriteText(binary, std::string("\x01\x02 no element here < 3", 22));
  AddRecentProject(unnamed);
  AddRecentProject(binary);
  AddRecentProject(root_ + L"\\missing.ob2");
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0], std::make_pair(unnamed, std::wstring(GetLocalizedString(3473))));
}

TEST_F(OpenProjectTest, TheFirstAdditionKeepsTheRecentProjectsSavedBefore) {
  auto recentElement = options_->GetRootElement()->FindElement("recent", true);
  for (int i = 1; i <= 3; ++i) {
    auto* p = recentElement->AddElement("p");
    p->GetOrAddVariable("n")->SetValue(("Old " + std::to_string(i)).c_str());
    p->GetOrAddVariable("f")->SetWideString(root_ + L"\\old" + std::to_wstring(i) +
                                            L"\\project.ob2");
  }
  const std::wstring added = MakeProject(L"new", "New");
  AddRecentProject(added);
  const auto saved = SavedRecentFiles();
  ASSERT_EQ(saved.size(), 4u);
  EXPECT_EQ(saved.front(), root_ + L"\\old1\\project.ob2");
  EXPECT_EQ(saved.back(), added);
  EXPECT_EQ(RecentProjects()[1].second, L"Old 2");
}

TEST_F(OpenProjectTest, PackageEntriesNeverLeaveTheTargetFolder) {
  const std::wstring package = root_ + L"\\package.zip";
  WriteZip(package, {
                        {"project.ob2", ProjectDocument("Packed")},
                        {"audio/take.obr", "samples"},
                        {"sub/dir/", ""},
                        {"sub/dir/deep.txt", "deep"},
                        {"../up.txt", "x"},
                        {"..\\back.txt", "x"},
                        {"sub/../../climb.txt", "x"},
                        {"/rooted.txt", "x"},
                        {"\\rooted2.txt", "x"},
                        {"C:/drive.txt", "x"},
                        {"C:drive2.txt", "x"},
                        {"stream.txt:hidden", "x"},
                        {"sub/ .. /dots.txt", "x"},
                        {"sub//empty.txt", "x"},
                    });
  const std::wstring target = root_ + L"\\unpacked\\inner";
  EXPECT_TRUE(OpenProjectPackage(nullptr, package, target, true));
  EXPECT_EQ(FilesBelow(target), (std::vector<std::wstring>{L"audio\\take.obr", L"project.ob2",
                                                          L"sub\\dir\\deep.txt"}));
  EXPECT_EQ(ReadText(target + L"\\sub\\dir\\deep.txt"), "deep");
  // Nothing else appeared anywhere below the test root.
  auto all = FilesBelow(root_);
  std::erase(all, L"options.xml");
  EXPECT_EQ(all, (std::vector<std::wstring>{L"package.zip", L"unpacked\\inner\\audio\\take.obr",
                                           L"unpacked\\inner\\project.ob2",
                                           L"unpacked\\inner\\sub\\dir\\deep.txt"}));
  EXPECT_EQ(OpenPathOnlyRequest().path, L"") << "doNotOpen leaves the project closed";
}

TEST_F(OpenProjectTest, PackagesUnpackedInTheSameMinuteGetFoldersOfTheirOwn) {
  const std::vector<std::string> names = {"First", "Second", "Third"};
  std::vector<std::wstring> opened;
  for (const auto& name : names) {
    const std::wstring package = root_ + L"\\" + WideFromUtf8(name) + L".zip";
    WriteZip(package, {{"project.ob2", ProjectDocument(name)}});
    OpenPathOnlyRequest().path.clear();
    ASSERT_TRUE(OpenProjectPackage(nullptr, package, L"", false));
    opened.push_back(OpenPathOnlyRequest().path);
  }
  const std::wregex dated(LR"(\d{4}-\d\d-\d\d-\d\d-\d\d(-\d+)?)");
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const std::filesystem::path file(opened[i]);
    EXPECT_EQ(file.filename().wstring(), L"project.ob2");
    EXPECT_EQ(file.parent_path().parent_path().wstring(), projects_);
    EXPECT_TRUE(std::regex_match(file.parent_path().filename().wstring(), dated));
    EXPECT_EQ(ReadText(opened[i]), ProjectDocument(names[i]));
  }
  EXPECT_EQ(RecentProjects().back().first, opened.back());
}

TEST_F(OpenProjectTest, PackagesThatHoldNoProjectAreRefused) {
  const std::wstring noProject = root_ + L"\\noproject.zip";
  WriteZip(noProject, {{"readme.txt", "no project here"}});
  const std::wstring notZip = root_ + L"\\notzip.zip";
  WriteText(notZip, "this is not a zip archive");
  const std::wstring hostileOnly = root_ + L"\\hostile.zip";
  WriteZip(hostileOnly, {{"../project.ob2", ProjectDocument("Escaped")}});
  struct Case {
    const char* label;
    std::wstring package;
  };
  const Case cases[] = {
      {"no project.ob2", noProject},
      {"not a zip archive", notZip},
      {"project.ob2 only outside the folder", hostileOnly},
      {"a missing package", root_ + L"\\missing.zip"},
      {"no package (the cloud-drive dialog is not available)", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_FALSE(OpenProjectPackage(nullptr, c.package, root_ + L"\\target", true));
    EXPECT_FALSE(OpenProjectPackage(nullptr, c.package, L"", false));
  }
  EXPECT_FALSE(Exists(root_ + L"\\project.ob2"));
  EXPECT_EQ(OpenPathOnlyRequest().path, L"");
}

TEST_F(OpenProjectTest, AZipHandedInIsUnpackedNotOpenedAsTheDocument) {
  const std::wstring package = root_ + L"\\given.zip";
  WriteZip(package, {{"project.ob2", ProjectDocument("Given")}});
  ASSERT_TRUE(OpenProject(package));
  const std::wstring opened = OpenPathOnlyRequest().path;
  EXPECT_NE(opened, package);
  EXPECT_EQ(std::filesystem::path(opened).parent_path().parent_path().wstring(), projects_);
}

TEST_F(OpenProjectTest, ExampleLinksDownloadOnlyPlainNamesFromTheExamplesAddress) {
  std::string packageBytes;
  {
    const std::wstring package = root_ + L"\\example.zip";
    WriteZip(package, {{"project.ob2", ProjectDocument("Example")}});
    packageBytes = ReadText(package);
  }
  std::vector<std::string> urls;
  bool answerEmpty = false;
  SetExampleDownloaderForTesting([&](const std::string& url) {
    urls.push_back(url);
    return answerEmpty ? std::vector<unsigned char>{}
                       : std::vector<unsigned char>(packageBytes.begin(), packageBytes.end());
  });
  struct Case {
    const char* label;
    std::wstring link;
    const char* examplesUrl;  // null: option not set
    const char* expectedUrl;  // null: nothing is downloaded
    bool emptyDownload;
    bool opens;
  };
  const Case cases[] = {
      {"name with a trailing quote and a space", L"ob2z:My Song 1.0\"", nullptr,
       "https://examples.orbelle.app/examples/My%20Song%201.0.zip", false, true},
      {"address from the option, without its slash", L"ob2z:Demo", "http://127.0.0.1:9/ex",
       "http://127.0.0.1:9/ex/examples/Demo.zip", false, true},
      {"empty download", L"ob2z:Demo", nullptr,
       "https://examples.orbelle.app/examples/Demo.zip", true, false},
      {"parent folder", L"ob2z:../secret", nullptr, nullptr, false, false},
      {"two dots", L"ob2z:a..b", nullptr, nullptr, false, false},
      {"slash", L"ob2z:a/b", nullptr, nullptr, false, false},
      {"backslash", L"ob2z:a\\b", nullptr, nullptr, false, false},
      {"colon", L"ob2z:c:x", nullptr, nullptr, false, false},
      {"query", L"ob2z:x?y=1", nullptr, nullptr, false, false},
      {"percent escape", L"ob2z:%2e%2e", nullptr, nullptr, false, false},
      {"not ASCII", L"ob2z:Caf\u00e9", nullptr, nullptr, false, false},
      {"no name", L"ob2z:", nullptr, nullptr, false, false},
      {"only a quote", L"ob2z:\"", nullptr, nullptr, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    urls.clear();
    answerEmpty = c.emptyDownload;
    if (c.examplesUrl) {
      options_->GetRootElement()->GetOrAddVariable("examplesurl")->SetValue(c.examplesUrl);
    } else if (auto variable = options_->GetRootElement()->GetVariable("examplesurl")) {
      variable->SetValue("");
    }
    OpenPathOnlyRequest().path.clear();
    EXPECT_EQ(OpenProject(c.link), c.opens);
    EXPECT_EQ(urls, c.expectedUrl ? std::vector<std::string>{c.expectedUrl}
                                  : std::vector<std::string>{});
    if (c.opens) {
      const std::filesystem::path opened(OpenPathOnlyRequest().path);
      EXPECT_EQ(opened.parent_path().parent_path().wstring(), projects_);
      EXPECT_EQ(ReadText(opened.wstring()), ProjectDocument("Example"));
    }
  }
}

}  // namespace
