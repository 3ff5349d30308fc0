#include <gtest/gtest.h>

#include <any>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "clipfx/CommonParameterTestSupport.h"
#include "clipfx/VIDEOEFFECT.h"
#include "localization/LocalizedStrings.h"
#include "model/AE.h"
#include "shell/W.h"

namespace {

using Choice = EFFXAUTOMATION::Choice;

// A video effect whose picture changes with time.
class TimeBasedEffect : public VIDEOEFFECT {
 public:
  uintptr_t IsTimeBased() const override { return 1; }
};

// An effect that wants no "Mask".
class NoMaskEffect : public VIDEOEFFECT {
 public:
  uint32_t CommonParameterExclusions() const override { return 1; }
};

// Common-parameter lists of video effects, built over a registered project.
class VideoEffectCommon : public CommonParameterFixture {
 protected:
  template <typename Effect>
  static std::shared_ptr<Effect> Built() {
    auto effect = std::make_shared<Effect>();
    effect->BuildCommonParameterList(effect);
    return effect;
  }
};

}  // namespace

TEST(VideoEffectBase, TheNineteenOperationsAnswerNotSupported) {
  VIDEOEFFECT effect;
  EXPECT_FALSE(effect.RendersOnCpu());
  EXPECT_FALSE(effect.UsesFfmpegFilter());
  EXPECT_FALSE(effect.QueryFlagE());
  EXPECT_TRUE(effect.FfmpegFilters(1920, 1080).empty());
  EXPECT_EQ(effect.RenderCpuInPlace(nullptr, nullptr, nullptr), E_NOTIMPL);
  IWICBitmap* result = reinterpret_cast<IWICBitmap*>(0x1);
  EXPECT_EQ(effect.RenderCpu(nullptr, nullptr, &result, 0), E_NOTIMPL);
  EXPECT_EQ(result, reinterpret_cast<IWICBitmap*>(0x1));
  EXPECT_EQ(effect.RenderCpuBridge(nullptr, nullptr, 0), E_POINTER);
  EXPECT_EQ(effect.RenderCpuBridge(nullptr, reinterpret_cast<WBITMAP*>(0x10), 0), E_NOTIMPL);
  EXPECT_TRUE(IsEqualGUID(effect.D2DEffectClsid(), GUID{}));
  EXPECT_EQ(effect.RenderD2D(nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(effect.ColorContext(), nullptr);
  EXPECT_FALSE(effect.NeedsSecondInput());
  EXPECT_EQ(effect.IsTimeBased(), 0u);
  auto held = std::make_shared<int>(5);
  EXPECT_EQ(effect.RenderWithProgress(nullptr, std::any(held), nullptr), E_NOTIMPL);
  EXPECT_EQ(held.use_count(), 1) << "the value is let go";
  const GUID bgra{0x6FDDC324, 0x4E03, 0x4BFE, {0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9, 0x0F}};
  EXPECT_TRUE(IsEqualGUID(effect.OutputPixelFormat(), bgra));
  EXPECT_EQ(effect.InputCount(), 1);
  EXPECT_EQ(effect.SetSecondInput(nullptr, 0, 0), E_NOTIMPL);
  EXPECT_EQ(effect.EmptyVideoQuery(), nullptr);
  float width = 640.0f;
  float height = 360.0f;
  EXPECT_EQ(effect.AdjustOutputSize(&width, &height), E_FAIL);
  EXPECT_EQ(width, 640.0f);
  EXPECT_EQ(height, 360.0f);
  EXPECT_FALSE(effect.IsNeutral());
}

TEST(VideoEffectBase, ChangedEffectOperations) {
  SetCurrentLanguageId(kEnglishLanguageId);
  VIDEOEFFECT effect;
  EXPECT_EQ(effect.DisplayName(0), L"Video Effect");
  EXPECT_EQ(effect.SecondText(0), L"Video Effect");
  EXPECT_FALSE(effect.IsActiveFor(0));
  EXPECT_FALSE(effect.IsActiveFor(1));
  EXPECT_FALSE(effect.AcceptsType(0));
  EXPECT_FALSE(effect.AcceptsType(1));
  EXPECT_TRUE(effect.AcceptsType(2));
  EXPECT_FALSE(effect.AcceptsType(3));
  EXPECT_FALSE(effect.OpenEditDialog(nullptr, 0, nullptr));
  EXPECT_FALSE(effect.ShowEditor(nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(effect.GetFamily(), EFFX::Family::VideoEffect);
}

TEST(VideoEffectBase, NewEffectHasTheMemberDefaults) {
  const VIDEOEFFECT effect;
  EXPECT_EQ(effect.blend.blendMode, -1);
  EXPECT_EQ(effect.blend.lyopt, 0);
  EXPECT_EQ(effect.blend.prim, 0);
  EXPECT_EQ(effect.blend.sourceOpacity, 1.0f);
  EXPECT_EQ(effect.blend.effectOpacity, 1.0f);
  EXPECT_TRUE(effect.blend.sourceTransforms.empty());
  EXPECT_TRUE(effect.blend.targetTransforms.empty());
  EXPECT_EQ(effect.progressSpeed, 1.0f);
  EXPECT_EQ(effect.timeShift, 0.0f);
  EXPECT_EQ(effect.word, 0u);
  EXPECT_FALSE(effect.values[0].has_value());
  EXPECT_FALSE(effect.values[1].has_value());
}

TEST(VideoEffectBase, CloneCopiesTheVideoMembersAndSharesTheTransforms) {
  auto source = std::make_shared<VIDEOEFFECT>();
  auto transform = std::make_shared<EFFX>();
  source->blend.sourceTransforms.push_back(transform);
  source->blend.blendMode = 11;
  source->blend.lyopt = 1;
  source->blend.effectOpacity = 0.5f;
  source->progressSpeed = 2.0f;
  source->timeShift = -1.5f;
  source->word = 77;
  source->values[1] = std::wstring(L"kept");
  source->opacity = 0.25f;

  const auto copy = std::dynamic_pointer_cast<VIDEOEFFECT>(source->Clone());
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), source.get());
  EXPECT_TRUE(IsEqualGUID(copy->clsid, source->clsid));
  ASSERT_EQ(copy->blend.sourceTransforms.size(), 1u);
  EXPECT_EQ(copy->blend.sourceTransforms[0], transform) << "the transform object is shared";
  EXPECT_EQ(copy->blend.blendMode, 11);
  EXPECT_EQ(copy->blend.lyopt, 1);
  EXPECT_EQ(copy->blend.effectOpacity, 0.5f);
  EXPECT_EQ(copy->progressSpeed, 2.0f);
  EXPECT_EQ(copy->timeShift, -1.5f);
  EXPECT_EQ(copy->word, 77u);
  EXPECT_EQ(std::any_cast<std::wstring>(copy->values[1]), L"kept");
  EXPECT_EQ(copy->opacity, 0.25f);
  EXPECT_EQ(copy->GetFamily(), EFFX::Family::VideoEffect);
}

TEST(VideoEffectBase, CopySettingsFrom) {
  VIDEOEFFECT target;
  target.progressSpeed = 3.0f;
  target.blend.blendMode = 4;
  const GUID identity = target.clsid;

  EXPECT_FALSE(target.CopySettingsFrom(nullptr));
  EXPECT_EQ(target.progressSpeed, 3.0f);
  EXPECT_TRUE(IsEqualGUID(target.clsid, identity));

  EXPECT_TRUE(target.CopySettingsFrom(&target));
  EXPECT_EQ(target.blend.blendMode, 4);

  VIDEOEFFECT video;
  video.progressSpeed = 0.5f;
  video.blend.sourceOpacity = 0.25f;
  video.bypass = 1;
  EXPECT_TRUE(target.CopySettingsFrom(&video));
  EXPECT_EQ(target.progressSpeed, 0.5f);
  EXPECT_EQ(target.blend.sourceOpacity, 0.25f);
  EXPECT_EQ(target.blend.blendMode, -1);
  EXPECT_EQ(target.bypass, 1);
  EXPECT_TRUE(IsEqualGUID(target.clsid, video.clsid));

  EFFX audio;
  audio.opacity = 0.75f;
  EXPECT_TRUE(target.CopySettingsFrom(&audio));
  EXPECT_EQ(target.opacity, 0.75f);
  EXPECT_EQ(target.progressSpeed, 0.5f) << "an effect of another kind gives only the base part";
  EXPECT_TRUE(IsEqualGUID(target.clsid, audio.clsid));
}

TEST_F(VideoEffectCommon, ListsFollowTheFlags) {
  struct Case {
    const char* label;
    bool timeBased;
    bool noMask;
    bool simpleVideo;
    bool oldSystem;
    bool noCommon;
    std::vector<std::wstring> names;  // after "State"
  };
  const std::vector<Case> cases = {
      {"plain", false, false, false, false, false, {L"Blend", L"Source", L"Target", L"Mask"}},
      {"time-based",
       true,
       false,
       false,
       false,
       false,
       {L"Blend", L"Source", L"Target", L"Progress Speed", L"Time shift", L"Mask"}},
      {"mask excluded", false, true, false, false, false, {L"Blend", L"Source", L"Target"}},
      {"simple video", true, false, true, false, false, {}},
      {"old system", true, false, false, true, false, {L"Progress Speed", L"Time shift"}},
      {"no common parameters", true, false, false, false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Flags(c.simpleVideo, c.oldSystem);
    std::shared_ptr<VIDEOEFFECT> effect;
    if (c.timeBased) {
      effect = std::make_shared<TimeBasedEffect>();
    } else if (c.noMask) {
      effect = std::make_shared<NoMaskEffect>();
    } else {
      effect = std::make_shared<VIDEOEFFECT>();
    }
    effect->noCommonParameters = c.noCommon ? 1 : 0;
    EXPECT_EQ(effect->BuildCommonParameterList(effect), S_OK);
    ASSERT_FALSE(effect->parameters.empty());
    EXPECT_EQ(effect->parameters[0].type, 41) << "the state parameter comes first";
    EXPECT_EQ(NamesAfterState(*effect), c.names);
  }
}

TEST_F(VideoEffectCommon, TheListIsAppendedToTheEffectsOwnParameters) {
  auto effect = std::make_shared<VIDEOEFFECT>();
  EFFXAUTOMATION own;
  own.name = L"Own";
  effect->parameters.push_back(own);
  effect->BuildCommonParameterList(effect);
  ASSERT_EQ(effect->parameters.size(), 6u);
  EXPECT_EQ(effect->parameters[0].name, L"Own");
  EXPECT_EQ(effect->parameters[1].type, 41);
  EXPECT_EQ(effect->parameters[2].name, L"Blend");
}

TEST_F(VideoEffectCommon, DescriptorsOfTheVideoParameters) {
  const auto effect = Built<TimeBasedEffect>();
  const std::array<float, 4> colorA{0.82f, 0.0f, 0.0f, 0.9f};
  const std::array<float, 4> colorB{0.7f, 0.6f, 0.0f, 0.9f};
  struct Case {
    std::wstring name;
    int32_t type;
    int32_t id;
    double minimum;
    double maximum;
    double defaultValue;
    int32_t colorKind;
    std::array<float, 4> color;
    std::wstring description;
    uint8_t centred;
  };
  const std::vector<Case> cases = {
      {L"Blend", 2, 1, 0, 0, 0, 3, colorA, L"Mix original with effect", 0},
      {L"Source", 1, 2, 0, 1, 1, 3, colorA, L"Source image opacity", 0},
      {L"Target", 1, 3, 0, 1, 1, 3, colorA, L"Effect opacity", 0},
      {L"Progress Speed", 1, 27, 0, 100, 1, 4, colorB, L"Speed for time-based effects", 0},
      {L"Time shift", 1, 28, -10, 10, 0, 4, colorB, L"Time shift for time-based effects", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    const EFFXAUTOMATION& p = Parameter(*effect, c.name);
    EXPECT_EQ(p.type, c.type);
    EXPECT_EQ(p.commonCode, c.id);
    EXPECT_EQ(p.minimum, c.minimum);
    EXPECT_EQ(p.maximum, c.maximum);
    EXPECT_EQ(p.defaultValue, c.defaultValue);
    EXPECT_EQ(p.colorKind, c.colorKind);
    EXPECT_EQ(p.color, c.color);
    EXPECT_EQ(p.description, c.description);
    EXPECT_EQ(p.centred, c.centred);
    EXPECT_TRUE(p.get);
    EXPECT_TRUE(p.set);
  }
}

TEST_F(VideoEffectCommon, ValuesGoThroughTheCallbacksIntoTheMembers) {
  const auto effect = Built<TimeBasedEffect>();
  EFFX* raw = effect.get();

  EFFXAUTOMATION& blend = Parameter(*effect, L"Blend");
  EXPECT_EQ(blend.set(&blend, raw, Pick(3)), S_OK);
  EXPECT_EQ(effect->blend.blendMode, 2);
  std::any value;
  EXPECT_EQ(blend.get(&blend, raw, value), S_OK);
  EXPECT_EQ(std::get<1>(std::any_cast<Choice>(value)), 3);
  EXPECT_LE(std::get<0>(std::any_cast<Choice>(value)).size(), 27u);
  EXPECT_THROW(blend.set(&blend, raw, std::any(int64_t{1})), std::bad_any_cast);

  EFFXAUTOMATION& source = Parameter(*effect, L"Source");
  EXPECT_EQ(source.set(&source, raw, std::any(0.25f)), S_OK);
  EXPECT_EQ(effect->blend.sourceOpacity, 0.25f);
  EXPECT_EQ(source.set(&source, raw, std::any()), E_POINTER);
  EXPECT_EQ(source.set(&source, raw, std::any(0.5)), E_INVALIDARG);
  EXPECT_EQ(effect->blend.sourceOpacity, 0.25f);
  EXPECT_EQ(std::any_cast<float>(source.ReadValue(raw)), 0.25f);

  EFFXAUTOMATION& target = Parameter(*effect, L"Target");
  EXPECT_EQ(target.set(&target, raw, std::any(0.75f)), S_OK);
  EXPECT_EQ(effect->blend.effectOpacity, 0.75f);
  EXPECT_EQ(effect->blend.sourceOpacity, 0.25f);

  EFFXAUTOMATION& speed = Parameter(*effect, L"Progress Speed");
  EXPECT_EQ(speed.set(&speed, raw, std::any(2.5f)), S_OK);
  EXPECT_EQ(effect->progressSpeed, 2.5f);
  EXPECT_THROW(speed.set(&speed, raw, std::any(int64_t{2})), std::bad_any_cast);
  EXPECT_EQ(std::any_cast<float>(speed.ReadValue(raw)), 2.5f);

  EFFXAUTOMATION& shift = Parameter(*effect, L"Time shift");
  EXPECT_EQ(shift.set(&shift, raw, std::any(-3.0f)), S_OK);
  EXPECT_EQ(effect->timeShift, -3.0f);
}

TEST_F(VideoEffectCommon, GettersFindNoValueOnAnEffectOfAnotherKind) {
  const auto effect = Built<TimeBasedEffect>();
  EFFX audio;
  for (const wchar_t* name : {L"Blend", L"Source", L"Progress Speed", L"Time shift"}) {
    SCOPED_TRACE(std::string(name, name + wcslen(name)));
    EFFXAUTOMATION& p = Parameter(*effect, name);
    std::any value;
    EXPECT_EQ(p.get(&p, &audio, value), E_FAIL);
    EXPECT_FALSE(value.has_value());
  }
}
