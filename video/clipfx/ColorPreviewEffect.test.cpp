#include "clipfx/ColorPreviewEffect.h"

#include <gtest/gtest.h>

#include "localization/LocalizedStrings.h"

TEST(ColorPreviewEffect, DisplayNameIsColorsInEnglish) {
  SetCurrentLanguageId(kEnglishLanguageId);
  ColorPreviewEffect effect;
  EXPECT_EQ(effect.DisplayName(0), L"Colors");
  EXPECT_EQ(effect.SecondText(0), L"Colors");
  wchar_t buffer[16] = L"Edit ";
  effect.AppendDisplayName(buffer, 16, 0);
  EXPECT_STREQ(buffer, L"Edit Colors");
}

TEST(ColorPreviewEffect, CloneIsAFullCopyWithTheSameIdentity) {
  auto source = std::make_shared<ColorPreviewEffect>();
  source->ownValues[0] = 7;
  source->ownValues[1] = 9;
  source->opacity = 0.25f;
  std::shared_ptr<EFFX> copy = source->Clone();
  auto typed = std::dynamic_pointer_cast<ColorPreviewEffect>(copy);
  ASSERT_TRUE(typed);
  EXPECT_NE(typed.get(), source.get());
  EXPECT_EQ(typed->ownValues[0], 7u);
  EXPECT_EQ(typed->ownValues[1], 9u);
  EXPECT_FLOAT_EQ(typed->opacity, 0.25f);
  EXPECT_TRUE(IsEqualGUID(typed->clsid, source->clsid));
}

TEST(ColorPreviewEffect, TheProgramInstanceExistsFromStartAndStaysTheSame) {
  const auto first = GetColorPreviewEffect();
  ASSERT_TRUE(first);
  EXPECT_EQ(GetColorPreviewEffect(), first);
  EXPECT_TRUE(dynamic_cast<VIDEOEFFECT*>(first.get()));
  EXPECT_EQ(first->ownValues[0], 0u);
  EXPECT_EQ(first->ownValues[1], 0u);
}
