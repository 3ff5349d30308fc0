#include "engine/ProjectUpgrade.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/AppState.h"

namespace {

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

// A folder of its own under the system temporary folder, removed with what it holds.
struct TempFolder {
  TempFolder() {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    path = std::wstring(base) + L"orbelle-upgrade-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(path.c_str(), nullptr);
  }
  ~TempFolder() {
    DeleteFileW((path + L"\\peaks.peaks").c_str());
    RemoveDirectoryW(path.c_str());
  }
  void MakePeaks() const {
    HANDLE file = CreateFileW((path + L"\\peaks.peaks").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    CloseHandle(file);
  }
  bool HasPeaks() const {
    return GetFileAttributesW((path + L"\\peaks.peaks").c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  std::wstring path;
};

TEST(UpgradeProjectDocument, OlderDocumentsAreBroughtUpToDateStepByStep) {
  struct Case {
    const char* label;
    int version;
    bool baysMoved;
    bool heightCopied;
    bool peaksDeleted;
  };
  const Case cases[] = {
      {"before bays lists", 702, true, true, true},
      {"bays lists, old heights", 703, false, true, true},
      {"last version with old heights", 1094, false, true, true},
      {"old peak file", 5917, false, false, true},
      {"recent but older", 6000, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder folder;
    folder.MakePeaks();
    XML3::XML document = Parse(
        "<e v=\"" + std::to_string(c.version) +
        "\"><scenes><ae><bay n=\"1\"/><tracks><e fh=\"80\"/><e fh=\"0\"/></tracks><bay n=\"2\"/>"
        "</ae></scenes></e>");
    UpgradeProjectDocument(nullptr, document, folder.path + L"\\project.ob2");

    EXPECT_EQ(Attribute(document.GetRootElement(), "v"), std::to_string(kProgramVersionNumber));
    XML3::XMLElement* scene = Scene(document);
    ASSERT_NE(scene, nullptr);
    const auto bays = scene->FindElement("bays", false);
    EXPECT_EQ(bays != nullptr, c.baysMoved);
    EXPECT_EQ(scene->FindElement("bay", false) == nullptr, c.baysMoved);
    if (bays) {
      ASSERT_EQ(bays->GetChildrenNum(), 2u);
      EXPECT_EQ(Attribute(bays->GetChildren()[1].get(), "n"), "2");
    }
    const auto tracks = scene->FindElement("tracks", false)->GetChildren();
    const auto timelines = tracks[0]->FindElement("timelines", false);
    EXPECT_EQ(timelines != nullptr, c.heightCopied);
    if (timelines) {
      EXPECT_EQ(Attribute(timelines->FindElement("timeline", false).get(), "th"), "80.000000");
    }
    EXPECT_EQ(tracks[1]->FindElement("timelines", false), nullptr) << "fh 0 is not copied";
    EXPECT_EQ(folder.HasPeaks(), !c.peaksDeleted);
  }
}

TEST(UpgradeProjectDocument, CurrentDocumentOnTheSameScreenIsLeftAlone) {
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  const std::string text = "<e v=\"" + std::to_string(kProgramVersionNumber) + "\" lwi=\"" +
                           std::to_string(width) + "\" lhe=\"" + std::to_string(height) +
                           "\"><scenes><ae vps=\"300\" law=\"90.000000\"><bay/></ae></scenes></e>";
  XML3::XML document = Parse(text);
  const std::string before = document.SerializeToString();
  UpgradeProjectDocument(nullptr, document, L"C:\\nowhere\\project.ob2");
  EXPECT_EQ(document.SerializeToString(), before);
}

TEST(RescaleProjectViewSizes, StoredViewSizesFollowTheScreen) {
  const std::string text =
      "<e lwi=\"1000\" lhe=\"500\"><scenes>"
      "<ae qmh=\"10\" vps=\"300\" bayright=\"50\" raw=\"x\">"
      "<timelines><timeline mah=\"100\"/><timeline/></timelines>"
      "<tracks><e><timelines><timeline th=\"40\"/><timeline th=\"60\"/></timelines></e></tracks>"
      "</ae><ae law=\"25\"/></scenes></e>";
  struct Case {
    const char* label;
    int width;
    int height;
    bool rescaled;
  };
  const Case cases[] = {
      {"twice the size", 2000, 1000, true},
      {"same screen", 1000, 500, false},
      {"no screen size", 0, 1000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    XML3::XML document = Parse(text);
    EXPECT_EQ(RescaleProjectViewSizes(document, c.width, c.height), c.rescaled);
    XML3::XMLElement* scene = Scene(document);
    const auto timelines = scene->FindElement("timelines", false)->GetChildren();
    const auto track = scene->FindElement("tracks", false)->GetChildren()[0];
    const auto trackTimelines = track->FindElement("timelines", false)->GetChildren();
    const auto second = document.GetRootElement()->FindElement("scenes", false)->GetChildren()[1];
    if (c.rescaled) {
      EXPECT_EQ(Attribute(timelines[0].get(), "mah"), "200.000000");
      EXPECT_EQ(Attribute(scene, "qmh"), "20.000000");
      EXPECT_EQ(Attribute(scene, "vps"), "600.000000");
      EXPECT_EQ(Attribute(scene, "bayright"), "100.000000");
      EXPECT_EQ(Attribute(trackTimelines[0].get(), "th"), "80.000000");
      EXPECT_EQ(Attribute(trackTimelines[1].get(), "th"), "120.000000");
      EXPECT_EQ(Attribute(second.get(), "law"), "50.000000");
    } else {
      EXPECT_EQ(Attribute(timelines[0].get(), "mah"), "100");
      EXPECT_EQ(Attribute(scene, "vps"), "300");
    }
    EXPECT_EQ(Attribute(timelines[1].get(), "mah"), "<missing>") << "missing values stay missing";
    EXPECT_EQ(Attribute(scene, "law"), "<missing>");
    EXPECT_EQ(Attribute(scene, "raw"), "x") << "unreadable values are left";
  }
}

}  // namespace
