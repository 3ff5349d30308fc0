// The video effect's element and the blend record's element as their callers see them: what is
// written when, what reading restores (transforms made by the effect framework through the
// current project), the reader's defaults and its answers to broken input.
#include <gtest/gtest.h>

#include <objbase.h>
#include <wincodec.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effects/Transform2DEffect.h"
#include "clipfx/VIDEOEFFECT.h"
#include "model/AE.h"
#include "shell/W.h"
#include "videngine/BITMAPMASK.h"
#include "xml3/XML3.h"

namespace {

constexpr GUID kGuidA = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
constexpr GUID kGuidB = {0xFEDCBA98, 0x7654, 0x3210, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};

std::string Attribute(const XML3::XMLElement& element, const char* name) {
  const auto variable = element.GetVariable(name);
  return variable ? variable->GetValue() : std::string("(missing)");
}

std::vector<std::string> ChildNames(const XML3::XMLElement& element) {
  std::vector<std::string> names;
  for (const auto& child : element.GetChildren()) names.push_back(child->GetElementName());
  return names;
}

std::string Compact(const XML3::XMLElement& element) {
  XML3::XMLSerialization options;
  options.compact = true;
  return element.ToString(&options);
}

// A window with a project in W::Windows(), taken out again at the end.
class VideoEffectXml : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_shared<W>();
    scene_ = std::make_shared<AE>();
    window_->scenes.push_back(scene_);
    window_->currentScene = scene_;
    scene_->owner = window_.get();
    W::Windows().push_back(window_);
  }
  void TearDown() override { W::Windows().clear(); }

  // A 2-D transform made by the effect framework, with a known identity.
  static std::shared_ptr<EFFX> Transform(const GUID& id) {
    auto transform = CreateTransform2DEffect();
    if (transform) transform->clsid = id;
    return transform;
  }

  std::shared_ptr<W> window_;
  std::shared_ptr<AE> scene_;
};

std::string TransformText(EFFX& transform) {
  XML3::XMLElement t("t");
  transform.SaveXml(t);
  return Compact(t);
}

}  // namespace

TEST_F(VideoEffectXml, RichVideoEffectElementInFull) {
  VIDEOEFFECT effect;
  effect.clsid = kGuidA;
  effect.blend.blendMode = 0;
  effect.blend.sourceOpacity = 0.5f;
  effect.blend.lyopt = 2;
  effect.blend.prim = 3;
  auto source = Transform(kGuidB);
  ASSERT_TRUE(source);
  effect.blend.sourceTransforms = {source};
  effect.progressSpeed = 0.5f;
  effect.timeShift = -2.0f;
  effect.keyedRects[3000] = {1.0f, 2.0f, 3.0f, 4.0f};
  effect.keyedRects[1000] = {0.5f, 0.0f, 0.0f, 0.25f};
  XML3::XMLElement element;
  effect.SaveXml(element);
  const std::string expected =
      "<e clsid=\"{01234567-89AB-CDEF-0123-456789ABCDEF}\" pspeed=\"0.500000\" tshift=\"-2.000000\">"
      "<gmask /><bie blend_mode=\"0\" blend_so=\"0.500000\" lyopt=\"2\" prim=\"3\"><SourceTransforms>" +
      TransformText(*source) +
      "</SourceTransforms></bie><rectmap>"
      "<m s=\"1000\" r1=\"0.500000\" r2=\"0.000000\" r3=\"0.000000\" r4=\"0.250000\"/>"
      "<m s=\"3000\" r1=\"1.000000\" r2=\"2.000000\" r3=\"3.000000\" r4=\"4.000000\"/></rectmap></e>";
  EXPECT_EQ(Compact(element), expected);
  EXPECT_EQ(Attribute(*element.FindElement("bie")->FindElement("SourceTransforms")->GetChildren()[0], "n"),
            "transform2d");
}

TEST_F(VideoEffectXml, WrittenReadAndWrittenAgainIsTheSame) {
  VIDEOEFFECT source;
  source.clsid = kGuidA;
  source.blend.blendMode = 11;
  source.blend.effectOpacity = 0.25f;
  source.blend.sourceTransforms = {Transform(kGuidB)};
  source.blend.targetTransforms = {Transform(GUID{0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}})};
  source.progressSpeed = 2.0f;
  source.keyedRects[7] = {1.0f, 1.0f, 2.0f, 2.0f};
  XML3::XMLElement element;
  source.SaveXml(element);

  VIDEOEFFECT target;
  target.LoadXml(element);
  EXPECT_EQ(target.blend.blendMode, 11);
  EXPECT_FLOAT_EQ(target.blend.effectOpacity, 0.25f);
  ASSERT_EQ(target.blend.sourceTransforms.size(), 1u);
  ASSERT_EQ(target.blend.targetTransforms.size(), 1u);
  EXPECT_NE(target.blend.sourceTransforms[0], source.blend.sourceTransforms[0]);
  EXPECT_TRUE(IsEqualGUID(target.blend.sourceTransforms[0]->clsid, kGuidB));
  XML3::XMLElement again;
  target.SaveXml(again);
  EXPECT_EQ(again.ToString(), element.ToString());

  // Read twice into one effect: the lists are not doubled.
  target.LoadXml(element);
  EXPECT_EQ(target.blend.sourceTransforms.size(), 1u);
  EXPECT_EQ(target.keyedRects.size(), 1u);
  XML3::XMLElement third;
  target.SaveXml(third);
  EXPECT_EQ(third.ToString(), element.ToString());
}

TEST_F(VideoEffectXml, WhatIsWritten) {
  struct Case {
    const char* label;
    std::function<void(VIDEOEFFECT&)> setup;
    std::function<void(XML3::XMLElement&)> check;
  };
  const Case cases[] = {
      {"defaults: an empty bie and nothing else of the video effect", [](VIDEOEFFECT&) {},
       [](XML3::XMLElement& x) {
         EXPECT_EQ(ChildNames(x), (std::vector<std::string>{"gmask", "bie"}));
         EXPECT_EQ(x.FindElement("bie")->GetVariableNum(), 0u);
         EXPECT_EQ(x.FindElement("bie")->GetChildrenNum(), 0u);
         EXPECT_EQ(Attribute(x, "pspeed"), "(missing)");
         EXPECT_EQ(Attribute(x, "tshift"), "(missing)");
       }},
      {"speed 0.5", [](VIDEOEFFECT& e) { e.progressSpeed = 0.5f; },
       [](XML3::XMLElement& x) { EXPECT_EQ(Attribute(x, "pspeed"), "0.500000"); }},
      {"speed within 0.001 of 1 and a tiny shift", [](VIDEOEFFECT& e) {
         e.progressSpeed = 1.0005f;
         e.timeShift = 0.0005f;
       },
       [](XML3::XMLElement& x) {
         EXPECT_EQ(Attribute(x, "pspeed"), "(missing)");
         EXPECT_EQ(Attribute(x, "tshift"), "(missing)");
       }},
      {"blend mode 0 (Multiply) is written", [](VIDEOEFFECT& e) { e.blend.blendMode = 0; },
       [](XML3::XMLElement& x) { EXPECT_EQ(Attribute(*x.FindElement("bie"), "blend_mode"), "0"); }},
      {"a negative prim is not written", [](VIDEOEFFECT& e) { e.blend.prim = -1; },
       [](XML3::XMLElement& x) { EXPECT_EQ(Attribute(*x.FindElement("bie"), "prim"), "(missing)"); }},
      {"empty transform entries are passed over", [](VIDEOEFFECT& e) { e.blend.targetTransforms = {nullptr}; },
       [](XML3::XMLElement& x) { EXPECT_EQ(x.FindElement("bie")->GetChildrenNum(), 0u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    VIDEOEFFECT effect;
    c.setup(effect);
    XML3::XMLElement element;
    effect.SaveXml(element);
    c.check(element);
  }
}

TEST_F(VideoEffectXml, ReaderDefaultsAndBrokenInput) {
  struct Case {
    const char* label;
    const char* xml;
    std::function<void(const VIDEOEFFECT&)> check;
  };
  const Case cases[] = {
      {"an empty element gives the defaults", "<e/>",
       [](const VIDEOEFFECT& e) {
         EXPECT_FLOAT_EQ(e.progressSpeed, 1.0f);
         EXPECT_FLOAT_EQ(e.timeShift, 0.0f);
         EXPECT_EQ(e.blend.blendMode, -1);
         EXPECT_EQ(e.blend.lyopt, 0);
         EXPECT_EQ(e.blend.prim, 0);
         EXPECT_FLOAT_EQ(e.blend.sourceOpacity, 1.0f);
         EXPECT_FLOAT_EQ(e.blend.effectOpacity, 1.0f);
         EXPECT_TRUE(e.blend.sourceTransforms.empty());
         EXPECT_TRUE(e.keyedRects.empty());
       }},
      {"a later rectangle with the same key wins, missing values read 0",
       R"(<e><rectmap><m s="5" r1="1" r2="2" r3="3" r4="4"/><x s="5" r1="9"/></rectmap></e>)",
       [](const VIDEOEFFECT& e) {
         ASSERT_EQ(e.keyedRects.size(), 1u);
         EXPECT_EQ(e.keyedRects.at(5), (std::array<float, 4>{9.0f, 0.0f, 0.0f, 0.0f}));
       }},
      {"unknown transforms are dropped, the others keep their order",
       R"(<e><bie><SourceTransforms><t n="no such effect"/><t n="transform2d" clsid="{01234567-89AB-CDEF-0123-456789ABCDEF}"/><t/><u n="transform2d"/></SourceTransforms></bie></e>)",
       [](const VIDEOEFFECT& e) {
         ASSERT_EQ(e.blend.sourceTransforms.size(), 2u);
         EXPECT_TRUE(IsEqualGUID(e.blend.sourceTransforms[0]->clsid, kGuidA));
       }},
      {"numbers that do not scan or are not finite",
       R"(<e pspeed="fast" tshift="nan"><bie blend_mode="x" blend_so="inf" prim="?"/><rectmap><m s="k" r1="nan"/></rectmap></e>)",
       [](const VIDEOEFFECT& e) {
         EXPECT_FLOAT_EQ(e.progressSpeed, 1.0f);
         EXPECT_FLOAT_EQ(e.timeShift, 0.0f);
         EXPECT_EQ(e.blend.blendMode, -1);
         EXPECT_FLOAT_EQ(e.blend.sourceOpacity, 1.0f);
         EXPECT_EQ(e.blend.prim, 0);
         ASSERT_EQ(e.keyedRects.count(0), 1u);
         EXPECT_FLOAT_EQ(e.keyedRects.at(0)[0], 0.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    VIDEOEFFECT effect;
    effect.keyedRects[99] = {1.0f, 1.0f, 1.0f, 1.0f};
    effect.blend.sourceTransforms = {Transform(kGuidB)};
    XML3::XMLElement element(c.xml);
    effect.LoadXml(element);
    c.check(effect);
  }
}

TEST_F(VideoEffectXml, DeeplyNestedTransformsAreCutOff) {
  // Transforms of transforms, 200 levels deep: read down to the limit, no deeper.
  std::string xml;
  for (int i = 0; i < 200; ++i) xml += R"(<t n="transform2d"><bie><SourceTransforms>)";
  for (int i = 0; i < 200; ++i) xml += "</SourceTransforms></bie></t>";
  xml = "<e><bie><SourceTransforms>" + xml + "</SourceTransforms></bie></e>";
  XML3::XMLElement element(xml.c_str());
  VIDEOEFFECT effect;
  effect.LoadXml(element);
  int depth = 0;
  const EFFX* level = &effect;
  while (const auto* video = dynamic_cast<const VIDEOEFFECT*>(level)) {
    if (video->blend.sourceTransforms.empty()) break;
    level = video->blend.sourceTransforms[0].get();
    ++depth;
  }
  EXPECT_EQ(depth, BlendSettings::kMaxTransformDepth);
}

TEST_F(VideoEffectXml, WithoutAnyApplicationObjectTheValuesAreStillRead) {
  W::Windows().clear();
  XML3::XMLElement element(R"(<e><bie blend_mode="3"><SourceTransforms><t n="transform2d"/></SourceTransforms></bie></e>)");
  VIDEOEFFECT effect;
  effect.LoadXml(element);
  EXPECT_EQ(effect.blend.blendMode, 3);
}

TEST_F(VideoEffectXml, APictureMaskKeepsItsTransform) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  {
    Microsoft::WRL::ComPtr<IWICImagingFactory> factory;
    ASSERT_TRUE(SUCCEEDED(
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))));
    VIDEOEFFECT source;
    source.bitmapMask = std::make_shared<BITMAPMASK>();
    ASSERT_TRUE(SUCCEEDED(
        factory->CreateBitmap(4, 4, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &source.bitmapMask->image)));
    source.bitmapMask->transform = Transform(kGuidB);
    XML3::XMLElement element;
    source.SaveXml(element);
    const auto bmask = element.FindElement("bmask");
    ASSERT_TRUE(bmask);
    const auto trs = bmask->FindElement("trs");
    ASSERT_TRUE(trs);
    EXPECT_EQ(Attribute(*trs, "n"), "transform2d");

    // A mask read without a transform gets a new 2-D transform that reads "trs".
    VIDEOEFFECT target;
    target.LoadXml(element);
    ASSERT_TRUE(target.bitmapMask);
    ASSERT_TRUE(target.bitmapMask->transform);
    EXPECT_TRUE(IsEqualGUID(target.bitmapMask->transform->clsid, kGuidB));
    XML3::XMLElement again;
    target.SaveXml(again);
    EXPECT_EQ(again.ToString(), element.ToString());
  }
  CoUninitialize();
}
