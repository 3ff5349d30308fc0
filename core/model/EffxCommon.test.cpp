// The common parameters as an effect's callers see them: the "State" parameter of each family of
// effect, the base part of the common list under the simple-video, old-system, no-common and
// exclusion settings, and the callbacks of the common parameters on copies.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/EFFX.h"
#include "model/SceneTestSupport.h"
#include "transitions/TRANSITION.h"

namespace {

using Family = EFFX::Family;

// An effect of a given family, with chosen answers to the questions the common list asks.
class FamilyEffect : public EFFX {
 public:
  explicit FamilyEffect(Family family, bool channelMask = false, HRESULT frequencyMask = E_NOTIMPL,
                        uint32_t exclusions = 0)
      : EFFX(family), channelMask_(channelMask), frequencyMask_(frequencyMask), exclusions_(exclusions) {}
  bool SupportsChannelMask() const override { return channelMask_; }
  HRESULT SupportsFrequencyMask() const override { return frequencyMask_; }
  uint32_t CommonParameterExclusions() const override { return exclusions_; }
  std::shared_ptr<EFFX> Clone() const override { return std::make_shared<FamilyEffect>(*this); }

 private:
  bool channelMask_;
  HRESULT frequencyMask_;
  uint32_t exclusions_;
};

// A kind made without a family that takes video parts only, as video effects do.
class VideoOnlyEffect : public EFFX {
 public:
  bool AcceptsType(int32_t type) const noexcept override { return type == 2; }
};

// Puts the process-wide settings the common list reads back when the test ends.
class EffxCommon : public ::testing::Test {
 protected:
  void SetUp() override {
    oldSystem_ = EFFX::OldSystem();
    EFFX::SetOldSystem(false);
  }
  void TearDown() override { EFFX::SetOldSystem(oldSystem_); }

  // A registered window whose current project prefers simple video or not.
  std::shared_ptr<AE> OpenProject(bool simpleVideo) {
    auto project = std::make_shared<AE>();
    project->prefersimplevideo = simpleVideo;
    RegisterWindowWith(project);
    return project;
  }

  ModelStateGuard guard_;

 private:
  bool oldSystem_ = false;
};

std::vector<std::wstring> Names(const std::vector<EFFXAUTOMATION>& list) {
  std::vector<std::wstring> names;
  for (const auto& p : list) names.push_back(p.name);
  return names;
}

std::array<std::wstring, 7> Items(std::initializer_list<const wchar_t*> texts) {
  std::array<std::wstring, 7> items;
  size_t i = 0;
  for (const wchar_t* t : texts) items[i++] = t;
  return items;
}

}  // namespace

TEST_F(EffxCommon, StateParameterTextsFollowTheFamilyOfTheEffect) {
  struct Case {
    const char* label;
    std::shared_ptr<EFFX> effect;
    std::array<std::wstring, 7> items;
  };
  const Case cases[] = {
      {"audio effect", std::make_shared<EFFX>(),
       Items({L"Active on/off", L"Apply to recording", L"Load or save a preset", L"Filter Parameter list...",
              L"Reset to default", L"This effect does not support frequency masks", L""})},
      {"audio effect with frequency masks", std::make_shared<FamilyEffect>(Family::Other, false, S_OK),
       Items({L"Active on/off", L"Apply to recording", L"Load or save a preset", L"Filter Parameter list...",
              L"Reset to default", L"Audio Masks", L""})},
      {"hosted plug-in", std::make_shared<FamilyEffect>(Family::HostedPlugin),
       Items({L"Active on/off", L"Apply to recording", L"Load or save a preset", L"Filter Parameter list...",
              L"Reset to default", L"This effect does not support frequency masks", L"Show VST interface..."})},
      {"video effect", std::make_shared<FamilyEffect>(Family::VideoEffect),
       Items({L"Active on/off", L"Apply to preview", L"Advanced input configuration", L"Load or save a preset",
              L"Filter Parameter list...", L"This effect does not support channel masks", L"Reset to default"})},
      {"video effect with channel masks", std::make_shared<FamilyEffect>(Family::VideoEffect, true),
       Items({L"Active on/off", L"Apply to preview", L"Advanced input configuration", L"Load or save a preset",
              L"Filter Parameter list...", L"Channel Mask (Ctrl+Click to reset)", L"Reset to default"})},
      {"video kind made without a family", std::make_shared<VideoOnlyEffect>(),
       Items({L"Active on/off", L"Apply to preview", L"Advanced input configuration", L"Load or save a preset",
              L"Filter Parameter list...", L"This effect does not support channel masks", L"Reset to default"})},
      {"transition", std::make_shared<TRANSITION>(),
       Items({L"Active on/off", L"Reverse mode", L"Custom Move Curve", L"Audio CrossFade", L"Load or save a preset",
              L"This transition does not support channel masks", L"Reset to default"})},
      {"transition with channel masks", std::make_shared<FamilyEffect>(Family::Transition, true),
       Items({L"Active on/off", L"Reverse mode", L"Custom Move Curve", L"Audio CrossFade", L"Load or save a preset",
              L"Channel Mask (Ctrl+Click to reset)", L"Reset to default"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<EFFXAUTOMATION> list(1);  // what the list held before stays in front
    EFFX::GetCommonAutomation(list, 0, c.effect.get(), {11, 13, 22}, c.effect);
    ASSERT_EQ(list.size(), 2u);
    EFFXAUTOMATION& state = list[1];
    EXPECT_EQ(state.name, L"State");
    EXPECT_EQ(state.group, L"Common Parameters");
    EXPECT_EQ(state.type, 41);
    EXPECT_EQ(state.commonCode, 39);
    EXPECT_EQ(state.ownerEffect.lock(), c.effect);
    EXPECT_EQ(state.optionLabels, c.items);
    // The state menu has no value to read or write.
    std::any value;
    EXPECT_EQ(state.get(&state, c.effect.get(), value), 0);
    EXPECT_FALSE(value.has_value());
    EXPECT_FALSE(state.ReadValue(c.effect.get()).has_value());
  }
}

TEST_F(EffxCommon, StateParameterFindsItsOwnerInTheOpenProjects) {
  auto project = OpenProject(false);
  auto held = std::make_shared<EFFX>();
  AddTrackTo(project)->effects.push_back(held);
  EFFX loose;

  std::vector<EFFXAUTOMATION> list;
  EFFX::GetCommonAutomation(list, 0, held.get(), {11}, nullptr);
  EFFX::GetCommonAutomation(list, 0, &loose, {11}, nullptr);
  EFFX::GetCommonAutomation(list, 0, nullptr, {11}, held);  // no effect: nothing
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].ownerEffect.lock(), held);
  EXPECT_TRUE(list[1].ownerEffect.expired());
}

TEST_F(EffxCommon, BaseListFollowsTheSettings) {
  const std::vector<std::wstring> full = {L"State", L"Blend", L"Source", L"Target", L"Mask"};
  struct Case {
    const char* label;
    int project;  // -1: no application object; 0/1: a project that prefers simple video or not
    bool oldSystem;
    std::function<std::shared_ptr<EFFX>()> make;
    std::vector<std::wstring> names;
  };
  const Case cases[] = {
      {"no application object", -1, false, [] { return std::make_shared<EFFX>(); }, full},
      {"project with full video", 0, false, [] { return std::make_shared<EFFX>(); }, full},
      {"simple video", 1, false, [] { return std::make_shared<EFFX>(); }, {L"State"}},
      {"old system", 0, true, [] { return std::make_shared<EFFX>(); }, {L"State"}},
      {"no common parameters", 0, false,
       [] {
         auto e = std::make_shared<EFFX>();
         e->noCommonParameters = 1;
         return e;
       },
       {L"State"}},
      {"mask excluded", 0, false,
       [] { return std::make_shared<FamilyEffect>(Family::Other, false, E_NOTIMPL, 1u); },
       {L"State", L"Blend", L"Source", L"Target"}},
      {"other exclusion bits change nothing", 0, false,
       [] { return std::make_shared<FamilyEffect>(Family::Other, false, E_NOTIMPL, 6u); }, full},
      {"video effect: the rest is its base's", 0, false,
       [] { return std::make_shared<FamilyEffect>(Family::VideoEffect); }, {L"State"}},
      {"transition: the rest is its base's", 0, false,
       [] { return std::make_shared<FamilyEffect>(Family::Transition); }, {L"State"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    W::Windows().clear();
    if (c.project >= 0) OpenProject(c.project == 1);
    EFFX::SetOldSystem(c.oldSystem);
    auto effect = c.make();
    EXPECT_EQ(effect->BuildCommonParameterList(effect), S_OK);
    EXPECT_EQ(Names(effect->parameters), c.names);
  }
}

TEST_F(EffxCommon, ParametersOfTheBaseList) {
  auto effect = std::make_shared<EFFX>();
  effect->BuildCommonParameterList(effect);
  ASSERT_EQ(effect->parameters.size(), 5u);
  struct Expected {
    int32_t kind;
    int32_t id;
    int32_t colorKind;
    std::wstring description;
  };
  const Expected expected[] = {{41, 39, 0, L""},
                               {2, 1, 3, L"Mix original with effect"},
                               {1, 2, 3, L"Source image opacity"},
                               {1, 3, 3, L"Effect opacity"},
                               {21, 21, 0, L""}};
  for (size_t i = 0; i < 5; ++i) {
    const EFFXAUTOMATION& p = effect->parameters[i];
    SCOPED_TRACE(testing::Message() << "parameter " << i);
    EXPECT_EQ(p.type, expected[i].kind);
    EXPECT_EQ(p.commonCode, expected[i].id);
    EXPECT_EQ(p.colorKind, expected[i].colorKind);
    EXPECT_EQ(p.description, expected[i].description);
    if (p.colorKind == 3) {
      EXPECT_EQ(p.color, EFFX::kCommonColorA);
    }
  }
  EXPECT_EQ(effect->parameters[0].group, L"Common Parameters");
  EXPECT_EQ(effect->parameters[2].minimum, 0.0);
  EXPECT_EQ(effect->parameters[2].maximum, 1.0);
  EXPECT_EQ(effect->parameters[2].defaultValue, 1.0);
  EXPECT_EQ(effect->parameters[4].optionLabels,
            Items({L"Geometry Mask", L"Bitmap Mask", L"Adjustment Mode", L"Layer Type (Clear,Background,No Alpha)",
                   L"Mask Blend (Default,S.Over,Copy,Min,Add,Max)", L"Mask Transform", L""}));
}

TEST_F(EffxCommon, BlendAndOpacitiesHaveNoValueOnAnEffectWithoutThem) {
  auto effect = std::make_shared<EFFX>();
  effect->BuildCommonParameterList(effect);
  EFFXAUTOMATION& blend = effect->parameters[1];
  EFFXAUTOMATION& source = effect->parameters[2];
  EXPECT_FALSE(blend.ReadValue(effect.get()).has_value());
  EXPECT_FALSE(source.ReadValue(effect.get()).has_value());
  struct Case {
    const char* label;
    std::any value;
    HRESULT expected;
  };
  const Case cases[] = {{"empty value", std::any(), E_POINTER},
                        {"wrong type", std::any(int64_t{1}), E_INVALIDARG},
                        {"nothing to set", std::any(0.5f), E_FAIL}};
  for (const auto& c : cases) {
    EXPECT_EQ(source.set(&source, effect.get(), c.value), c.expected) << c.label;
  }
  EXPECT_EQ(blend.set(&blend, effect.get(), EFFXAUTOMATION::Choice(std::vector<std::wstring>(), 2)), E_FAIL);
  EXPECT_THROW(blend.set(&blend, effect.get(), std::any(1.0f)), std::bad_any_cast);
  EXPECT_FLOAT_EQ(effect->opacity, 1.0f);
}

TEST_F(EffxCommon, MaskFlagsFollowTheEffect) {
  auto holder = std::make_shared<int>(0);
  // A bitmap mask the flags only test for presence; the record itself is not needed.
  const std::shared_ptr<BITMAPMASK> bitmap(holder, reinterpret_cast<BITMAPMASK*>(holder.get()));
  struct Case {
    const char* label;
    std::shared_ptr<EFFX> effect;
    int32_t adjustment;
    bool withBitmap;
    int64_t flags;
  };
  const Case cases[] = {
      {"plain", std::make_shared<EFFX>(), 0, false, 0},
      {"adjustment mode", std::make_shared<EFFX>(), 1, false, 4},
      {"audio effect ignores a bitmap mask", std::make_shared<EFFX>(), 0, true, 0},
      {"video effect with a bitmap mask", std::make_shared<FamilyEffect>(Family::VideoEffect), 2, true, 6},
      {"transition with a bitmap mask", std::make_shared<FamilyEffect>(Family::Transition), 0, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    c.effect->adjustment = c.adjustment;
    if (c.withBitmap) c.effect->bitmapMask = bitmap;
    c.effect->AppendMaskParameter(true);
    ASSERT_EQ(c.effect->parameters.size(), 1u);
    const std::any value = c.effect->parameters[0].ReadValue(c.effect.get());
    ASSERT_TRUE(std::any_cast<int64_t>(&value));
    EXPECT_EQ(std::any_cast<int64_t>(value), c.flags);
    // Setting the mask changes nothing.
    EFFXAUTOMATION& mask = c.effect->parameters[0];
    EXPECT_EQ(mask.set(&mask, c.effect.get(), std::any(int64_t{1})), 0);
    EXPECT_EQ(c.effect->adjustment, c.adjustment);
  }
  EFFX off;
  off.AppendMaskParameter(false);
  EXPECT_TRUE(off.parameters.empty());
}

TEST_F(EffxCommon, CommonParametersOfACloneActOnTheClone) {
  auto source = std::make_shared<EFFX>();
  source->BuildCommonParameterList(source);
  auto copy = source->Clone();
  copy->adjustment = 1;
  EFFXAUTOMATION& mask = copy->parameters.back();
  EXPECT_EQ(std::any_cast<int64_t>(mask.ReadValue(copy.get())), 4);
  EXPECT_EQ(std::any_cast<int64_t>(source->parameters.back().ReadValue(source.get())), 0);
}

TEST_F(EffxCommon, FamilyBelongsToTheObjectNotToItsSettings) {
  FamilyEffect video(Family::VideoEffect);
  video.opacity = 0.5f;
  EFFX plain;
  EXPECT_TRUE(plain.CopySettingsFrom(&video));
  EXPECT_FLOAT_EQ(plain.opacity, 0.5f);
  EXPECT_EQ(plain.GetFamily(), Family::Other);
  EXPECT_EQ(video.Clone()->GetFamily(), Family::VideoEffect);
}
