#include "ui/AppMessageBox.h"

#include <gtest/gtest.h>

namespace {

TEST(AppMessageBox, DefaultButtonIsTheOneEnterPresses) {
  struct Case {
    const char* label;
    UINT flags;
    int expected;
  };
  const Case cases[] = {
      {"OK box", MB_OK, IDOK},
      {"Yes/No", MB_YESNO, IDYES},
      {"Yes/No, No preselected", MB_YESNO | MB_DEFBUTTON2, IDNO},
      {"Yes/No/Cancel, third", MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {"OK box asks for a second button it lacks", MB_OK | MB_DEFBUTTON2, IDOK},
      {"Retry/Cancel with icon bits", MB_RETRYCANCEL | MB_ICONERROR, IDRETRY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(DefaultMessageBoxButton(c.flags), c.expected);
  }
}

TEST(AppMessageBox, ScriptRecordsMessagesAndAnswersInOrderThenWithTheDefault) {
  AppMessageBoxScript script({IDNO});
  EXPECT_EQ(AppMessageBox(nullptr, L"first", L"Orbelle", MB_YESNO), IDNO);
  EXPECT_EQ(AppMessageBox(nullptr, L"second", nullptr, MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(AppMessageBox(nullptr, nullptr, L"c", MB_OK), IDOK);
  const auto messages = script.Messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].text, L"first");
  EXPECT_EQ(messages[0].caption, L"Orbelle");
  EXPECT_EQ(messages[1].caption, L"");
  EXPECT_EQ(messages[2].text, L"");
  EXPECT_EQ(messages[2].flags, static_cast<UINT>(MB_OK));
}

TEST(AppMessageBox, AnInnerScriptHandsTheBoxBackToTheOuterOne) {
  AppMessageBoxScript outer({IDCANCEL});
  {
    AppMessageBoxScript inner({IDYES});
    EXPECT_EQ(AppMessageBox(nullptr, L"inner", nullptr, MB_YESNO), IDYES);
    EXPECT_EQ(inner.Texts(), std::vector<std::wstring>{L"inner"});
  }
  EXPECT_EQ(AppMessageBox(nullptr, L"outer", nullptr, MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(outer.Texts(), std::vector<std::wstring>{L"outer"});
}

}  // namespace
