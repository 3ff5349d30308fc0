// The track and mixer strip elements as a caller sees them: the written text of a rich track
// compared whole, written -> read into a fresh track -> written again identical, reading twice
// into one track, the reader's defaults for omitted attributes, the writer's conditions and
// hostile input. Tracks here carry no parts.
#include <gtest/gtest.h>

#include <windows.h>

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TrackRecords.h"
#include "automation/AutomationTarget.h"
#include "clipfx/TRANSFORMINGTRACK.h"
#include "devices/VoiceCaptureSettings.h"
#include "drawing/KeepBitmaps.h"
#include "mixer/PAN.h"
#include "model/AE.h"
#include "model/EFFX.h"
#include "model/SceneTestSupport.h"
#include "model/TRACK.h"
#include "projectfiles/ElementTestSupport.h"
#include "text/GuidText.h"
#include "xml3/XML.h"

namespace {

using element_test::Attribute;
using element_test::AttributeNames;
using element_test::ChildNames;
using XML3::XMLElement;

constexpr const wchar_t* kFolder = L"C:\\projects\\demo";
const GUID kTrackGuid = {
    0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
const char* const kTrackGuidText = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
const GUID kRecMode = {
    0x76543210, 0xFEDC, 0xBA98, {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}};
// The class the test scene's effect provider knows.
const GUID kKnownEffect = {
    0x0A0B0C0D, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
const GUID kUnknownEffect = {
    0x0F0F0F0F, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};

// The written text without the writer's line breaks and indentation.
std::string Lines(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != '\r' && c != '\n' && c != '\t') out += c;
  }
  return out;
}

std::string Written(TRACK& track, const char* name = "e") {
  XMLElement element(name);
  track.SaveXml(element);
  return element.ToString();
}

std::shared_ptr<EFFX> KnownEffect(int32_t invisibility = 0) {
  auto effect = std::make_shared<EFFX>();
  effect->clsid = kKnownEffect;
  effect->invisibility = invisibility;
  return effect;
}

// A registered scene whose one effect provider makes a plain effect for elements of kKnownEffect.
struct SceneFixture {
  ModelStateGuard guard;
  std::shared_ptr<AE> scene = std::make_shared<AE>();
  std::shared_ptr<W> window = RegisterWindowWith(scene);

  SceneFixture() {
    scene->effectProviders.push_back(
        [](AE*, XMLElement& element, uint32_t, HWND) -> std::shared_ptr<EFFX> {
          const auto clsid = element.GetVariable("clsid");
          if (!clsid || clsid->GetValue() != GuidToXmlText(kKnownEffect)) return nullptr;
          return std::make_shared<EFFX>();
        });
  }

  std::shared_ptr<TRACK> Read(const std::string& text) {
    auto track = std::make_shared<TRACK>();
    XMLElement element(text.c_str());
    track->LoadXml(track, scene.get(), kFolder, element);
    return track;
  }

  void ReadInto(const std::shared_ptr<TRACK>& track, const std::string& text) {
    XMLElement element(text.c_str());
    track->LoadXml(track, scene.get(), kFolder, element);
  }
};

// A track with a value other than the default in every setting the element stores as attributes.
void FillSettings(TRACK& t) {
  t.color.Reset();
  t.notes = L"Note & <more>";
  t.o2o = 5;
  t.latency = -480;
  t.keepBitmaps = 1;
  t.mixerVolumeMode = 1;
  t.overlapMode = 3;
  t.autolink = 0;
  t.forcedChannelCount = 2;
  t.lock = 1;
  t.mco = 16;
  t.rtf1 = 0.5f;
  t.rtf2 = 0.25f;
  t.tempoTrack = 1;
  t.muted = 1;
  t.bypass = 3;
  t.recordMuted = 1;
  t.solo = 1;
  t.acg = 12000;
  t.wave = 2;
  t.majorType = 4;
  t.dm = 2;
  t.videoVisible = 2;
  t.panType = 0;
  t.armed = 1;
  t.recMode = kRecMode;
  t.name = L"Voc\u00e8s";
  t.g = kTrackGuid;
  t.layo = 9;
  t.efm = 1;
  t.fmc = 3;
  t.version = 2;
  t.versionName = L"Take";
}

// Everything the element can hold except parts; the objects are made the way the reader makes
// them, so that a track read back is written the same.
std::shared_ptr<TRACK> RichTrack() {
  auto t = std::make_shared<TRACK>();
  FillSettings(*t);
  t->color.color = D2D1_COLOR_F{0.1f, 0.2f, 0.3f, 0.6f};
  t->feedbackColor = D2D1_COLOR_F{1.0f, 0.5f, 0.25f, 1.0f};
  t->dmxParams = TRACK_DMX_PARAMS{1, {4, 5}};
  LayerBlend blend;
  blend.blendMode = 3;
  blend.opacity = 0.5f;
  t->bld = blend;
  t->laneStates.resize(2);
  t->laneStates[0].height = 80.0f;
  t->laneStates[0].sticky = 1;
  t->laneStates[1].minimize = 1;
  t->outPan = MakePan();
  t->outPan->points = {{0.25f, 0.5f}};
  t->inPan = MakePan();
  t->inPan->law = 3.0f;
  VoiceCaptureSettings capture;
  capture.aec = 1;
  capture.ns = 2;
  t->vcdsp = capture;
  t->mixerStrip.fader = 0.5f;
  t->mixerStrip.effects = {KnownEffect(1)};
  AutomationTarget target;
  target.kind = 2;
  target.target = kTrackGuid;
  t->automation = {std::any(target)};
  t->effects = {KnownEffect(), KnownEffect(2)};
  t->mask = KnownEffect(3);
  auto version = std::make_shared<TRACK>();
  version->name = L"Old";
  version->color.Reset();
  auto subtrack = std::make_shared<TRACK>();
  subtrack->name = L"Sub";
  subtrack->color.Reset();
  t->versions = {version};
  t->subTracks = {subtrack};
  LoadTransformingTrack(*t, XMLElement("<x mode=\"2\"><pt x=\"1\"/>text</x>"));
  return t;
}

}  // namespace

// ---- Writer -------------------------------------------------------------------------------------

TEST(TrackXml, RichTrackWritesEveryAttributeInOrder) {
  SceneFixture f;
  auto track = std::make_shared<TRACK>();
  FillSettings(*track);
  EXPECT_EQ(
      Lines(Written(*track)),
      "<e notes=\"Note &amp; &lt;more&gt;\" o2o=\"5\" latency=\"-480\" keepbitmaps=\"1\" "
      "mixervolumemode=\"1\" overlapmode=\"3\" autolink=\"0\" fnc=\"2\" lock=\"1\" mco=\"16\" "
      "rtf1=\"0.500000\" rtf2=\"0.250000\" tempotrack=\"1\" muted=\"1\" bypass=\"3\" "
      "mutedr=\"1\" solo=\"1\" acg=\"12000\" wave=\"2\" majortype=\"4\" dm=\"2\" vidv=\"2\" "
      "pantype=\"0\" arm=\"1\" recmode=\"{76543210-FEDC-BA98-1032-547698BADCFE}\" "
      "n=\"Voc\xC3\xA8s\" g=\"{01234567-89AB-CDEF-0123-456789ABCDEF}\" layo=\"9\" efm=\"1\" "
      "fmc=\"3\" nch=\"2\" version=\"2\" versionname=\"Take\">"
      "<bld scx=\"0.500000\" scy=\"0.500000\" r=\"0.000000\" rx=\"0.500000\" ry=\"0.500000\"/>"
      "<parts /></e>");
}

TEST(TrackXml, ChildrenComeInTheirFixedOrderWithPartsAfterEffectsAndMask) {
  SceneFixture f;
  auto track = RichTrack();
  XMLElement element("e");
  track->SaveXml(element);
  EXPECT_EQ(
      ChildNames(element),
      (std::vector<std::string>{"dmxrec_channels", "timelines", "color", "bld", "fdbc", "outpan",
                                "inpan", "vcdsp", "live", "automation", "effects", "mask", "parts",
                                "versions", "subtracks", "transformingtrack"}));
  EXPECT_EQ(AttributeNames(element).front(), "dmxu");
  EXPECT_EQ(
      Lines(element.FindElement("timelines")->ToString()),
      "<timelines><timeline th=\"80.000000\" sticky=\"1\"/><timeline minimize=\"1\"/></timelines>");
  EXPECT_EQ(Lines(element.FindElement("fdbc")->ToString()),
            "<fdbc r=\"1.000000\" g=\"0.500000\" b=\"0.250000\" a=\"1.000000\"/>");
  EXPECT_EQ(Lines(element.FindElement("vcdsp")->ToString()), "<vcdsp aec=\"1\" ns=\"2\"/>");
  EXPECT_EQ(Lines(element.FindElement("transformingtrack")->ToString()),
            "<transformingtrack mode=\"2\"><pt x=\"1\"/>text</transformingtrack>");
  EXPECT_EQ(ChildNames(*element.FindElement("versions")), std::vector<std::string>{"t"});
  EXPECT_EQ(ChildNames(*element.FindElement("subtracks")), std::vector<std::string>{"st"});
  EXPECT_EQ(Attribute(*element.FindElement("live"), "fader"), "0.500000");
}

TEST(TrackXml, WriterConditions) {
  SceneFixture f;
  struct Case {
    const char* label;
    std::function<void(TRACK&)> change;
    std::function<void(XMLElement&)> check;
  };
  const std::vector<Case> cases = {
      {"a new track: no live, automation, effects, mask, versions; empty parts; pantype absent",
       [](TRACK&) {},
       [](XMLElement& e) {
         EXPECT_EQ(ChildNames(e), (std::vector<std::string>{"color", "bld", "parts"}));
         EXPECT_EQ(Attribute(e, "pantype"), "(missing)");
         EXPECT_EQ(Attribute(e, "autolink"), "1");
         EXPECT_EQ(Attribute(e, "vidv"), "1");
         EXPECT_EQ(Attribute(e, "nch"), "1") << "the channel count, asked quietly";
       }},
      {"stretching factors within 0.001 of 1 are left out",
       [](TRACK& t) {
         t.rtf1 = 1.0005f;
         t.rtf2 = 0.9995f;
       },
       [](XMLElement& e) {
         EXPECT_EQ(Attribute(e, "rtf1"), "(missing)");
         EXPECT_EQ(Attribute(e, "rtf2"), "(missing)");
       }},
      {"an invisible colour, a neutral panner and unset capture settings are left out",
       [](TRACK& t) {
         t.color.Reset();
         t.outPan = MakePan();
         t.vcdsp = VoiceCaptureSettings{};
       },
       [](XMLElement& e) {
         EXPECT_EQ(ChildNames(e), (std::vector<std::string>{"bld", "parts"}));
       }},
      {"a strip at its defaults and no automation targets leave no live and no automation",
       [](TRACK& t) {
         t.mixerStrip.fader = 1.0005f;
         t.mixerStrip.gain = -0.0005f;
         t.automation = {std::any(42)};
       },
       [](XMLElement& e) {
         EXPECT_FALSE(e.FindElement("live"));
         EXPECT_FALSE(e.FindElement("automation"));
       }},
      {"mat and subt name the linked tracks",
       [](TRACK& t) {
         auto other = std::make_shared<TRACK>();
         other->g = kTrackGuid;
         t.mat = other;
         t.subt = other;
       },
       [](XMLElement& e) {
         EXPECT_EQ(Attribute(e, "mat"), kTrackGuidText);
         EXPECT_EQ(Attribute(e, "subt"), kTrackGuidText);
       }},
      {"version 0 writes no version and no version name",
       [](TRACK& t) { t.versionName = L"unused"; },
       [](XMLElement& e) { EXPECT_EQ(Attribute(e, "versionname"), "(missing)"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto track = std::make_shared<TRACK>();
    c.change(*track);
    XMLElement element("e");
    track->SaveXml(element);
    c.check(element);
  }
}

TEST(TrackXml, TrackHeldAsItsOwnVersionIsNotWrittenInsideItself) {
  SceneFixture f;
  auto track = std::make_shared<TRACK>();
  auto version = std::make_shared<TRACK>();
  track->versions = {track, version};
  version->subTracks = {track};
  XMLElement element("e");
  track->SaveXml(element);
  const auto versions = element.FindElement("versions");
  ASSERT_TRUE(versions);
  EXPECT_EQ(versions->GetChildrenNum(), 1u);
  EXPECT_FALSE(versions->GetChildren()[0]->FindElement("subtracks"));
  track->versions.clear();
}

// ---- Reader -------------------------------------------------------------------------------------

TEST(TrackXml, WrittenReadAndWrittenAgainGivesTheSameText) {
  SceneFixture f;
  auto track = RichTrack();
  const std::string first = Written(*track);
  auto read = f.Read(first);
  EXPECT_EQ(Written(*read), first);

  EXPECT_EQ(read->g, kTrackGuid);
  ASSERT_EQ(read->effects.size(), 2u);
  EXPECT_EQ(read->effects[1]->invisibility, 2);
  EXPECT_EQ(read->effects[0]->ownerTrack.lock(), read);
  ASSERT_TRUE(read->mask);
  EXPECT_EQ(read->mask->invisibility, 3);
  EXPECT_FALSE(read->mask->ownerTrack.lock());
  ASSERT_EQ(read->mixerStrip.effects.size(), 1u);
  ASSERT_TRUE(read->outPan && read->inPan && read->panListener);
  EXPECT_EQ(read->outPan->panListeners, std::vector<std::shared_ptr<POCB>>{read->panListener});
  EXPECT_EQ(read->outPan->levels.size(), 1u) << "levels announced";
  EXPECT_EQ(read->panListener->track.lock(), read);
  EXPECT_EQ(read->panListener->project, f.scene.get());
  EXPECT_EQ(read->panListener->announcements, 2u);
  EXPECT_EQ(read->ownerScene.lock(), f.scene);
  const auto capture = std::any_cast<VoiceCaptureSettings>(&read->vcdsp);
  ASSERT_TRUE(capture);
  EXPECT_EQ(capture->sampleRate, f.scene->GetSampleRate());
  EXPECT_EQ(read->versions.size(), 1u);
  EXPECT_EQ(read->subTracks.size(), 1u);
  EXPECT_EQ(read->rtf1, 0.5f);
}

TEST(TrackXml, ReadingTwiceIntoOneTrackGivesNoDuplicates) {
  SceneFixture f;
  const std::string text = Written(*RichTrack());
  auto track = std::make_shared<TRACK>();
  f.ReadInto(track, text);
  f.ReadInto(track, text);
  EXPECT_EQ(track->effects.size(), 2u);
  EXPECT_EQ(track->automation.size(), 1u);
  EXPECT_EQ(track->laneStates.size(), 2u);
  EXPECT_EQ(track->versions.size(), 1u);
  EXPECT_EQ(track->subTracks.size(), 1u);
  EXPECT_EQ(track->mixerStrip.effects.size(), 1u);
  EXPECT_EQ(track->outPan->panListeners.size(), 1u);
  EXPECT_EQ(std::any_cast<TRACK_DMX_PARAMS>(&track->dmxParams)->channels.size(), 2u);
  EXPECT_EQ(Written(*track), text);
}

TEST(TrackXml, OmittedAttributesReadAsTheElementDefaults) {
  SceneFixture f;
  auto track = RichTrack();
  track->mat = std::make_shared<TRACK>();
  const auto mat = track->mat;
  const auto mask = track->mask;
  const auto outPan = track->outPan;
  f.ReadInto(track, "<t1/>");
  const TRACK& t = *track;
  struct Case {
    const char* label;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"name empty", t.name.empty()},
      {"g all-zero", IsEqualGUID(t.g, GUID{}) != 0},
      {"notes empty", t.notes.empty()},
      {"o2o 0", t.o2o == 0},
      {"latency 0", t.latency == 0},
      {"keepbitmaps 0", t.keepBitmaps == 0},
      {"mixervolumemode 0", t.mixerVolumeMode == 0},
      {"overlapmode 0", t.overlapMode == 0},
      {"autolink true", t.autolink == 1},
      {"fnc 0", t.forcedChannelCount == 0},
      {"lock 0", t.lock == 0},
      {"mco 0", t.mco == 0},
      {"rtf1 1.0", t.rtf1 == 1.0f},
      {"rtf2 1.0", t.rtf2 == 1.0f},
      {"tempotrack 0", t.tempoTrack == 0},
      {"muted false", t.muted == 0},
      {"bypass 0", t.bypass == 0},
      {"mutedr false", t.recordMuted == 0},
      {"solo false", t.solo == 0},
      {"acg 0", t.acg == 0},
      {"wave 1", t.wave == 1},
      {"majortype 0", t.majorType == 0},
      {"dm 0", t.dm == 0},
      {"vidv 1", t.videoVisible == 1},
      {"pantype 1 (output)", t.panType == 1},
      {"arm false", t.armed == 0},
      {"recmode all-zero", IsEqualGUID(t.recMode, GUID{}) != 0},
      {"layo 0", t.layo == 0},
      {"efm false", t.efm == 0},
      {"fmc 0", t.fmc == 0},
      {"nch 0", t.cachedChannelCount == 0},
      {"version 0", t.version == 0},
      {"versionname empty", t.versionName.empty()},
      {"feedback colour (0, 0, 0, 0)", t.feedbackColor.a == 0.0f && t.feedbackColor.r == 0.0f},
      {"colour invisible", !t.color.IsVisible()},
      {"no lanes, effects, automation, parts, versions, subtracks",
       t.laneStates.empty() && t.effects.empty() && t.automation.empty() && t.parts.empty() &&
           t.versions.empty() && t.subTracks.empty()},
      {"strip reset",
       t.mixerStrip.fader == 1.0f && t.mixerStrip.gain == 0.0f && t.mixerStrip.effects.empty()},
      {"DMX universe 0, no channels",
       std::any_cast<TRACK_DMX_PARAMS>(&t.dmxParams) &&
           std::any_cast<TRACK_DMX_PARAMS>(&t.dmxParams)->universe == 0 &&
           std::any_cast<TRACK_DMX_PARAMS>(&t.dmxParams)->channels.empty()},
      {"capture settings 0", !std::any_cast<VoiceCaptureSettings>(&t.vcdsp)->AnySet()},
      {"absent mask, panner, transforming data and links stay",
       t.mask == mask && t.outPan == outPan && t.transformingTrack && t.mat == mat},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.ok) << c.label;
}

TEST(TrackXml, ReaderRules) {
  SceneFixture f;
  struct Case {
    const char* label;
    std::string text;
    std::function<void(const TRACK&)> check;
  };
  const std::string known = "<e clsid=\"" + GuidToXmlText(kKnownEffect) + "\" invisibility=\"";
  const std::vector<Case> cases = {
      {"pantype 0 reads as the input panner", "<e pantype=\"0\"/>",
       [](const TRACK& t) { EXPECT_EQ(t.panType, 0u); }},
      {"excludevideo 1 hides the track in video", "<e vidv=\"2\" excludevideo=\"1\"/>",
       [](const TRACK& t) { EXPECT_EQ(t.videoVisible, 0); }},
      {"excludevideo other than 1 keeps vidv", "<e vidv=\"2\" excludevideo=\"2\"/>",
       [](const TRACK& t) { EXPECT_EQ(t.videoVisible, 2); }},
      {"rtf1 0.5 is read", "<e rtf1=\"0.500000\"/>",
       [](const TRACK& t) { EXPECT_EQ(t.rtf1, 0.5f); }},
      {"mat, subt and speedtracks are left to the scene",
       "<st mat=\"" + std::string(kTrackGuidText) + "\" subt=\"" + kTrackGuidText +
           "\"><speedtracks><st g=\"" + kTrackGuidText + "\"/></speedtracks></st>",
       [](const TRACK& t) {
         EXPECT_FALSE(t.mat);
         EXPECT_FALSE(t.subt);
         EXPECT_FALSE(t.speedTrack.has_value());
       }},
      {"effects of unknown classes are dropped, the others keep their order",
       "<e><effects>" + known + "1\"/><e clsid=\"" + GuidToXmlText(kUnknownEffect) + "\"/>" +
           known + "2\"/></effects></e>",
       [](const TRACK& t) {
         ASSERT_EQ(t.effects.size(), 2u);
         EXPECT_EQ(t.effects[0]->invisibility, 1);
         EXPECT_EQ(t.effects[1]->invisibility, 2);
       }},
      {"lanes and automation targets are read whatever their names",
       "<e><timelines><x th=\"20\"/><y sticky=\"1\"/></timelines><automation><q "
       "t=\"2\"/></automation></e>",
       [](const TRACK& t) {
         ASSERT_EQ(t.laneStates.size(), 2u);
         EXPECT_EQ(t.laneStates[0].height, 20.0f);
         EXPECT_EQ(t.laneStates[1].sticky, 1);
         EXPECT_EQ(t.automation.size(), 1u);
       }},
      {"a panner child makes the panner", "<e><inpan law=\"3\"/></e>",
       [](const TRACK& t) {
         ASSERT_TRUE(t.inPan);
         EXPECT_EQ(t.inPan->law, 3.0f);
         EXPECT_FALSE(t.outPan);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    c.check(*f.Read(c.text));
  }
}

TEST(TrackXml, ElementNameDoesNotMatter) {
  SceneFixture f;
  auto track = RichTrack();
  const std::string text = Written(*track, "e");
  for (const char* name : {"t1", "st", "t"}) {
    const std::string renamed =
        "<" + std::string(name) + text.substr(2, text.size() - 6) + "</" + name + ">";
    EXPECT_EQ(Written(*f.Read(renamed)), text) << name;
  }
}

TEST(TrackXml, KeepBitmapsTurnsTheSwitchOn) {
  SceneFixture f;
  f.Read("<e keepbitmaps=\"0\"/>");
  f.Read("<e keepbitmaps=\"1\"/>");
  EXPECT_TRUE(KeepBitmapsEnabled());
  f.Read("<e/>");
  EXPECT_TRUE(KeepBitmapsEnabled()) << "never turned off by reading";
}

TEST(TrackXml, HostileInputReadsAsDefaultsWithoutCrashing) {
  SceneFixture f;
  std::string deep = "<e>";
  for (int i = 0; i < 200; ++i) deep += "<versions><t n=\"v\">";
  for (int i = 0; i < 200; ++i) deep += "</t></versions>";
  deep += "</e>";
  struct Case {
    const char* label;
    std::string text;
    std::function<void(const TRACK&)> check;
  };
  const std::vector<Case> cases = {
      {"non-numeric values", "<e wave=\"x\" vidv=\"\" pantype=\"abc\" latency=\"--1\" nch=\"z\"/>",
       [](const TRACK& t) {
         EXPECT_EQ(t.wave, 1u);
         EXPECT_EQ(t.videoVisible, 1);
         EXPECT_EQ(t.panType, 1u);
         EXPECT_EQ(t.latency, 0);
         EXPECT_EQ(t.cachedChannelCount, 0u);
       }},
      {"bad GUIDs read as all-zero", "<e g=\"{nope}\" recmode=\"12\"/>",
       [](const TRACK& t) {
         EXPECT_TRUE(IsEqualGUID(t.g, GUID{}));
         EXPECT_TRUE(IsEqualGUID(t.recMode, GUID{}));
       }},
      {"zero, negative and non-finite stretching factors read as 1", "<e rtf1=\"0\" rtf2=\"nan\"/>",
       [](const TRACK& t) {
         EXPECT_EQ(t.rtf1, 1.0f);
         EXPECT_EQ(t.rtf2, 1.0f);
       }},
      {"negative stretching factor", "<e rtf1=\"-2\" rtf2=\"inf\"/>",
       [](const TRACK& t) {
         EXPECT_EQ(t.rtf1, 1.0f);
         EXPECT_EQ(t.rtf2, 1.0f);
       }},
      {"non-finite lane height and strip values",
       "<e><timelines><t th=\"inf\"/></timelines><live fader=\"nan\" gain=\"-inf\"/></e>",
       [](const TRACK& t) {
         EXPECT_EQ(t.laneStates.at(0).height, 0.0f);
         EXPECT_EQ(t.mixerStrip.fader, 1.0f);
         EXPECT_EQ(t.mixerStrip.gain, 0.0f);
       }},
      {"unknown children and an effect element without class",
       "<e><bogus/><effects><e/><x>text</x></effects><mask/><parts/></e>",
       [](const TRACK& t) {
         EXPECT_TRUE(t.effects.empty());
         EXPECT_FALSE(t.mask);
       }},
      {"versions nested 200 deep stop at the nesting limit", deep,
       [](const TRACK& t) {
         size_t depth = 0;
         const TRACK* step = &t;
         while (!step->versions.empty()) {
           step = step->versions.front().get();
           ++depth;
         }
         EXPECT_EQ(depth, 63u);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    c.check(*f.Read(c.text));
  }
}

TEST(TrackXml, ReadWithoutProjectMakesNoEffects) {
  ModelStateGuard guard;
  auto track = std::make_shared<TRACK>();
  const std::string text =
      "<e><effects><e clsid=\"" + GuidToXmlText(kKnownEffect) + "\"/></effects></e>";
  XMLElement element(text.c_str());
  track->LoadXml(track, nullptr, kFolder, element);
  EXPECT_TRUE(track->effects.empty());
  EXPECT_TRUE(track->panListener);
}

// ---- Mixer strip --------------------------------------------------------------------------------

TEST(MixerStripXml, WriterConditionsAndResult) {
  struct Case {
    const char* label;
    float fader;
    float gain;
    bool effect;
    bool wrote;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"within 0.001 of the defaults", 1.0005f, -0.0005f, false, false, "<m />"},
      {"fader 0.5", 0.5f, 0.0f, false, true, "<m fader=\"0.500000\"/>"},
      {"gain -6", 1.0f, -6.0f, false, true, "<m gain=\"-6.000000\"/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MixerStrip strip;
    strip.fader = c.fader;
    strip.gain = c.gain;
    XMLElement element("m");
    EXPECT_EQ(strip.SaveXml(element), c.wrote);
    EXPECT_EQ(Lines(element.ToString()), c.text);
  }
  MixerStrip withEffect;
  withEffect.effects = {KnownEffect()};
  XMLElement element("m");
  EXPECT_TRUE(withEffect.SaveXml(element));
  EXPECT_EQ(ChildNames(element), std::vector<std::string>{"effects"});
}

TEST(MixerStripXml, ReadingReplacesTheWholeStrip) {
  SceneFixture f;
  MixerStrip strip;
  strip.fader = 0.25f;
  strip.effects = {KnownEffect()};
  XMLElement gainOnly("<live gain=\"-6\"/>");
  strip.LoadXml(f.scene.get(), gainOnly);
  EXPECT_EQ(strip.gain, -6.0f);
  EXPECT_EQ(strip.fader, 1.0f);
  EXPECT_TRUE(strip.effects.empty());

  const std::string text = "<live fader=\"0.500000\"><effects><e clsid=\"" +
                           GuidToXmlText(kUnknownEffect) + "\"/><x clsid=\"" +
                           GuidToXmlText(kKnownEffect) + "\"/></effects></live>";
  XMLElement element(text.c_str());
  strip.LoadXml(f.scene.get(), element);
  strip.LoadXml(f.scene.get(), element);
  EXPECT_EQ(strip.fader, 0.5f);
  EXPECT_EQ(strip.effects.size(), 1u) << "unknown class dropped; read twice, no duplicates";
}
