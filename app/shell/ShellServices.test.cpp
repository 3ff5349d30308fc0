#include "shell/ShellServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/DialogTestDriver.h"
#include "shell/W.h"

namespace {

// What a helper thread saw of the box: the texts of its child windows and the focused control.
struct Seen {
  std::vector<std::wstring> texts;
  int focused = 0;
};

Seen Look(HWND dialog, DWORD thread) {
  Seen seen;
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM param) -> BOOL {
        const std::wstring text = WindowTextOf(child);
        if (!text.empty()) reinterpret_cast<Seen*>(param)->texts.push_back(text);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&seen));
  GUITHREADINFO info = {};
  info.cbSize = sizeof(info);
  if (GetGUIThreadInfo(thread, &info) && info.hwndFocus) seen.focused = GetDlgCtrlID(info.hwndFocus);
  return seen;
}

bool Has(const Seen& seen, const std::wstring& text) {
  return std::find(seen.texts.begin(), seen.texts.end(), text) != seen.texts.end();
}

TEST(ShowMessageHtml, ShowsTheButtonSetFocusesTheDefaultAndReturnsThePressedButton) {
  struct Case {
    const char* label;
    UINT type;
    int focused;  // 0: not checked
    int press;
  };
  const Case cases[] = {
      {"OK", MB_OK, IDOK, IDOK},
      {"OK/Cancel, second asked for", MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL, IDOK},
      {"Yes/No/Cancel", MB_YESNOCANCEL, IDYES, IDCANCEL},
      {"Yes/No/Cancel, second asked for", MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO, IDNO},
      {"Yes/No/Cancel, third asked for", MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL, IDYES},
      {"Yes/No, third asked for", MB_YESNO | MB_DEFBUTTON3, IDNO, IDYES},
      {"Retry/Cancel", MB_RETRYCANCEL, IDRETRY, IDRETRY},
      {"Abort/Retry/Ignore goes to the system box", MB_ABORTRETRYIGNORE, 0, IDIGNORE},
      {"Cancel/Try/Continue goes to the system box", MB_CANCELTRYCONTINUE, 0, IDCONTINUE},
  };
  const DWORD thread = GetCurrentThreadId();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Seen seen;
    std::atomic<bool> looked{false};
    const bool systemBox = c.focused == 0;
    DialogTestDriver driver([&](HWND dialog) {
      seen = Look(dialog, thread);
      looked = true;
      // Pressed as a user would, again until the box is gone: a press that reaches a box still
      // busy starting up under load is otherwise lost and the box would wait forever.
      WaitUntil([&] {
        if (systemBox) {
          PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(c.press, BN_CLICKED),
                       reinterpret_cast<LPARAM>(GetDlgItem(dialog, c.press)));
        } else {
          PostMessageW(dialog, TDM_CLICK_BUTTON, static_cast<WPARAM>(c.press), 0);
        }
        Sleep(300);
        return !IsWindow(dialog);
      }, 6000);
    });
    EXPECT_EQ(ShowMessageHtml(nullptr, L"Question", L"Orbelle", c.type, 64, false, nullptr, nullptr),
              c.press);
    EXPECT_TRUE(looked.load()) << "the box was shown";
    if (c.focused) {
      EXPECT_EQ(seen.focused, c.focused);
    }
  }
}

TEST(ShowMessageHtml, ALineFeedSplitsInstructionFromContentAndTheExtrasAreShown) {
  Seen seen;
  const DWORD thread = GetCurrentThreadId();
  DialogTestDriver driver([&](HWND dialog) {
    seen = Look(dialog, thread);
    PostMessageW(dialog, TDM_CLICK_BUTTON, IDOK, 0);
  });
  EXPECT_EQ(ShowMessageHtml(nullptr, L"First line\nSecond line\nThird", L"Orbelle", MB_OK, 48, true,
                            L"Do not ask again", L"Footer text"),
            IDOK);
  EXPECT_TRUE(driver.Acted());
  EXPECT_TRUE(Has(seen, L"First line"));
  EXPECT_TRUE(Has(seen, L"Second line\nThird"));
  EXPECT_TRUE(Has(seen, L"Do not ask again"));
  EXPECT_TRUE(Has(seen, L"Footer text"));
}

// The display query of the test: the result and level it is told, counting its calls.
std::atomic<int> g_queries{0};
std::atomic<int> g_result{0};
std::atomic<ULONG> g_level{0};
SdrWhiteQueryResult TestQuery(HMONITOR, ULONG* level) {
  ++g_queries;
  *level = g_level;
  return static_cast<SdrWhiteQueryResult>(g_result.load());
}

TEST(GetMonitorSdrWhiteLevel, RemembersFoundLevelsAndMissingPathsButAsksAgainAfterAFailure) {
  struct Case {
    const char* label;
    SdrWhiteQueryResult result;
    ULONG level;
    float nits;
    int queries;  // calls of the query over both questions
  };
  const Case cases[] = {
      {"found: value x 80 / 1000, remembered", SdrWhiteQueryResult::Found, 3000, 240.0f, 1},
      {"no path: 200, remembered", SdrWhiteQueryResult::NoPath, 0, 200.0f, 1},
      {"failed: 200, asked again", SdrWhiteQueryResult::Failed, 0, 200.0f, 2},
  };
  const SdrWhiteLevelQuery previous = SetSdrWhiteLevelQuery(TestQuery);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ClearSdrWhiteLevelCache();
    g_queries = 0;
    g_result = static_cast<int>(c.result);
    g_level = c.level;
    EXPECT_FLOAT_EQ(GetMonitorSdrWhiteLevel(GetDesktopWindow()), c.nits);
    EXPECT_FLOAT_EQ(GetMonitorSdrWhiteLevel(GetDesktopWindow()), c.nits);
    EXPECT_EQ(g_queries.load(), c.queries);
  }
  // After a failure the next question finds the level.
  ClearSdrWhiteLevelCache();
  g_result = static_cast<int>(SdrWhiteQueryResult::Failed);
  EXPECT_FLOAT_EQ(GetMonitorSdrWhiteLevel(GetDesktopWindow()), 200.0f);
  g_result = static_cast<int>(SdrWhiteQueryResult::Found);
  g_level = 5000;
  EXPECT_FLOAT_EQ(GetMonitorSdrWhiteLevel(GetDesktopWindow()), 400.0f);
  SetSdrWhiteLevelQuery(previous);
  ClearSdrWhiteLevelCache();
}

TEST(HotRectsHoverChanged, TellsBorderCrossingsAndMovesThePointerOnlyForTagZero) {
  ClearHotRects();
  EXPECT_FALSE(HotRectsHoverChanged(5, 5, 0)) << "empty list";
  // The remembered point is now (5, 5): outside the rectangle below, so (10, 10) on its border
  // crosses.
  AddHotRect(10, 10, 20, 20, 7);
  AddHotRect(RECT{100, 100, 110, 110}, 8);
  struct Step {
    const char* label;
    float x, y;
    int32_t tag;
    bool changed;
  };
  const Step steps[] = {
      {"other tag only: its rectangle is not crossed", 15, 15, 8, false},
      {"that tag: crossed, pointer stays", 15, 15, 7, true},
      {"border counts as inside", 10, 10, 0, true},
      {"still inside", 20, 20, 0, false},
      {"leaves through the far corner", 20.5f, 20, 0, true},
      {"into the RECT one", 105, 110, 0, true},
      {"tag 7 asked from (105,110): not crossed", 50, 50, 7, false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.label);
    EXPECT_EQ(HotRectsHoverChanged(s.x, s.y, s.tag), s.changed);
  }
  ClearHotRects();
  EXPECT_FALSE(HotRectsHoverChanged(0, 0, 0));
  EXPECT_TRUE(HotRects().empty());
}

TEST(AddTooltipRect, AddsHintsOfOneTo57Characters) {
  struct Case {
    const char* label;
    const wchar_t* text;
    bool added;
  };
  const std::wstring t57(57, L'a');
  const std::wstring t58(58, L'b');
  const Case cases[] = {
      {"57 characters", t57.c_str(), true},
      {"58 characters", t58.c_str(), false},
      {"empty", L"", false},
      {"null", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ClearTooltipRects();
    AddTooltipRect(1, 2, 3, 4, c.text);
    ASSERT_EQ(TooltipRects().size(), c.added ? 1u : 0u);
    if (c.added) {
      EXPECT_EQ(std::wstring(TooltipRects()[0].text), c.text);
      EXPECT_FLOAT_EQ(TooltipRects()[0].bottom, 4);
    }
  }
  ClearTooltipRects();
}

TEST(ChannelBlockAddress, PointsPastTheSlotsAndClampsToTheEnd) {
  uint8_t buffer[64] = {};
  EXPECT_EQ(ChannelBlockAddress(buffer, 2, 4, 0), buffer + 16);
  EXPECT_EQ(ChannelBlockAddress(buffer, 2, 4, 1), buffer + 20);
  EXPECT_EQ(ChannelBlockAddress(buffer, 2, 4, 5), buffer + 16 + 2 * 4);
  EXPECT_EQ(ChannelSectionBytes(buffer, 3, 0x100000000ull), 3ull * 8 * 0x100000000ull);
}

TEST(GetWindowTextString, ReadsTheWholeText) {
  const std::wstring text(300, L'x');
  HWND window = CreateWindowW(L"STATIC", text.c_str(), 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  std::wstring out = L"old";
  GetWindowTextString(out, window);
  EXPECT_EQ(out, text);
  SetWindowTextW(window, L"");
  GetWindowTextString(out, window);
  EXPECT_EQ(out, L"");
  DestroyWindow(window);
}

TEST(RegistryValue, CopiesTheNameAndRemembersTheKey) {
  const RegistryValue named(HKEY_CURRENT_USER, L"Level");
  EXPECT_EQ(named.name, L"Level");
  EXPECT_EQ(named.key, HKEY_CURRENT_USER);
  EXPECT_TRUE(named.data.empty());
  EXPECT_EQ(RegistryValue(HKEY_CURRENT_USER, nullptr).name, L"");
}

TEST(DelayedNotifyThread, ABurstOfSignalsBecomesOneDelayedMessage) {
  HWND window = CreateWindowW(L"STATIC", L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::thread(DelayedNotifyThread, window, event).detach();
  const ULONGLONG start = GetTickCount64();
  SetEvent(event);
  Sleep(20);
  for (int i = 0; i < 5; ++i) SetEvent(event);  // during the sleep: one more message
  std::vector<ULONGLONG> arrivals;
  while (GetTickCount64() - start < 1500) {
    MSG msg;
    while (PeekMessageW(&msg, window, kDelayedNotifyMessage, kDelayedNotifyMessage, PM_REMOVE)) {
      EXPECT_EQ(msg.wParam, 0u);
      EXPECT_EQ(msg.lParam, 999);
      arrivals.push_back(GetTickCount64() - start);
    }
    Sleep(10);
  }
  ASSERT_EQ(arrivals.size(), 2u);
  EXPECT_GE(arrivals[0], 200u);
  EXPECT_GE(arrivals[1], 450u);
  // The thread keeps waiting on the event for the life of the process; both stay open.
  DestroyWindow(window);
}

TEST(IsWindows8OrGreater, AgreesWithTheReportedVersion) {
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  ASSERT_TRUE(GetVersionExW(&version));
#pragma GCC diagnostic pop
  const bool expected = version.dwMajorVersion > 6 || (version.dwMajorVersion == 6 && version.dwMinorVersion >= 2);
  EXPECT_EQ(IsWindows8OrGreater(), expected);
}

TEST(KeepCompanionBehind, PlacesTheCompanionBehindTheMainWindowAfterItWasLeft) {
  HWND main = CreateWindowW(L"STATIC", L"main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                            nullptr, nullptr, nullptr);
  HWND companion = CreateWindowW(L"STATIC", L"companion", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr,
                                 nullptr, nullptr);
  HWND stranger = CreateWindowW(L"STATIC", L"other", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_TRUE(main && companion && stranger);
  RECT before = {};
  GetWindowRect(companion, &before);
  KeepCompanionBehind keeper{main, companion};
  keeper.OnMessage(main, WM_ACTIVATE, WA_ACTIVE);
  EXPECT_FALSE(IsWindowVisible(companion)) << "not left before: nothing happens";
  keeper.OnMessage(stranger, WM_ACTIVATE, 0);
  EXPECT_FALSE(keeper.left) << "another window is ignored";
  keeper.OnMessage(main, WM_ACTIVATE, 0);
  EXPECT_TRUE(keeper.left);
  EXPECT_FALSE(IsWindowVisible(companion));
  keeper.OnMessage(main, WM_ACTIVATE, WA_ACTIVE);
  EXPECT_FALSE(keeper.left);
  EXPECT_TRUE(IsWindowVisible(companion));
  EXPECT_EQ(GetWindow(main, GW_HWNDNEXT), companion);
  RECT rect = {};
  GetWindowRect(companion, &rect);
  EXPECT_TRUE(EqualRect(&rect, &before)) << "neither moved nor sized";
  DestroyWindow(stranger);
  DestroyWindow(companion);
  DestroyWindow(main);
}

TEST(AppendControllerMappings, AppendsANonEmptyBatchAndCountsTheChange) {
  W window;
  window.AppendControllerMappings({});
  EXPECT_EQ(window.controllerMappingChanges, 0u);
  window.controllerMappings.resize(1);
  window.AppendControllerMappings({nullptr, nullptr});
  EXPECT_EQ(window.controllerMappings.size(), 3u);
  EXPECT_EQ(window.controllerMappingChanges, 1u);
}

}  // namespace
