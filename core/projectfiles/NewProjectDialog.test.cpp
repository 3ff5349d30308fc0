#include "projectfiles/NewProjectDialog.h"

#include <gtest/gtest.h>

#include "localization/LocalizedStrings.h"
#include "shell/W.h"
#include "ui/AppMessageBox.h"
#include "xml3/XML3.h"

namespace {

TEST(RoundBufferLength, RaisesTypedLengthsToTheDriversNextSize) {
  struct Case {
    const char* label;
    int32_t value;
    int32_t minSize;
    int32_t maxSize;
    int32_t granularity;
    std::optional<int32_t> expected;
  };
  const Case cases[] = {
      {"raised to the step", 300, 64, 2048, 64, 320},
      {"already on the step", 320, 64, 2048, 64, 320},
      {"steps count from the minimum", 100, 48, 2048, 32, 112},
      {"no step: kept", 300, 64, 2048, 0, 300},
      {"the minimum", 64, 64, 2048, 64, 64},
      {"the maximum", 2048, 64, 2048, 64, 2048},
      {"below the minimum", 50, 64, 2048, 64, std::nullopt},
      {"above the maximum", 4096, 64, 2048, 64, std::nullopt},
      {"next step beyond the maximum: the last step", 1990, 64, 2000, 64, 1984},
      {"powers of two", 300, 64, 2048, -1, 512},
      {"power of two beyond the maximum", 1500, 64, 1500, -1, 1024},
      {"no power of two within the limits", 100, 100, 120, -1, std::nullopt},
      {"negative", -5, 64, 2048, 64, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(RoundBufferLength(c.value, c.minSize, c.maxSize, c.granularity), c.expected);
  }
}

TEST(NewProjectItems, DoNothingWithoutARunningDialog) {
  XML3::XMLElement item("s3");
  std::wstring shown = L"unchanged";
  EXPECT_EQ(OnNewProjectItem(nullptr, item, shown), E_UNEXPECTED);
  EXPECT_EQ(FillDriverItems(nullptr, item, shown, true), E_INVALIDARG);
  EXPECT_EQ(shown, L"unchanged");
  EXPECT_EQ(item.GetVariableNum(), 0u);
}

TEST(RetryOrQuit, WithoutAMainWindowEndsTheProgramUnlessTheUserRetries) {
  struct Case {
    const char* label;
    bool closedWithOk;
    size_t questions;
  };
  const Case cases[] = {
      {"cancelled: no question", false, 0},
      {"OK without a driver, user answers No", true, 1},
  };
  ASSERT_TRUE(W::Windows().empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    AppMessageBoxScript boxes({IDNO});
    RetryOrQuit(c.closedWithOk);
    const auto texts = boxes.Texts();
    ASSERT_EQ(texts.size(), c.questions);
    if (c.questions) {
      EXPECT_EQ(texts[0], GetLocalizedString(2932));
    }
    MSG message{};
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 0u);
  }
}

}  // namespace
