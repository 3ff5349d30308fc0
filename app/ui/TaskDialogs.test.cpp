#include "ui/TaskDialogs.h"

#include "dispatch/DialogTestDriver.h"

#include <gtest/gtest.h>

namespace {

TEST(ShowTaskDialog, NullConfigurationIsRefused) {
  int button = -5;
  EXPECT_EQ(ShowTaskDialog(nullptr, &button, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(button, -5);
}

TEST(ShowTaskDialog, ReportsTheButtonAndCheckBoxTheUserChose) {
  struct Case {
    const char* label;
    bool tick;
    int press;
  };
  const Case cases[] = {
      {"own button, box ticked", true, 101},
      {"cancel, box left", false, IDCANCEL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const TASKDIALOG_BUTTON buttons[] = {{101, L"OK"}};
    TASKDIALOGCONFIG config = {};
    config.cbSize = sizeof(config);
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.dwCommonButtons = TDCBF_CANCEL_BUTTON;
    config.pszWindowTitle = L"Orbelle";
    config.pszMainInstruction = L"Question";
    config.pszVerificationText = L"Do not show again";
    config.cButtons = 1;
    config.pButtons = buttons;

    DialogTestDriver driver([c](HWND dialog) {
      if (c.tick) {
        SendMessageW(dialog, TDM_CLICK_VERIFICATION, TRUE, FALSE);
      }
      PostMessageW(dialog, TDM_CLICK_BUTTON, c.press, 0);
    });
    int button = 0;
    BOOL ticked = !c.tick;
    EXPECT_EQ(ShowTaskDialog(&config, &button, nullptr, &ticked), S_OK);
    EXPECT_TRUE(driver.Acted());
    EXPECT_EQ(button, c.press);
    EXPECT_EQ(ticked, c.tick ? TRUE : FALSE);
  }
}

}  // namespace
