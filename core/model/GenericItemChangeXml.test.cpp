// The XML forms that the snapshot action stores: the file rules of the attributes, the defaults of
// missing ones, loading in place, and the guards against foreign or self-containing input.
#include "model/ModelXml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/MODPLAYERDATA.h"
#include "model/AE.h"
#include "model/AUDIODATA.h"
#include "model/CHANNEL.h"
#include "model/EFFX.h"
#include "model/PART.h"
#include "model/PartTestSupport.h"
#include "model/TRACK.h"

namespace {

std::string Attribute(const XML3::XMLElement& element, const char* name) {
  const auto v = element.GetVariable(name);
  return v ? v->GetValue() : std::string("(none)");
}

}  // namespace

TEST(GenericItemChangeXml, FadeAttributesFollowTheFileRules) {
  struct Case {
    PARTFADE fade;
    const char* fin;
    const char* fout;
    const char* tol;
    const char* leftmode;
  };
  const std::vector<Case> cases = {
      {PARTFADE{}, "0", "0", "(none)", "(none)"},
      {PARTFADE{-5, 7, -1, 2, {}, 3, 0, 0}, "-5", "7", "3", "(none)"},
      {PARTFADE{9000000000LL, 1, 4, 0, {}, 0, 0, 0}, "9000000000", "1", "(none)", "4"},
  };
  for (const auto& c : cases) {
    XML3::XMLElement element("p");
    PartFadeSaveXml(c.fade, element);
    EXPECT_EQ(Attribute(element, "fin"), c.fin);
    EXPECT_EQ(Attribute(element, "fout"), c.fout);
    EXPECT_EQ(Attribute(element, "fadeapplytol"), c.tol);
    EXPECT_EQ(Attribute(element, "leftmode"), c.leftmode);
    PARTFADE back{1, 1, 1, 1, {}, 1, 1, 1};
    PartFadeLoadXml(back, element);
    EXPECT_EQ(back.fin, c.fade.fin);
    EXPECT_EQ(back.fout, c.fade.fout);
    EXPECT_EQ(back.fadeapplytol, c.fade.fadeapplytol);
    EXPECT_EQ(back.leftmode, c.fade.leftmode > 0 ? c.fade.leftmode : 0);
    EXPECT_EQ(back.rightmode, c.fade.rightmode > 0 ? c.fade.rightmode : 0);
  }
}

TEST(GenericItemChangeXml, MissingPartAttributesGiveTheConstructedDefaults) {
  auto part = std::make_shared<PART>();
  part->volume = 0.5f;
  part->fadeoff = 0;
  part->agvz = 3.0f;
  part->ov_w = 0.5f;
  part->notes = L"notes";
  part->milk = {1};
  XML3::XMLElement element(
      "<p n=\"named\" agvz=\"0.005\" g=\"{00000001-0002-0003-0405-060708090A0B}\"/>");
  PartLoadXml(*part, part, nullptr, std::wstring(), element);
  EXPECT_EQ(part->name, L"named");
  EXPECT_EQ(part->volume, 1.0f);
  EXPECT_EQ(part->fadeoff, 1);
  EXPECT_EQ(part->agvz, 1.0f);
  EXPECT_EQ(part->ov_w, 1.0f);
  EXPECT_TRUE(part->notes.empty());
  EXPECT_TRUE(part->milk.empty());
  EXPECT_EQ(GuidToXmlText(part->g), "{00000001-0002-0003-0405-060708090A0B}");
}

TEST(GenericItemChangeXml, PayloadRecordsAreWrittenByPartKind) {
  auto part = MakePartWithChannel();
  AddChannel(part);
  part->channels[1]->audio->ss = 8;
  XML3::XMLElement plain("p");
  PartSaveXml(*part, plain);
  ASSERT_NE(plain.FindElement("channels"), nullptr);
  EXPECT_EQ(plain.FindElement("channels")->GetChildrenNum(), 2u);
  EXPECT_EQ(Attribute(*XML3::XMLElement::ChildAt(*plain.FindElement("channels"), 1), "ss"), "8");

  part->channels[0]->modp = std::make_shared<MODPLAYERDATA>();
  XML3::XMLElement tracker("p");
  PartSaveXml(*part, tracker);
  EXPECT_EQ(tracker.FindElement("channels")->GetChildrenNum(), 1u);

  CoCreateGuid(&part->ghost);
  XML3::XMLElement ghost("p");
  PartSaveXml(*part, ghost);
  EXPECT_EQ(ghost.FindElement("channels"), nullptr);

  // "ss" reads 8 as 8 and anything else as 4.
  part->ghost = GUID{};
  auto* m = XML3::XMLElement::ChildAt(*plain.FindElement("channels"), 1).get();
  m->FindVariable("ss", true)->SetValue("2");
  PartLoadXml(*part, part, nullptr, std::wstring(), plain);
  EXPECT_EQ(part->channels[1]->audio->ss, 4u);
}

TEST(GenericItemChangeXml, LoadingChangesNoListMembership) {
  auto part = MakePartWithChannel();
  auto effect = std::make_shared<EFFX>();
  part->effects.push_back(effect);
  const std::string text = PartXmlText(*part);
  auto added = std::make_shared<EFFX>();
  part->effects.push_back(added);
  auto take = std::make_shared<PART>();
  part->takes.push_back(take);
  effect->opacity = 0.5f;
  XML3::XML document;
  ASSERT_TRUE(ParseSnapshotText(text, "p", document));
  PartLoadXml(*part, part, nullptr, std::wstring(), *document.GetRootElement());
  EXPECT_EQ(part->effects, (std::vector<std::shared_ptr<EFFX>>{effect, added}));
  EXPECT_EQ(part->takes, (std::vector<std::shared_ptr<PART>>{take}));
  EXPECT_EQ(effect->opacity, 1.0f);
}

TEST(GenericItemChangeXml, EffectsWithEqualIdentitiesPairUpInOrder) {
  auto part = std::make_shared<PART>();
  auto first = std::make_shared<EFFX>();
  first->adjustment = 1;
  auto clone = std::static_pointer_cast<EFFX>(first->Clone());
  clone->adjustment = 2;
  part->effects = {first, clone};
  const std::string text = PartXmlText(*part);
  first->adjustment = 7;
  clone->adjustment = 8;
  XML3::XML document;
  ASSERT_TRUE(ParseSnapshotText(text, "p", document));
  PartLoadXml(*part, part, nullptr, std::wstring(), *document.GetRootElement());
  EXPECT_EQ(first->adjustment, 1);
  EXPECT_EQ(clone->adjustment, 2);
}

TEST(GenericItemChangeXml, APartListHoldingItsOwnerDoesNotRecurse) {
  auto part = std::make_shared<PART>();
  part->name = L"self";
  part->takes.push_back(part);
  part->attachedparts.push_back(part);
  const std::string text = PartXmlText(*part);
  XML3::XML document;
  ASSERT_TRUE(ParseSnapshotText(text, "p", document));
  EXPECT_EQ(document.GetRootElement()->FindElement("takes")->GetChildrenNum(), 0u);
  part->name = L"changed";
  PartLoadXml(*part, part, nullptr, std::wstring(), *document.GetRootElement());
  EXPECT_EQ(part->name, L"self");
  part->takes.clear();
  part->attachedparts.clear();
}

TEST(GenericItemChangeXml, TrackRulesOfTheFileForm) {
  auto track = std::make_shared<TRACK>();
  track->wave = 1;
  track->rtf1 = 1.0005f;
  XML3::XMLElement element("t");
  TrackSaveXml(*track, element);
  EXPECT_EQ(Attribute(element, "wave"), "(none)");
  EXPECT_EQ(Attribute(element, "rtf1"), "(none)");
  EXPECT_EQ(element.FindElement("live"), nullptr);
  EXPECT_EQ(Attribute(element, "nch"), "1");

  element.FindVariable("excludevideo", true)->SetValue("1");
  element.FindVariable("nch", true)->SetValue("6");
  track->wave = 5;
  TrackLoadXml(*track, track, nullptr, std::wstring(), element);
  EXPECT_EQ(track->videoVisible, 0);
  EXPECT_EQ(track->wave, 1u);
  EXPECT_EQ(track->rtf1, 1.0f);
  EXPECT_EQ(track->cachedChannelCount, 6u);
}

TEST(GenericItemChangeXml, SnapshotTextsAreRefusedUnderAnotherRoot) {
  auto part = std::make_shared<PART>();
  XML3::XML document;
  EXPECT_TRUE(ParseSnapshotText(PartXmlText(*part), "p", document));
  EXPECT_FALSE(ParseSnapshotText(PartXmlText(*part), "t", document));
  EXPECT_FALSE(ParseSnapshotText(std::string(), "e", document));
  EXPECT_FALSE(ParseSnapshotText("no element", "effect", document));
  EXPECT_FALSE(ParseSnapshotText("<p><!-- open", "p", document));
}

TEST(GenericItemChangeXml, GuidTexts) {
  GUID g;
  CoCreateGuid(&g);
  const std::string text = GuidToXmlText(g);
  EXPECT_EQ(text.size(), 38u);
  EXPECT_TRUE(IsEqualGUID(GuidFromXmlText(text), g));
  EXPECT_TRUE(IsEqualGUID(GuidFromXmlText(text.substr(1, 36)), g));
  for (const char* bad : {"", "{}", "{0000000-0000-0000-0000-000000000000}", "not a guid",
                          "{00000000-0000-0000-0000-00000000000G}"}) {
    EXPECT_TRUE(IsEqualGUID(GuidFromXmlText(bad), GUID{})) << bad;
  }
}
