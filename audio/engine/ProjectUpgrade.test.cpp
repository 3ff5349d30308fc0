#include "engine/ProjectUpgrade.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/AppState.h"

namespace {

constexpr int32_t kBuild = 6145;

XML3::XML Parse(const std::string& text) { return XML3::XML::XMLFromText(text.c_str(), text.size()); }

std::string Attribute(XML3::XMLElement* element, const char* name) {
  if (!element) {
    return "<no element>";
  }
  const auto variable = element->GetVariable(name);
  return variable ? variable->GetValue() : "<missing>";
}

XML3::XMLElement* Scene(XML3::XML& document) {
  const auto scenes = document.GetRootElement()->FindElement("scenes", false);
  return scenes && scenes->GetChildrenNum() ? scenes->GetChildren()[0].get() : nullptr;
}

// Sets the process-wide build number for the test and puts the previous one back.
struct BuildNumberScope {
  explicit BuildNumberScope(int32_t build) : previous(BuildNumber.exchange(build)) {}
  ~BuildNumberScope() { BuildNumber.store(previous); }
  int32_t previous;
};

// A folder of its own under the system temporary folder, made the current folder while it
// lives (so that short relative folder paths can be tried), removed with what it holds.
struct TempFolder {
  TempFolder() {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    GetCurrentDirectoryW(MAX_PATH, previous);
    path = std::wstring(base) + L"orbelle-upgrade-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(path.c_str(), nullptr);
    SetCurrentDirectoryW(path.c_str());
  }
  ~TempFolder() {
    SetCurrentDirectoryW(previous);
    for (const wchar_t* sub : {L"\\abc", L"\\abcd"}) {
      DeleteFileW((path + sub + L"\\peaks.peaks").c_str());
      RemoveDirectoryW((path + sub).c_str());
    }
    DeleteFileW((path + L"\\peaks.peaks").c_str());
    RemoveDirectoryW(path.c_str());
  }
  // Makes `folder` (relative to the temporary folder, or empty for itself) with a peaks file.
  std::wstring MakePeaks(const std::wstring& folder) const {
    const std::wstring where = folder.empty() ? path : path + L"\\" + folder;
    CreateDirectoryW(where.c_str(), nullptr);
    CloseHandle(CreateFileW((where + L"\\peaks.peaks").c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, 0, nullptr));
    return where + L"\\peaks.peaks";
  }
  std::wstring path;
  wchar_t previous[MAX_PATH] = {};
};

bool Exists(const std::wstring& file) { return GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(UpgradeProjectDocument, OlderDocumentsAreBroughtIntoTheCurrentLayout) {
  struct Case {
    const char* label;
    int32_t build;
    int32_t version;
    std::string expectedVersion;
    bool bayMoved;
    bool heightMoved;
  };
  const Case cases[] = {
      {"single bay layout", kBuild, 600, "6145", true, true},
      {"last build with single bays", kBuild, 702, "6145", true, true},
      {"bays list, track heights on the track", kBuild, 703, "6145", false, true},
      {"track height of 120.5 at build 1000", kBuild, 1000, "6145", false, true},
      {"heights on the timeline", kBuild, 1095, "6145", false, false},
      {"same build", kBuild, kBuild, "6145", false, false},
      {"newer build keeps its stamp", kBuild, 7000, "7000", false, false},
      {"build number not known: never upgraded", 0, 600, "600", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    BuildNumberScope build(c.build);
    XML3::XML document = Parse(
        "<e v=\"" + std::to_string(c.version) +
        "\"><scenes><ae><tracks><e fh=\"120.5\"/><e fh=\"0\"/></tracks><bay n=\"new\"/>"
        "<bays><b n=\"1\"/><b n=\"2\"/></bays><x/></ae></scenes></e>");
    UpgradeProjectDocument(nullptr, document, L"");

    EXPECT_EQ(Attribute(document.GetRootElement(), "v"), c.expectedVersion);
    XML3::XMLElement* scene = Scene(document);
    ASSERT_NE(scene, nullptr);
    const auto bays = scene->FindElement("bays", false)->GetChildren();
    EXPECT_EQ(scene->FindElement("bay", false) == nullptr, c.bayMoved);
    ASSERT_EQ(bays.size(), c.bayMoved ? 3u : 2u);
    if (c.bayMoved) {
      EXPECT_EQ(bays[2]->GetElementName(), "bay");
      EXPECT_EQ(Attribute(bays[2].get(), "n"), "new");
      EXPECT_EQ(scene->GetChildren().back()->GetElementName(), "x") << "later children move up";
    }
    const auto tracks = scene->FindElement("tracks", false)->GetChildren();
    const auto timelines = tracks[0]->FindElement("timelines", false);
    EXPECT_EQ(timelines != nullptr, c.heightMoved);
    if (timelines) {
      EXPECT_EQ(Attribute(timelines->FindElement("timeline", false).get(), "th"), "120.500000");
    }
    EXPECT_EQ(tracks[1]->FindElement("timelines", false), nullptr) << "an fh of 0 is left alone";
  }
}

TEST(UpgradeProjectDocument, OldPeaksFileOfTheProjectFolderIsDeleted) {
  struct Case {
    const char* label;
    int32_t version;
    std::wstring folder;  // relative to the temporary folder; empty = the temporary folder
    std::wstring projectFile;  // as handed to the upgrade; "*" = the folder's project file
    bool deleted;
  };
  const Case cases[] = {
      {"build 5000 with its folder", 5000, L"", L"*", true},
      {"folder of four characters", 5000, L"abcd", L"abcd\\project.ob2", true},
      {"folder of three characters", 5000, L"abc", L"abc\\project.ob2", false},
      {"no folder", 5000, L"", L"", false},
      {"build 5918 keeps its peaks", 5918, L"", L"*", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    BuildNumberScope build(kBuild);
    TempFolder temp;
    const std::wstring peaks = temp.MakePeaks(c.folder);
    XML3::XML document = Parse("<e v=\"" + std::to_string(c.version) + "\"/>");
    UpgradeProjectDocument(nullptr, document,
                           c.projectFile == L"*" ? temp.path + L"\\project.ob2" : c.projectFile);
    EXPECT_EQ(Exists(peaks), !c.deleted);
  }
}

TEST(UpgradeProjectDocument, CurrentDocumentOnTheSameScreenIsLeftAlone) {
  BuildNumberScope build(kBuild);
  const std::string text = "<e v=\"6145\" lwi=\"" + std::to_string(GetSystemMetrics(SM_CXSCREEN)) +
                           "\" lhe=\"" + std::to_string(GetSystemMetrics(SM_CYSCREEN)) +
                           "\"><scenes><ae vps=\"300\" law=\"90.000000\"><bay/></ae></scenes></e>";
  XML3::XML document = Parse(text);
  const std::string before = document.SerializeToString();
  UpgradeProjectDocument(nullptr, document, L"C:\\nowhere\\project.ob2");
  EXPECT_EQ(document.SerializeToString(), before);
}

TEST(RescaleProjectViewSizes, StoredViewSizesFollowTheScreen) {
  const std::string scenes =
      "<scenes><ae qmh=\"10\" vps=\"300\" bayright=\"300\" raw=\"x\">"
      "<timelines><timeline mah=\"100\"/></timelines>"
      "<tracks><e><timelines><timeline th=\"40\"/><timeline th=\"60.5\"/></timelines></e></tracks>"
      "</ae></scenes></e>";
  struct Case {
    const char* label;
    std::string root;
    int width;
    int height;
    bool rescaled;
  };
  const Case cases[] = {
      {"saved at 1920 x 1080, opened at 3840 x 2160", "<e lwi=\"1920\" lhe=\"1080\">", 3840, 2160, true},
      {"same screen", "<e lwi=\"1920\" lhe=\"1080\">", 1920, 1080, false},
      {"saved width 0", "<e lwi=\"0\" lhe=\"1080\">", 3840, 2160, false},
      {"saved height absent", "<e lwi=\"1920\">", 3840, 2160, false},
      {"no screen height", "<e lwi=\"1920\" lhe=\"1080\">", 3840, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    XML3::XML document = Parse(c.root + scenes);
    EXPECT_EQ(RescaleProjectViewSizes(document, c.width, c.height), c.rescaled);
    XML3::XMLElement* scene = Scene(document);
    const auto view = scene->FindElement("timelines", false)->GetChildren()[0];
    const auto track = scene->FindElement("tracks", false)->GetChildren()[0];
    const auto trackViews = track->FindElement("timelines", false)->GetChildren();
    if (c.rescaled) {
      EXPECT_EQ(Attribute(view.get(), "mah"), "200.000000");
      EXPECT_EQ(Attribute(scene, "qmh"), "20.000000");
      EXPECT_EQ(Attribute(scene, "vps"), "600.000000");
      EXPECT_EQ(Attribute(scene, "bayright"), "600.000000");
      EXPECT_EQ(Attribute(scene, "law"), "0.000000") << "a missing value counts as 0";
      EXPECT_EQ(Attribute(scene, "raw"), "0.000000") << "so does an unreadable one";
      EXPECT_EQ(Attribute(trackViews[0].get(), "th"), "80.000000");
      EXPECT_EQ(Attribute(trackViews[1].get(), "th"), "121.000000");
    } else {
      EXPECT_EQ(Attribute(view.get(), "mah"), "100");
      EXPECT_EQ(Attribute(scene, "bayright"), "300");
      EXPECT_EQ(Attribute(scene, "law"), "<missing>");
      EXPECT_EQ(Attribute(trackViews[1].get(), "th"), "60.5");
    }
  }
}

}  // namespace
