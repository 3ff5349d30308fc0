// The transition's element as its callers see it: what is written when, what reading restores,
// the reader's defaults (which differ from a new transition's) and its answers to broken input.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/AE.h"
#include "shell/W.h"
#include "transitions/TRANSITION.h"
#include "xml3/XML3.h"

namespace {

constexpr GUID kGuidA = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

std::string Attribute(const XML3::XMLElement& element, const char* name) {
  const auto variable = element.GetVariable(name);
  return variable ? variable->GetValue() : std::string("(missing)");
}

// A window with a project and a device at `deviceRate` in W::Windows(), taken out at the end.
class TransitionXml : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_shared<W>();
    window_->audioDevice.sampleRate = 48000;
    auto scene = std::make_shared<AE>();
    window_->scenes.push_back(scene);
    window_->currentScene = scene;
    scene->owner = window_.get();
    W::Windows().push_back(window_);
  }
  void TearDown() override { W::Windows().clear(); }

  std::shared_ptr<W> window_;
};

}  // namespace

TEST_F(TransitionXml, RichTransitionElementInFull) {
  TRANSITION t;
  t.clsid = kGuidA;
  t.blend.blendMode = 18;
  t.blend.effectOpacity = 0.5f;
  t.reversed = true;
  t.audioFade = 1;
  t.length = 96000;
  t.level = 0.25f;
  t.movingType = 3;
  t.afteff = 2;
  t.atleft = 1;
  XML3::XMLElement element;
  t.SaveXml(element);
  XML3::XMLSerialization compact;
  compact.compact = true;
  EXPECT_EQ(element.ToString(&compact),
            "<e clsid=\"{01234567-89AB-CDEF-0123-456789ABCDEF}\" r=\"1\" ad=\"1\" smp=\"96000\" le=\"0.250000\" "
            "am=\"3\" afteff=\"2\" atleft=\"1\"><gmask /><bie blend_mode=\"18\" blend_eo=\"0.500000\"/></e>");
}

TEST_F(TransitionXml, WrittenReadAndWrittenAgainIsTheSame) {
  TRANSITION source;
  source.blend.prim = 4;
  source.reversed = true;
  source.length = 12345;
  source.level = 0.5f;
  source.afteff = 0;
  source.atleft = 1;
  XML3::XMLElement element;
  source.SaveXml(element);
  TRANSITION target;
  target.LoadXml(element);
  EXPECT_TRUE(target.reversed);
  EXPECT_EQ(target.length, 12345u);
  EXPECT_EQ(target.blend.prim, 4);
  EXPECT_EQ(target.afteff, 0);  // although a new transition starts at 1
  XML3::XMLElement again;
  target.SaveXml(again);
  EXPECT_EQ(again.ToString(), element.ToString());
  target.LoadXml(element);
  XML3::XMLElement third;
  target.SaveXml(third);
  EXPECT_EQ(third.ToString(), element.ToString());
}

TEST_F(TransitionXml, WhatIsWritten) {
  struct Case {
    const char* label;
    std::function<void(TRANSITION&)> setup;
    std::function<void(XML3::XMLElement&)> check;
  };
  const Case cases[] = {
      {"a new transition: r, smp, afteff and an empty bie", [](TRANSITION&) {},
       [](XML3::XMLElement& x) {
         EXPECT_EQ(Attribute(x, "r"), "0");
         EXPECT_EQ(Attribute(x, "smp"), "48000");
         EXPECT_EQ(Attribute(x, "afteff"), "1");
         EXPECT_EQ(Attribute(x, "le"), "(missing)");
         EXPECT_EQ(Attribute(x, "ad"), "(missing)");
         EXPECT_EQ(Attribute(x, "am"), "(missing)");
         EXPECT_EQ(Attribute(x, "atleft"), "(missing)");
         ASSERT_TRUE(x.FindElement("bie"));
         EXPECT_EQ(x.FindElement("bie")->GetVariableNum(), 0u);
       }},
      {"afteff 0 is not written", [](TRANSITION& t) { t.afteff = 0; },
       [](XML3::XMLElement& x) { EXPECT_EQ(Attribute(x, "afteff"), "(missing)"); }},
      {"level 0.25", [](TRANSITION& t) { t.level = 0.25f; },
       [](XML3::XMLElement& x) { EXPECT_EQ(Attribute(x, "le"), "0.250000"); }},
      {"level above 1 is not written", [](TRANSITION& t) { t.level = 1.5f; },
       [](XML3::XMLElement& x) { EXPECT_EQ(Attribute(x, "le"), "(missing)"); }},
      {"a length beyond 32 bits", [](TRANSITION& t) { t.length = 18446744073709551615ull; },
       [](XML3::XMLElement& x) { EXPECT_EQ(Attribute(x, "smp"), "18446744073709551615"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TRANSITION t;
    c.setup(t);
    XML3::XMLElement element;
    t.SaveXml(element);
    c.check(element);
  }
}

TEST_F(TransitionXml, ReaderDefaultsAndBrokenInput) {
  struct Case {
    const char* label;
    const char* xml;
    uint32_t deviceRate;
    std::function<void(const TRANSITION&)> check;
  };
  const Case cases[] = {
      {"an empty element: the reader's defaults", "<e/>", 48000,
       [](const TRANSITION& t) {
         EXPECT_EQ(t.length, 48000u);
         EXPECT_FLOAT_EQ(t.level, 1.0f);
         EXPECT_EQ(t.movingType, 0);
         EXPECT_EQ(t.audioFade, 0);
         EXPECT_EQ(t.atleft, 0);
         EXPECT_EQ(t.afteff, 0);
         EXPECT_FALSE(t.reversed);
         EXPECT_EQ(t.blend.blendMode, -1);
       }},
      {"milliseconds at the device's rate", R"(<e ms="500"/>)", 48000,
       [](const TRANSITION& t) { EXPECT_EQ(t.length, 24000u); }},
      {"milliseconds win over samples", R"(<e ms="500" smp="7"/>)", 44100,
       [](const TRANSITION& t) { EXPECT_EQ(t.length, 22050u); }},
      {"milliseconds without a device rate count at 48000", R"(<e ms="250"/>)", 0,
       [](const TRANSITION& t) { EXPECT_EQ(t.length, 12000u); }},
      {"a length of 0 becomes 48000", R"(<e smp="0"/>)", 48000,
       [](const TRANSITION& t) { EXPECT_EQ(t.length, 48000u); }},
      {"negative milliseconds are passed over", R"(<e ms="-5" smp="100"/>)", 48000,
       [](const TRANSITION& t) { EXPECT_EQ(t.length, 100u); }},
      {"any non-zero r reverses", R"(<e r="7"/>)", 48000, [](const TRANSITION& t) { EXPECT_TRUE(t.reversed); }},
      {"numbers that do not scan or are not finite", R"(<e smp="many" le="nan" am="x" r="?"/>)", 48000,
       [](const TRANSITION& t) {
         EXPECT_EQ(t.length, 48000u);
         EXPECT_FLOAT_EQ(t.level, 1.0f);
         EXPECT_EQ(t.movingType, 0);
         EXPECT_FALSE(t.reversed);
       }},
      {"unknown transforms are dropped",
       R"(<e><bie blend_mode="2"><TargetTransforms><t n="nothing known"/></TargetTransforms></bie></e>)", 48000,
       [](const TRANSITION& t) {
         EXPECT_EQ(t.blend.blendMode, 2);
         EXPECT_TRUE(t.blend.targetTransforms.empty());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    window_->audioDevice.sampleRate = c.deviceRate;
    TRANSITION t;
    t.reversed = true;
    t.movingType = 9;
    XML3::XMLElement element(c.xml);
    t.LoadXml(element);
    c.check(t);
  }
}
