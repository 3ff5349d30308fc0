// The completion dialog: a hook takes the call without any window; without a hook the dialog shows
// "<title> - <path>" with the content and closes with Close.
#include "dispatch/DoneDialog.h"
#include "dispatch/DialogTestDriver.h"
#include "shell/W.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(DoneDialog, HookTakesTheCallInsteadOfTheDialog) {
  struct Call {
    W* app;
    std::wstring path, content, title;
  };
  std::vector<Call> calls;
  SetDoneDialogHook([&](W& app, const std::wstring& path, const std::wstring& content,
                        const std::wstring& title) { calls.push_back({&app, path, content, title}); });
  auto app = std::make_shared<W>();
  ShowDoneDialog(*app, L"C:\\out\\mix.wav", L"Rendering completed.", L"We 're done!");
  EXPECT_TRUE(static_cast<bool>(SetDoneDialogHook({}))) << "the replaced hook is handed back";
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].app, app.get());
  EXPECT_EQ(calls[0].path, L"C:\\out\\mix.wav");
  EXPECT_EQ(calls[0].content, L"Rendering completed.");
  EXPECT_EQ(calls[0].title, L"We 're done!");
}

TEST(DoneDialog, ShowsTitleAndPathAndClosesWithClose) {
  auto app = std::make_shared<W>();
  std::wstring caption;
  DialogTestDriver driver([&](HWND dialog) {
    caption = WindowTextOf(dialog);
    DialogTestDriver::Cancel(dialog);
  });
  ShowDoneDialog(*app, L"C:\\out\\mix.flac", L"Rendering completed.", L"We 're done!");
  EXPECT_TRUE(driver.Acted());
  EXPECT_EQ(caption, L"We 're done! - C:\\out\\mix.flac");
}

}  // namespace
