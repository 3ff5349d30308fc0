// Caption translation and localized dialogs on real windows (needs the test session's display).
#include "localization/LocalizedStrings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr wchar_t kCountingClass[] = L"OrbelleCaptionCountingWindow";
int g_setTextCount = 0;

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETTEXT) ++g_setTextCount;
  return DefWindowProcW(window, message, wParam, lParam);
}

// A top-level window of a class that counts WM_SETTEXT, destroyed with the fixture.
class LocalizedWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = CountingProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kCountingClass;
    RegisterClassW(&wc);  // fails harmlessly when already registered
    g_setTextCount = 0;
  }
  void TearDown() override {
    for (HWND w : windows_) DestroyWindow(w);
    SetCurrentLanguageId(kEnglishLanguageId);
  }
  HWND TopLevel(const wchar_t* caption) {
    HWND w = CreateWindowExW(0, kCountingClass, caption, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (w) windows_.push_back(w);
    return w;
  }
  static HWND Child(HWND parent, const wchar_t* className, const wchar_t* caption) {
    return CreateWindowExW(0, className, caption, WS_CHILD, 0, 0, 50, 20, parent, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  }
  static std::wstring Caption(HWND window) {
    wchar_t text[2000] = {};
    GetWindowTextW(window, text, 2000);
    return text;
  }
  std::vector<HWND> windows_;
};

TEST_F(LocalizedWindows, TranslateDialogExpandsTheWindowAndAllDescendants) {
  HWND top = TopLevel(L"~1 ~4");
  ASSERT_NE(top, nullptr);
  HWND button = Child(top, L"BUTTON", L"~4");
  HWND group = Child(top, L"STATIC", L"group ~5");
  HWND nested = Child(group, L"BUTTON", L"~3");
  HWND plain = Child(top, L"STATIC", L"no reference");
  ASSERT_TRUE(button && group && nested && plain);

  TranslateDialog(top);

  EXPECT_EQ(Caption(top), L"Orbelle OK");
  EXPECT_EQ(Caption(button), L"OK");
  EXPECT_EQ(Caption(group), L"group Cancel");
  EXPECT_EQ(Caption(nested), L"Yes");
  EXPECT_EQ(Caption(plain), L"no reference");
}

TEST_F(LocalizedWindows, CaptionWithoutReferenceIsNotSetAgain) {
  HWND top = TopLevel(L"nothing to do");
  ASSERT_NE(top, nullptr);
  g_setTextCount = 0;
  TranslateWindowText(top);
  EXPECT_EQ(g_setTextCount, 0);
  SetWindowTextW(top, L"~4");
  g_setTextCount = 0;
  TranslateWindowText(top);
  EXPECT_EQ(g_setTextCount, 1);
  EXPECT_EQ(Caption(top), L"OK");
}

TEST_F(LocalizedWindows, LongCaptionIsCutTo999Characters) {
  std::wstring caption = L"~4" + std::wstring(1200, L'x');
  HWND top = TopLevel(caption.c_str());
  ASSERT_NE(top, nullptr);
  TranslateWindowText(top);
  // The first 999 characters are "~4" and 997 "x"; the reference becomes "OK".
  EXPECT_EQ(Caption(top), L"OK" + std::wstring(997, L'x'));
}

INT_PTR CALLBACK RememberCaptionProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* caption = reinterpret_cast<std::wstring*>(lParam);
    wchar_t text[200] = {};
    GetWindowTextW(dialog, text, 200);
    *caption = text;
    EndDialog(dialog, 42);
    return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK QuietProc(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

TEST_F(LocalizedWindows, CreateLocalizedDialogPicksTheTemplateOfTheLanguage) {
  struct Case {
    const char* label;
    int current;
    const wchar_t* caption;
  };
  const Case cases[] = {
      {"English: neutral template", 9, L"Neutral ~4"},
      {"German template", 7, L"Deutsch"},
      {"no Greek template: neutral", 8, L"Neutral ~4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetCurrentLanguageId(c.current);
    HWND dialog = CreateLocalizedDialog(nullptr, L"TESTDIALOG", nullptr, QuietProc, 0);
    ASSERT_NE(dialog, nullptr);
    windows_.push_back(dialog);
    EXPECT_EQ(Caption(dialog), c.caption);
  }
}

TEST_F(LocalizedWindows, TranslatedDialogShowsTheTexts) {
  HWND dialog = CreateLocalizedDialog(nullptr, L"TESTDIALOG", nullptr, QuietProc, 0);
  ASSERT_NE(dialog, nullptr);
  windows_.push_back(dialog);
  TranslateDialog(dialog);
  EXPECT_EQ(Caption(dialog), L"Neutral OK");
  EXPECT_EQ(Caption(GetDlgItem(dialog, IDCANCEL)), L"Cancel");
  EXPECT_EQ(Caption(GetDlgItem(dialog, 101)), L"plain");
}

TEST_F(LocalizedWindows, MissingDialogTemplateGivesNoWindow) {
  EXPECT_EQ(CreateLocalizedDialog(nullptr, L"NOSUCHDIALOG", nullptr, QuietProc, 0), nullptr);
  EXPECT_EQ(LocalizedDialogBox(nullptr, L"NOSUCHDIALOG", nullptr, QuietProc, 0), -1);
}

TEST_F(LocalizedWindows, LocalizedDialogBoxRunsTheTemplateOfTheLanguage) {
  for (int language : {9, 7}) {
    SCOPED_TRACE(language);
    SetCurrentLanguageId(language);
    std::wstring caption;
    EXPECT_EQ(LocalizedDialogBox(nullptr, L"TESTDIALOG", nullptr, RememberCaptionProc,
                                 reinterpret_cast<LPARAM>(&caption)),
              42);
    EXPECT_EQ(caption, language == 7 ? L"Deutsch" : L"Neutral ~4");
  }
}

}  // namespace
