// The payload channel element as a caller sees it: the whole text written for a rich channel, a
// written element read into a fresh channel and written again, reading twice, the raw audio file
// found in the project folder or its media sub-folder (and never outside it), the sample size,
// the kept elements of payload kinds without an element form of their own, and hostile input.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "addons/PDFDATA.h"
#include "automation/CURVE.h"
#include "instruments/MODPLAYERDATA.h"
#include "model/AE.h"
#include "model/AUDIODATA.h"
#include "model/CHANNEL.h"
#include "model/CHORDDATA.h"
#include "model/LYRICDATA.h"
#include "model/PART.h"
#include "model/VIDEODATA.h"
#include "projectfiles/ElementTestSupport.h"
#include "projectfiles/OpenTestSupport.h"
#include "projectfiles/ProjectFiles.h"
#include "scene3d/PLOTDATA.h"
#include "shell/SCRIPTDATA.h"
#include "text/GuidText.h"
#include "text/Utf8Text.h"
#include "xml3/XML.h"

namespace {

using XML3::XMLElement;
using element_test::Attribute;
using element_test::ChildNames;

constexpr const char* kGuid = "{11111111-2222-3333-4444-555555555555}";

std::string Text(const XMLElement& element) { return element.ToString(); }
std::string Canonical(const std::string& text) { return Text(XMLElement(text.c_str())); }

std::string Written(CHANNEL& channel) {
  XMLElement element("m");
  channel.SaveXml(element, nullptr);
  return Text(element);
}

struct Loaded {
  std::shared_ptr<PART> part = std::make_shared<PART>();
  std::shared_ptr<CHANNEL> channel = std::make_shared<CHANNEL>(part);
};

Loaded Read(const std::string& text, const std::wstring& folder, AE* project = nullptr) {
  Loaded loaded;
  XMLElement element(text.c_str());
  loaded.channel->LoadXml(loaded.part, project, folder, element);
  return loaded;
}

// A project folder of its own per test, removed afterwards; the media sub-folder switch is
// restored too.
class PayloadChannelXmlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = open_test::MakeTestRoot();
    MissingMediaList().clear();
    switchWas_ = UseMediaSubfolders;
  }
  void TearDown() override {
    UseMediaSubfolders = switchWas_;
    MissingMediaList().clear();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::wstring folder_;
  bool switchWas_ = true;
};

TEST_F(PayloadChannelXmlTest, RichChannelWholeText) {
  CHANNEL channel(nullptr);
  channel.g = GuidFromXmlText(kGuid);
  channel.audio->path = L"C:\\somewhere\\take 1.obr";
  channel.audio->ss = 8;
  channel.audio->kept = std::make_shared<XMLElement>("<kept a=\"1\"><x/></kept>");
  channel.lyric = std::make_shared<LYRICDATA>();
  channel.script = std::make_shared<SCRIPTDATA>();
  channel.chord = std::make_shared<CHORDDATA>();
  channel.chord->length = 24000;
  channel.pdf = std::make_shared<PDFDATA>();
  XMLElement lyric("lyric");
  channel.lyric->SaveXml(lyric);
  XMLElement script("script");
  channel.script->SaveXml(script);
  const std::string expected = std::string("<m f=\"take 1.obr\" g=\"") + kGuid + "\" ss=\"8\">" +
                               "<midisave><kept a=\"1\"><x/></kept></midisave>" + Text(lyric) + "<pdf/>" +
                               Text(script) + "<chord s=\"24000\"/></m>";
  EXPECT_EQ(Written(channel), Canonical(expected));
}

TEST_F(PayloadChannelXmlTest, WrittenReadWrittenAgainIsIdentical) {
  const std::string text = std::string("<m f=\"\" g=\"") + kGuid +
                           "\" ss=\"8\"><midisave><kept a=\"1\"/></midisave>"
                           "<curve mmin=\"0\" mmax=\"1\"><points><p t=\"0\" v=\"0.5\"/></points><automation><a t=\"2\"/></automation></curve>"
                           "<pdf fil_name=\"doc.pdf\"/><modp x=\"1\"/><scale s=\"100\"><sc root=\"2\"/></scale></m>";
  const auto first = Read(text, folder_);
  const std::string written = Written(*first.channel);
  EXPECT_EQ(written.find(" f="), std::string::npos) << "a tracker-module channel has no file name";
  const auto second = Read(written, folder_);
  EXPECT_EQ(Written(*second.channel), written);
  EXPECT_TRUE(second.channel->curve);
  EXPECT_TRUE(second.channel->pdf);
  EXPECT_TRUE(second.channel->modp);
  ASSERT_TRUE(second.channel->scale);
  EXPECT_EQ(second.channel->scale->length, 100u);
  EXPECT_EQ(second.channel->g, GuidFromXmlText(kGuid));
  ASSERT_TRUE(second.channel->audio->kept);
  EXPECT_EQ(Text(*second.channel->audio->kept), Canonical("<kept a=\"1\"/>"));
  XMLElement writtenElement(written.c_str());
  const auto automation = writtenElement.FindElement("curve")->FindElement("automation");
  ASSERT_TRUE(automation) << "the curve's automation targets are kept";
  EXPECT_EQ(Attribute(*automation->GetChildren().at(0), "t"), "2");
  EXPECT_EQ(second.channel->curve->points.size(), 1u);
}

TEST_F(PayloadChannelXmlTest, ReadingTwiceGivesNoDuplicates) {
  const std::string text = "<m><curve><points/></curve><chord s=\"7\"/><lyric/></m>";
  Loaded loaded;
  XMLElement element(text.c_str());
  loaded.channel->LoadXml(loaded.part, nullptr, folder_, element);
  const std::string once = Written(*loaded.channel);
  loaded.channel->LoadXml(loaded.part, nullptr, folder_, element);
  EXPECT_EQ(Written(*loaded.channel), once);
  EXPECT_EQ(loaded.channel->keptPayloadElements.size(), 2u);
}

TEST_F(PayloadChannelXmlTest, RawAudioFileIsFoundInTheMediaSubfolder) {
  open_test::WriteText(folder_ + L"\\audio\\take.obr", std::string(16, 'a'));
  UseMediaSubfolders = true;
  const auto found = Read("<m f=\"take.obr\" ss=\"8\"/>", folder_);
  EXPECT_EQ(found.channel->audio->path, folder_ + L"\\audio\\take.obr");
  EXPECT_EQ(found.channel->audio->samples.size(), 16u);
  EXPECT_EQ(found.channel->audio->ss, 8u);
  EXPECT_TRUE(MissingMediaList().empty());

  UseMediaSubfolders = false;
  const auto missing = Read("<m f=\"take.obr\"/>", folder_);
  EXPECT_TRUE(missing.channel->audio->samples.empty());
  ASSERT_EQ(MissingMediaList().size(), 1u);
  EXPECT_EQ(MissingMediaList()[0].path, folder_ + L"\\take.obr");
  EXPECT_EQ(MissingMediaList()[0].part.lock(), missing.part);
  XMLElement again(Written(*missing.channel).c_str());
  EXPECT_EQ(Attribute(again, "f"), "take.obr") << "a missing file keeps its name for the next save";
}

TEST_F(PayloadChannelXmlTest, EmptyFileNameIsTheFolderItself) {
  const auto loaded = Read("<m f=\"\"/>", folder_);
  EXPECT_TRUE(MissingMediaList().empty());
  EXPECT_TRUE(loaded.channel->audio->samples.empty());
  EXPECT_TRUE(loaded.channel->audio->path.empty());
}

// A stored name that tries to leave the project folder is reduced to its last component.
TEST_F(PayloadChannelXmlTest, FileNamesNeverLeaveTheProjectFolder) {
  const std::wstring outside = folder_ + L"-outside.obr";
  open_test::WriteText(outside, "secret");
  const std::string outsideName = Utf8FromWide(std::filesystem::path(outside).filename().wstring());
  const std::vector<std::string> names = {
      "..\\" + outsideName, "../" + outsideName, Utf8FromWide(outside), "C:" + outsideName, "..", ".",
      "\\\\server\\share\\x.obr", "sub\\..\\..\\" + outsideName};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    MissingMediaList().clear();
    XMLElement element("m");
    element.FindVariable("f", true)->SetValue(name.c_str());
    const auto loaded = Read(Text(element), folder_);
    EXPECT_TRUE(loaded.channel->audio->samples.empty());
    const std::wstring& kept = loaded.channel->audio->path;
    if (!kept.empty()) {
      EXPECT_EQ(kept.rfind(folder_ + L"\\", 0), 0u) << Utf8FromWide(kept);
    }
    for (const MissingMedia& record : MissingMediaList())
      EXPECT_EQ(record.path.rfind(folder_ + L"\\", 0), 0u) << Utf8FromWide(record.path);
  }
  DeleteFileW(outside.c_str());
}

struct ReadCase {
  const char* label;
  std::string text;
  std::function<void(const CHANNEL&)> check;
};

TEST_F(PayloadChannelXmlTest, ReaderRules) {
  const std::vector<ReadCase> cases = {
      {"ss 8", "<m ss=\"8\"/>", [](const CHANNEL& c) { EXPECT_EQ(c.audio->ss, 8u); }},
      {"ss 2 reads as 4", "<m ss=\"2\"/>", [](const CHANNEL& c) { EXPECT_EQ(c.audio->ss, 4u); }},
      {"ss missing reads as 4", "<m/>", [](const CHANNEL& c) { EXPECT_EQ(c.audio->ss, 4u); }},
      {"g missing is the null GUID", "<m/>", [](const CHANNEL& c) { EXPECT_EQ(c.g, GUID{}); }},
      {"g unparsable is the null GUID", "<m g=\"{zz}\"/>", [](const CHANNEL& c) { EXPECT_EQ(c.g, GUID{}); }},
      {"chord without s has length 0", "<m><chord/></m>",
       [](const CHANNEL& c) {
         ASSERT_TRUE(c.chord);
         EXPECT_EQ(c.chord->length, 0u);
       }},
      {"an empty key child still makes the payload", "<m><plotdata/><pdf/></m>",
       [](const CHANNEL& c) {
         EXPECT_TRUE(c.plot);
         EXPECT_TRUE(c.pdf);
         EXPECT_FALSE(c.midi);
       }},
      {"the first of two key children is read", "<m><chord s=\"1\"/><chord s=\"2\"/></m>",
       [](const CHANNEL& c) { EXPECT_EQ(c.chord->length, 1u); }},
      {"a video of an unknown subtype gives no video", "<m><video subtype=\"hologram\"/></m>",
       [](const CHANNEL& c) { EXPECT_FALSE(c.video); }},
      {"a midisave without a child is ignored", "<m><midisave/></m>",
       [](const CHANNEL& c) { EXPECT_FALSE(c.audio->kept); }},
      {"midi, lyric, script, animation and hv are made", "<m><midi/><lyric/><script/><animation/><hv/></m>",
       [](const CHANNEL& c) {
         EXPECT_TRUE(c.midi);
         EXPECT_TRUE(c.lyric);
         EXPECT_TRUE(c.script);
         EXPECT_TRUE(c.animation);
         EXPECT_TRUE(c.hv);
       }},
      {"hostile values", "<m ss=\"eight\" f=\"a|b?.obr\" g=\"\"><chord s=\"-\"/><unknown/></m>",
       [](const CHANNEL& c) {
         EXPECT_EQ(c.audio->ss, 4u);
         EXPECT_EQ(c.chord->length, 0u);
       }},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.label);
    c.check(*Read(c.text, folder_).channel);
  }
}

TEST_F(PayloadChannelXmlTest, WriterLeavesOutDefaultsAndAbsentKinds) {
  CHANNEL channel(nullptr);
  channel.g = GuidFromXmlText(kGuid);
  EXPECT_EQ(Written(channel), Canonical(std::string("<m f=\"\" g=\"") + kGuid + "\"/>"));
  channel.audio->kept = std::make_shared<XMLElement>("<kept/>");
  EXPECT_EQ(Written(channel), Canonical(std::string("<m f=\"\" g=\"") + kGuid + "\"/>"))
      << "an empty kept element is not written";
}

// A part's channels made by the part reader: a curve channel and a plot channel round-trip
// through the part element.
TEST_F(PayloadChannelXmlTest, ChannelsThroughThePart) {
  AE project;
  XMLElement element("<p><channels><m><curve a=\"1\"/></m><m><plotdata sz=\"5\"/></m></channels></p>");
  auto part = std::make_shared<PART>();
  part->LoadXml(part, &project, folder_, element);
  ASSERT_EQ(part->channels.size(), 2u);
  EXPECT_TRUE(part->channels[0]->curve);
  EXPECT_TRUE(part->channels[1]->plot);
  XMLElement written("p");
  part->SaveXml(written);
  EXPECT_EQ(ChildNames(*written.FindElement("channels")->GetChildren()[1]), std::vector<std::string>{"plotdata"});
  EXPECT_EQ(Attribute(*written.FindElement("channels")->GetChildren()[1]->FindElement("plotdata"), "sz"), "5");
}

}  // namespace
