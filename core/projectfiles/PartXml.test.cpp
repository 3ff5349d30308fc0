// The part element as a caller sees it: the whole text written for a rich part, a written element
// read into a fresh part and written again, reading twice into one part, the values the reader
// gives for omitted or hostile attributes, nested parts (takes, versions, attached parts, the part
// before rasterization) with their depth limit, effects and inside transitions made through the
// scene, and the freeze-entry list.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "midi/MIDIDATA.h"
#include "instruments/MODPLAYERDATA.h"
#include "model/AE.h"
#include "model/AUDIODATA.h"
#include "model/CHANNEL.h"
#include "model/EFFX.h"
#include "model/PART.h"
#include "model/VIDEODATA.h"
#include "projectfiles/ElementTestSupport.h"
#include "text/GuidText.h"
#include "transitions/TRANSITION.h"
#include "updater/PartTransform.h"
#include "xml3/XML.h"

namespace {

using XML3::XMLElement;
using element_test::Attribute;
using element_test::ChildNames;

constexpr const wchar_t* kFolder = L"C:\\no-such-project-folder";
constexpr const char* kGuidA = "{11111111-2222-3333-4444-555555555555}";
constexpr const char* kGuidB = "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";
constexpr const char* kGuidC = "{01234567-89AB-CDEF-0123-456789ABCDEF}";

std::string Text(const XMLElement& element) { return element.ToString(); }
std::string Canonical(const std::string& text) { return Text(XMLElement(text.c_str())); }

std::string Written(PART& part) {
  XMLElement element("p");
  part.SaveXml(element);
  return Text(element);
}

std::shared_ptr<PART> Read(const std::string& text, AE* project) {
  XMLElement element(text.c_str());
  auto part = std::make_shared<PART>();
  part->LoadXml(part, project, kFolder, element);
  return part;
}

// A part as the reader leaves it: with an automation holder.
std::shared_ptr<PART> NamedPart(const wchar_t* name, const char* guid) {
  auto part = std::make_shared<PART>();
  part->name = name;
  part->g = GuidFromXmlText(guid);
  part->vis = std::make_shared<EFFX>();
  return part;
}

std::shared_ptr<PART> RichPart() {
  auto part = NamedPart(L"Lead \u00fc", kGuidA);
  part->fades.fin = 100;
  part->fades.fout = 200;
  part->fades.fadeapplytol = 1;
  part->fades.leftmode = 2;
  part->fadeoff = 0;
  part->take = 2;
  part->notes = L"Notes";
  part->volume = 0.25f;
  part->locked = 2;
  part->muted = true;
  part->visual = 1;
  part->subname = 3;
  part->obm = 4;
  part->oom = 0.5f;
  part->acf = 1;
  part->agvz = 2.5f;
  part->FreezePositions = MakeFreezePositions({{10, 0, 0, nullptr}, {20, 1, 2, nullptr}});
  part->iae = true;
  part->outpan.points.push_back({0.5f, 0.25f});
  part->ov_w = 0.5f;
  part->attachedheight = 25.0f;
  auto attached = NamedPart(L"Attached", kGuidB);
  attached->attachedheight = 12.0f;
  part->attachedparts.push_back(attached);
  part->before_raster = NamedPart(L"Raster", kGuidC);
  part->pos = 96000;
  part->ctnl = 1;
  part->bc = L"bc";
  part->milk = {'m', 'i', 'l', 'k'};
  part->takes.push_back(NamedPart(L"Take", kGuidB));
  part->parttransformdata = PARTTRANSFORMSTRUCT{1, 2, L"tool -x"};
  part->version = 2;
  part->versionname = L"Second";
  auto shown = std::make_shared<PARTVERSION>();
  shown->part = NamedPart(L"Version", kGuidC);
  shown->pv_Invisible = 1;
  part->versions.push_back(shown);
  auto channel = std::make_shared<CHANNEL>(part);
  channel->g = GuidFromXmlText(kGuidC);
  channel->midi = std::make_shared<MIDIDATA>();
  channel->midi->rawguido = "[ c d e ]";
  channel->audio->ss = 8;
  channel->audio->stretcher = std::make_shared<AudioStretchSettings>(48000, 1, 0.5);
  part->channels.push_back(channel);
  part->contentLength = 72000;
  return part;
}

// A nested part as written: `before` attributes, pos, n, g, then `after` attributes.
std::string Nested(const char* name, const char* title, const char* guid, const std::string& before = "",
                   const std::string& after = "") {
  return std::string("<") + name + " " + before + "pos=\"0\" n=\"" + title + "\" g=\"" + guid + "\"" + after +
         "><vis/><channels/></" + name + ">";
}

TEST(PartXml, RichPartWholeText) {
  auto part = RichPart();
  // The midi body is the MIDI payload's own element.
  XMLElement midi("midi");
  part->channels[0]->midi->SaveXml(midi);
  const std::string expected =
      std::string("<p fin=\"100\" fout=\"200\" fadeapplytol=\"1\" leftmode=\"2\" fadeoff=\"0\" take=\"2\" "
                  "notes=\"Notes\" volume=\"0.250000\" locked=\"2\" muted=\"1\" visual=\"1\" subname=\"3\" "
                  "obm=\"4\" oom=\"0.500000\" acf=\"1\" agvz=\"2.500000\" iae=\"1\" ov_x=\"0.000000\" "
                  "ov_y=\"0.000000\" ov_w=\"0.500000\" ov_h=\"1.000000\" attachedheight=\"25.000000\" "
                  "pos=\"96000\" ctnl=\"1\" rawguidolen=\"72000\" n=\"Lead \xC3\xBC\" bc=\"bc\" g=\"") +
      kGuidA + "\" milk=\"MILK\" version=\"2\" versionname=\"Second\" stretch=\"0.500000\">" +
      "<FreezePositions><fp pp=\"10\" le=\"0\" ri=\"0\"/><fp pp=\"20\" le=\"1\" ri=\"2\"/></FreezePositions>" +
      "<outpan><pt x=\"0.500000\" y=\"0.250000\"/></outpan>" +
      "<attachedparts>" + Nested("ap", "Attached", kGuidB, "attachedheight=\"12.000000\" ") + "</attachedparts>" +
      "<before_raster>" + Nested("ap", "Raster", kGuidC) + "</before_raster>" +
      "<vis/>" + "<takes>" + Nested("p", "Take", kGuidB) + "</takes>" +
      "<parttransformdata from=\"1\" to=\"2\" cmdline=\"tool -x\"/>" +
      "<versions>" + Nested("p", "Version", kGuidC, "", " pv_Invisible=\"1\"") + "</versions>" +
      "<channels><m f=\"\" g=\"" + kGuidC + "\" ss=\"8\">" + Text(midi) + "</m></channels></p>";
  XMLElement element("p");
  part->SaveXml(element);
  // The byte block is Base64 with line breaks; compared apart from the rest.
  EXPECT_EQ(Base64Decode(*element.GetVariable("milk")), (std::vector<unsigned char>{'m', 'i', 'l', 'k'}));
  element.FindVariable("milk")->SetValue("MILK");
  EXPECT_EQ(Text(element), Canonical(expected));
}

TEST(PartXml, WrittenReadWrittenAgainIsIdentical) {
  AE project;
  auto part = RichPart();
  part->fgcol2.color = D2D1_COLOR_F{1.0f, 0.5f, 0.0f, 1.0f};
  const std::string first = Written(*part);
  const auto back = Read(first, &project);
  EXPECT_EQ(Written(*back), first);
  ASSERT_EQ(back->channels.size(), 1u);
  EXPECT_EQ(back->channels[0]->audio->ss, 8u);
  ASSERT_TRUE(back->channels[0]->audio->stretcher);
  EXPECT_DOUBLE_EQ(back->channels[0]->audio->stretcher->getTimeRatio(), 0.5);
  EXPECT_EQ(back->takes.size(), 1u);
  ASSERT_EQ(back->versions.size(), 1u);
  EXPECT_EQ(back->versions[0]->pv_Invisible, 1);
  EXPECT_EQ(std::any_cast<PARTTRANSFORMSTRUCT>(back->parttransformdata).cmdline, L"tool -x");
  EXPECT_EQ(back->milk, part->milk);
  EXPECT_EQ(back->fgcol2.color.g, 0.5f);
  EXPECT_FALSE(back->fgcol.IsVisible());
  EXPECT_EQ(back->ownerScene.lock(), nullptr);  // the scene is held by no window here
}

TEST(PartXml, ReadingTwiceGivesNoDuplicates) {
  AE project;
  auto part = RichPart();
  part->effects.push_back(std::make_shared<EFFX>());
  XMLElement element("p");
  part->SaveXml(element);
  XMLElement effect("<e n=\"mute\"/>");
  element.FindElement("effects", true)->InsertElement(SIZE_MAX, effect);
  XMLElement transition("<trs n=\"trs_fade\"/>");
  element.FindElement("TransitionsInside", true)->InsertElement(SIZE_MAX, transition);

  // Effects made anew get identities of their own; the rest of the text must not change.
  const auto withoutEffects = [](PART& p) {
    XMLElement written(Written(p).c_str());
    written.RemoveElement(written.FindElement("effects").get());
    written.RemoveElement(written.FindElement("TransitionsInside").get());
    return Text(written);
  };
  auto target = std::make_shared<PART>();
  target->LoadXml(target, &project, kFolder, element);
  const std::string once = withoutEffects(*target);
  target->LoadXml(target, &project, kFolder, element);
  EXPECT_EQ(withoutEffects(*target), once);
  EXPECT_EQ(target->takes.size(), 1u);
  EXPECT_EQ(target->versions.size(), 1u);
  EXPECT_EQ(target->attachedparts.size(), 1u);
  EXPECT_EQ(target->channels.size(), 1u);
  EXPECT_EQ(target->effects.size(), 1u);
  EXPECT_EQ(target->TransitionsInside.size(), 1u);
  ASSERT_TRUE(target->FreezePositions);
  EXPECT_EQ(target->FreezePositions->entries.size(), 2u);
}

// The reader's defaults for omitted attributes: those of the element format, which for some
// values differ from a new part's.
TEST(PartXml, ReaderDefaultsOfOmittedValues) {
  AE project;
  const auto fresh = std::make_shared<PART>();
  const auto part = Read("<p/>", &project);
  EXPECT_EQ(part->g, GUID{}) << "a missing g is the null GUID, not the constructor's new one";
  EXPECT_NE(fresh->g, GUID{});
  EXPECT_EQ(part->ghost, GUID{});
  EXPECT_EQ(part->name, fresh->name);
  EXPECT_EQ(part->volume, 1.0f);
  EXPECT_EQ(part->agvz, 1.0f);
  EXPECT_EQ(part->fadeoff, 1);
  EXPECT_EQ(part->ov_x, 0.0f);
  EXPECT_EQ(part->ov_w, 1.0f);
  EXPECT_EQ(part->ov_h, 1.0f);
  EXPECT_EQ(part->take, 0u);
  EXPECT_EQ(part->pos, 0u);
  EXPECT_EQ(part->locked, 0u);
  EXPECT_FALSE(part->muted);
  EXPECT_FALSE(part->iae);
  EXPECT_EQ(part->attachedheight, 0.0f);
  EXPECT_TRUE(part->channels.empty());
  EXPECT_TRUE(part->effects.empty());
  EXPECT_FALSE(part->FreezePositions);
  EXPECT_FALSE(part->parttransformdata.has_value());
  EXPECT_TRUE(part->outpan.empty());
  EXPECT_TRUE(part->vis) << "every part read gets its automation holder";
  EXPECT_EQ(part->fades.fin, 0);
}

struct ReadCase {
  const char* label;
  std::string text;
  bool withProject;
  std::function<void(const PART&)> check;
};

TEST(PartXml, ReaderRules) {
  const std::string rawGuido = "<channels><m><midi rawguido=\"WyBjIGQgZSBd\"/></m></channels>";
  const std::vector<ReadCase> cases = {
      {"agvz 0.005 becomes 1.0", "<p agvz=\"0.005\"/>", true, [](const PART& p) { EXPECT_EQ(p.agvz, 1.0f); }},
      {"agvz 0.5 stays", "<p agvz=\"0.5\"/>", true, [](const PART& p) { EXPECT_EQ(p.agvz, 0.5f); }},
      {"raw Guido length defaults to one second at the project rate", "<p>" + rawGuido + "</p>", true,
       [](const PART& p) { EXPECT_EQ(p.contentLength, 48000u); }},
      {"raw Guido length read", "<p rawguidolen=\"12345\">" + rawGuido + "</p>", true,
       [](const PART& p) { EXPECT_EQ(p.contentLength, 12345u); }},
      {"stretch 1.0004 makes no stretcher", "<p stretch=\"1.0004\"><channels><m/></channels></p>", true,
       [](const PART& p) { EXPECT_FALSE(p.channels[0]->audio->stretcher); }},
      {"stretch 0.5 makes one", "<p stretch=\"0.5\"><channels><m/><m/></channels></p>", true,
       [](const PART& p) {
         ASSERT_TRUE(p.channels[0]->audio->stretcher);
         EXPECT_DOUBLE_EQ(p.channels[0]->audio->stretcher->getTimeRatio(), 0.5);
         const auto* settings = dynamic_cast<const AudioStretchSettings*>(p.channels[0]->audio->stretcher.get());
         ASSERT_TRUE(settings);
         EXPECT_EQ(settings->channels, 2u);
         EXPECT_EQ(settings->options, 0x10001u);
         EXPECT_FALSE(p.channels[1]->audio->stretcher);
       }},
      {"stretch -2 makes none", "<p stretch=\"-2\"><channels><m/></channels></p>", true,
       [](const PART& p) { EXPECT_FALSE(p.channels[0]->audio->stretcher); }},
      {"stretch inf makes none", "<p stretch=\"inf\"><channels><m/></channels></p>", true,
       [](const PART& p) { EXPECT_FALSE(p.channels[0]->audio->stretcher); }},
      {"stretch nan makes none", "<p stretch=\"nan\"><channels><m/></channels></p>", true,
       [](const PART& p) { EXPECT_FALSE(p.channels[0]->audio->stretcher); }},
      {"stretch 1e300 makes none", "<p stretch=\"1e300\"><channels><m/></channels></p>", true,
       [](const PART& p) { EXPECT_FALSE(p.channels[0]->audio->stretcher); }},
      {"an attached part is at least 10 high", "<p><attachedparts><ap attachedheight=\"5\"/><ap/><ap attachedheight=\"30\"/></attachedparts></p>", true,
       [](const PART& p) {
         ASSERT_EQ(p.attachedparts.size(), 3u);
         EXPECT_EQ(p.attachedparts[0]->attachedheight, 10.0f);
         EXPECT_EQ(p.attachedparts[1]->attachedheight, 10.0f);
         EXPECT_EQ(p.attachedparts[2]->attachedheight, 30.0f);
       }},
      {"the last before_raster child wins", "<p><before_raster><ap n=\"one\"/><ap n=\"two\"/></before_raster></p>", true,
       [](const PART& p) {
         ASSERT_TRUE(p.before_raster);
         EXPECT_EQ(p.before_raster->name, L"two");
       }},
      {"an empty FreezePositions leaves no holder", "<p><FreezePositions/></p>", true,
       [](const PART& p) { EXPECT_FALSE(p.FreezePositions); }},
      {"freeze entries of any name, run-time state empty", "<p><FreezePositions><fp pp=\"5\"/><x pp=\"7\" le=\"1\" ri=\"2\"/></FreezePositions></p>", true,
       [](const PART& p) {
         ASSERT_TRUE(p.FreezePositions);
         ASSERT_EQ(p.FreezePositions->entries.size(), 2u);
         EXPECT_EQ(p.FreezePositions->entries[1].pp, 7u);
         EXPECT_EQ(p.FreezePositions->entries[1].ri, 2u);
         EXPECT_FALSE(p.FreezePositions->entries[1].frame);
       }},
      {"without a project the takes are not read; the rest is",
       "<p><takes><p/></takes><attachedparts><ap/></attachedparts><versions><p pv_Invisible=\"3\"/></versions><before_raster><ap/></before_raster></p>", false,
       [](const PART& p) {
         EXPECT_TRUE(p.takes.empty());
         EXPECT_EQ(p.attachedparts.size(), 1u);
         ASSERT_EQ(p.versions.size(), 1u);
         EXPECT_EQ(p.versions[0]->pv_Invisible, 1);
         EXPECT_TRUE(p.before_raster);
       }},
      {"a ghost keeps its channels element's content out", "<p ghost=\"" + std::string(kGuidB) + "\"><channels/></p>", true,
       [](const PART& p) {
         EXPECT_EQ(p.ghost, GuidFromXmlText(kGuidB));
         EXPECT_TRUE(p.channels.empty());
       }},
      {"unknown effects and transitions are skipped", "<p><effects><e n=\"no-such-effect\"/><e n=\"mute\"/></effects><TransitionsInside><trs n=\"nothing\"/><trs n=\"trs_fade\" anim_trs_to=\"0.5\"/></TransitionsInside></p>", true,
       [](const PART& p) {
         ASSERT_EQ(p.effects.size(), 1u);
         EXPECT_EQ(p.effects[0]->ownerPart.lock().get(), &p);
         ASSERT_EQ(p.TransitionsInside.size(), 1u);
         const AnimationTransition& entry = p.TransitionsInside[0];
         EXPECT_EQ(entry.end, 0.5f);
         EXPECT_EQ(entry.start, 0.0f);
         EXPECT_EQ(entry.intensity, 1.0f);
         EXPECT_EQ(entry.side, 2);
         EXPECT_EQ(entry.transition->ownerPart.lock().get(), &p);
         EXPECT_EQ(entry.transition->insidePart, 1);
       }},
      {"without a project no effect can be made", "<p><effects><e n=\"mute\"/></effects><TransitionsInside><trs n=\"trs_fade\"/></TransitionsInside></p>", false,
       [](const PART& p) {
         EXPECT_TRUE(p.effects.empty());
         EXPECT_TRUE(p.TransitionsInside.empty());
       }},
      {"hostile values read as defaults",
       "<p volume=\"loud\" pos=\"-\" agvz=\"\" g=\"{not-a-guid}\" ghost=\"x\" milk=\"%%%\" take=\"many\" fadeoff=\"?\" "
       "locked=\"\" ov_w=\"wide\" n=\"\"><unknown/><parttransformdata from=\"a\" to=\"\"/></p>", true,
       [](const PART& p) {
         EXPECT_EQ(p.volume, 1.0f);
         EXPECT_EQ(p.pos, 0u);
         EXPECT_EQ(p.agvz, 1.0f);
         EXPECT_EQ(p.g, GUID{});
         EXPECT_EQ(p.ghost, GUID{});
         EXPECT_TRUE(p.milk.empty());
         EXPECT_EQ(p.take, 0u);
         EXPECT_EQ(p.fadeoff, 1);
         EXPECT_EQ(p.ov_w, 1.0f);
         EXPECT_EQ(std::any_cast<PARTTRANSFORMSTRUCT>(p.parttransformdata).from, 0);
       }},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.label);
    AE project;
    const auto part = Read(c.text, c.withProject ? &project : nullptr);
    c.check(*part);
  }
}

struct WriteCase {
  const char* label;
  std::function<void(PART&)> change;
  std::function<void(XMLElement&)> check;
};

TEST(PartXml, WriterRules) {
  const std::vector<WriteCase> cases = {
      {"a new part writes pos, n, g and channels only", [](PART&) {},
       [](XMLElement& e) {
         EXPECT_EQ(element_test::AttributeNames(e), (std::vector<std::string>{"pos", "n", "g"}));
         EXPECT_EQ(ChildNames(e), std::vector<std::string>{"channels"});
       }},
      {"volume 1.0 is left out", [](PART& p) { p.volume = 1.0f; },
       [](XMLElement& e) { EXPECT_EQ(Attribute(e, "volume"), "(missing)"); }},
      {"agvz 1.0005 is left out", [](PART& p) { p.agvz = 1.0005f; },
       [](XMLElement& e) { EXPECT_EQ(Attribute(e, "agvz"), "(missing)"); }},
      {"ov_w alone writes all four", [](PART& p) { p.ov_w = 0.5f; },
       [](XMLElement& e) {
         EXPECT_EQ(Attribute(e, "ov_x"), "0.000000");
         EXPECT_EQ(Attribute(e, "ov_h"), "1.000000");
       }},
      {"attachedheight 10 is left out", [](PART& p) { p.attachedheight = 10.0f; },
       [](XMLElement& e) { EXPECT_EQ(Attribute(e, "attachedheight"), "(missing)"); }},
      {"an empty name is still written", [](PART& p) { p.name.clear(); },
       [](XMLElement& e) { EXPECT_EQ(Attribute(e, "n"), ""); }},
      {"an empty freeze holder writes an empty list", [](PART& p) { p.FreezePositions = MakeFreezePositions({}); },
       [](XMLElement& e) { EXPECT_EQ(e.GetChildren()[0]->GetElementName(), "FreezePositions"); }},
      {"a ghost writes an empty channels element",
       [](PART& p) {
         p.ghost = GuidFromXmlText(kGuidB);
         p.channels.push_back(std::make_shared<CHANNEL>(nullptr));
       },
       [](XMLElement& e) {
         EXPECT_EQ(Attribute(e, "ghost"), kGuidB);
         EXPECT_EQ(e.FindElement("channels")->GetChildrenNum(), 0u);
       }},
      {"a tracker-module part writes its first channel only",
       [](PART& p) {
         for (int i = 0; i < 3; ++i) p.channels.push_back(std::make_shared<CHANNEL>(nullptr));
         p.channels[0]->modp = std::make_shared<MODPLAYERDATA>();
       },
       [](XMLElement& e) { EXPECT_EQ(e.FindElement("channels")->GetChildrenNum(), 1u); }},
      {"only_audio of a file video payload",
       [](PART& p) {
         p.channels.push_back(std::make_shared<CHANNEL>(nullptr));
         auto file = std::make_shared<FILEVIDEODATA>();
         file->audioOnly = 1;
         p.channels[0]->video = file;
       },
       [](XMLElement& e) { EXPECT_EQ(Attribute(e, "only_audio"), "1"); }},
      {"a version record without a part writes an empty p",
       [](PART& p) { p.versions.push_back(std::make_shared<PARTVERSION>()); },
       [](XMLElement& e) {
         ASSERT_TRUE(e.FindElement("versions"));
         EXPECT_EQ(Text(*e.FindElement("versions")), Canonical("<versions><p/></versions>"));
       }},
      {"effects are written by the effects, one e each",
       [](PART& p) {
         p.effects.push_back(std::make_shared<EFFX>());
         p.effects.push_back(std::make_shared<EFFX>());
       },
       [](XMLElement& e) {
         EXPECT_EQ(ChildNames(*e.FindElement("effects")), (std::vector<std::string>{"e", "e"}));
       }},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.label);
    PART part;
    c.change(part);
    XMLElement element("p");
    part.SaveXml(element);
    c.check(element);
  }
}

TEST(PartXml, InsideTransitionEntries) {
  AE project;
  const auto part = Read(
      "<p><TransitionsInside><trs n=\"trs_fade\" anim_trs_from=\"0.25\" anim_trs_to=\"0.75\" "
      "anim_trs_level=\"0.5\" anim_trs_stick=\"0.125\" anim_trs_dir=\"1\"/></TransitionsInside></p>",
      &project);
  ASSERT_EQ(part->TransitionsInside.size(), 1u);
  const AnimationTransition& entry = part->TransitionsInside[0];
  EXPECT_EQ(entry.start, 0.25f);
  EXPECT_EQ(entry.end, 0.75f);
  EXPECT_EQ(entry.intensity, 0.5f);
  EXPECT_EQ(entry.stick, 0.125f);
  EXPECT_EQ(entry.side, 1);
  XMLElement element(Written(*part).c_str());
  ASSERT_EQ(ChildNames(*element.FindElement("TransitionsInside")), std::vector<std::string>{"trs"});
  const auto trs = element.FindElement("TransitionsInside")->GetChildren()[0];
  // The transition's own element comes first, then the entry's values.
  const auto names = element_test::AttributeNames(*trs);
  ASSERT_GE(names.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(names.end() - 5, names.end()),
            (std::vector<std::string>{"anim_trs_from", "anim_trs_to", "anim_trs_level", "anim_trs_stick",
                                      "anim_trs_dir"}));
  EXPECT_EQ(Attribute(*trs, "anim_trs_from"), "0.250000");
  EXPECT_EQ(Attribute(*trs, "anim_trs_stick"), "0.125000");
  EXPECT_EQ(Attribute(*trs, "anim_trs_dir"), "1");
}

// Nested parts beyond the depth limit are dropped, whatever the nesting, and a part that lists
// itself is written once.
TEST(PartXml, NestingIsBounded) {
  AE project;
  for (const char* list : {"takes", "versions", "attachedparts", "before_raster"}) {
    SCOPED_TRACE(list);
    const std::string open = std::string("<p><") + list + ">";
    const std::string close = std::string("</") + list + "></p>";
    std::string text = "<p/>";
    for (int i = 0; i < 200; ++i) text = open + text + close;
    const auto part = Read(text, &project);
    int depth = 0;
    for (const PART* p = part.get(); p; ++depth) {
      if (!p->takes.empty()) p = p->takes[0].get();
      else if (!p->versions.empty()) p = p->versions[0]->part.get();
      else if (!p->attachedparts.empty()) p = p->attachedparts[0].get();
      else p = p->before_raster.get();
    }
    EXPECT_EQ(depth, 65);
  }
  auto cyclic = std::make_shared<PART>();
  cyclic->takes.push_back(cyclic);
  cyclic->attachedparts.push_back(cyclic);
  XMLElement element("p");
  cyclic->SaveXml(element);
  EXPECT_EQ(element.FindElement("takes")->GetChildrenNum(), 0u);
  cyclic->takes.clear();
  cyclic->attachedparts.clear();
}

TEST(PartXml, EffectsAskedForDemonstrationSettingsStillLoad) {
  AE project;
  const auto part = Read("<p><effects><e n=\"mute\" rol=\"1\"/><e n=\"mute\" rol=\"2\"/></effects></p>", &project);
  EXPECT_EQ(part->effects.size(), 2u);
}

}  // namespace
