#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "transitions/TRANSITION.h"
#include "transitions/TransitionFromEffect.h"
#include "xml3/XML3.h"

namespace {

std::string SavedName(EFFX& effect) {
  XML3::XMLElement element;
  effect.SaveXml(element);
  const auto n = element.GetVariable("n");
  return n ? n->GetValue() : std::string("<none>");
}

}  // namespace

TEST(Transitions, FadeIsToldApartFromOtherTransitionsAndEffects) {
  struct Case {
    const char* label;
    std::shared_ptr<EFFX> effect;
    bool fade;
  };
  const std::vector<Case> cases = {
      {"plain fade", std::make_shared<TRS_FADE>(), true},
      {"other transition", std::make_shared<TRANSITION>(), false},
      {"effect", std::make_shared<EFFX>(), false},
      {"empty", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(IsFadeTransition(c.effect), c.fade);
  }
}

TEST(Transitions, CloneKeepsKindAndLength) {
  auto fade = std::make_shared<TRS_FADE>();
  fade->length = 24000;
  const auto copy = std::dynamic_pointer_cast<TRS_FADE>(fade->Clone());
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), fade.get());
  EXPECT_EQ(copy->length, 24000u);
}

TEST(Transitions, DefaultEasingComesFromTheLastMatchingRow) {
  struct Case {
    const char* name;
    int32_t easing;
  };
  const std::vector<Case> cases = {
      {"trs_HlSl", 1},      // rows 23 and 24; row 24 wins
      {"trs_dir", 2},       // row 2
      {"trs_FIYEYE", 2},    // row 6's key as it is spelt
      {"trs_fisheye", 1},   // no row
      {"trs_nothing", 1},   // no row
      {"trs_", 1},          // nothing after the prefix
      {"tr", 1},            // shorter than the prefix
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TransitionFromEffect t(nullptr, c.name, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(t.defaultEasing, c.easing);
    EXPECT_EQ(t.Option(), c.easing);
  }
}

TEST(Transitions, ChosenEasingWinsOverTheDefault) {
  TransitionFromEffect t(nullptr, "trs_dir", nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(t.Option(), 2);
  t.easing = 5;
  EXPECT_EQ(t.Option(), 5);
  EXPECT_EQ(t.flag, 1);
}

TEST(Transitions, CloneOfATransitionFromEffectSharesTheWrappedEffect) {
  auto wrapped = std::make_shared<EFFX>();
  auto source = std::make_shared<TransitionFromEffect>(wrapped, "trs_cross", nullptr, nullptr, nullptr, 7);
  source->easing = 3;
  auto copy = std::dynamic_pointer_cast<TransitionFromEffect>(source->Clone());
  ASSERT_TRUE(copy);
  source.reset();
  EXPECT_EQ(copy->effect, wrapped);
  EXPECT_EQ(copy->name, "trs_cross");
  EXPECT_EQ(copy->value, 7);
  EXPECT_EQ(copy->Option(), 3);
}

TEST(Transitions, CrossTransitionsTakeIdentityAndNamesFromTheirRow) {
  VE_CROSS<0> cross;
  VE_CROSS<23> hlslA;
  VE_CROSS<24> hlslB;
  EXPECT_EQ(SavedName(cross), "c_cross");
  EXPECT_EQ(SavedName(hlslA), "c_hlsl");
  EXPECT_EQ(SavedName(hlslB), "c_hlsl");
  EXPECT_FALSE(IsEqualGUID(VE_CROSS<23>::EffectClassId(), VE_CROSS<24>::EffectClassId()));
  const GUID row0{0x29B3F439, 0x9889, 0x4ACF, {0x8B, 0x85, 0x49, 0x10, 0xFA, 0x15, 0x86, 0x00}};
  EXPECT_TRUE(IsEqualGUID(VE_CROSS<0>::EffectClassId(), row0));
  EXPECT_EQ(VE_CROSS<24>::EffectClassId().Data4[7], 0x18);

  EXPECT_EQ(cross.DisplayName(0), L"Cross Fade");
  EXPECT_EQ(cross.SecondText(0), L"CF");
  cross.code = L"*my shader";
  EXPECT_EQ(cross.DisplayName(0), L"Video Effect");
  EXPECT_EQ(SavedName(cross), "c_cross");
}
