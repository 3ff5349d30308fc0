#include "ui/AskText.h"

#include <gtest/gtest.h>

#include "dispatch/DialogTestDriver.h"

namespace {

std::wstring WindowText(HWND window) {
  wchar_t buffer[256] = {};
  GetWindowTextW(window, buffer, 256);
  return buffer;
}

TEST(AskText, ReplacesTheTextOnlyWhenConfirmed) {
  struct Case {
    const char* label;
    const wchar_t* typed;  // null: leave the preset text
    bool ok;
    bool expectedResult;
    const wchar_t* expectedText;
  };
  const Case cases[] = {
      {"typed and confirmed", L"320", true, true, L"320"},
      {"preset confirmed", nullptr, true, true, L"256"},
      {"emptied and confirmed", L"", true, true, L""},
      {"typed and cancelled", L"999", false, false, L"256"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::wstring seenCaption;
    std::wstring seenPreset;
    std::wstring seenPrompt;
    DialogTestDriver driver([&](HWND dialog) {
      seenCaption = WindowText(dialog);
      HWND edit = GetDlgItem(dialog, kAskTextEditId);
      seenPreset = WindowText(edit);
      HWND prompt = GetDlgItem(dialog, 1000);
      seenPrompt = WindowText(prompt);
      if (c.typed) {
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.typed));
      }
      c.ok ? DialogTestDriver::Ok(dialog) : DialogTestDriver::Cancel(dialog);
    });
    std::wstring text = L"256";
    EXPECT_EQ(AskText(nullptr, L"Buffer", L"Enter buffer length (64 - 2048)", text),
              c.expectedResult);
    EXPECT_TRUE(driver.Acted());
    EXPECT_EQ(text, c.expectedText);
    EXPECT_EQ(seenCaption, L"Buffer");
    EXPECT_EQ(seenPreset, L"256");
    EXPECT_EQ(seenPrompt, L"Enter buffer length (64 - 2048)");
  }
}

}  // namespace
