#include "shell/W.h"

#include <gtest/gtest.h>

namespace {

// Leaves the window list as it found it (empty), whatever the test does.
struct WindowListReset {
  ~WindowListReset() { W::Windows().clear(); }
};

TEST(WGetMain, WithoutWindowsCreatesOneProcessWideObjectOnRequest) {
  WindowListReset reset;
  EXPECT_EQ(W::GetMain(false), nullptr);
  auto first = W::GetMain(true);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(W::GetMain(true), first);
  // The process-wide object is not the application object for callers that do not create.
  EXPECT_EQ(W::GetMain(false), nullptr);
}

TEST(WGetMain, ARegisteredWindowIsTheApplicationObject) {
  WindowListReset reset;
  auto made = W::GetMain(true);
  auto window = std::make_shared<W>();
  auto second = std::make_shared<W>();
  W::Windows().push_back(window);
  W::Windows().push_back(second);
  EXPECT_EQ(W::GetMain(false), window);
  EXPECT_EQ(W::GetMain(true), window);
  W::Windows().clear();
  EXPECT_EQ(W::GetMain(true), made);
}

TEST(WRebuildMainMenu, KeepsTheWindowsMenuAndToleratesNoWindow) {
  HWND window = CreateWindowExW(0, L"STATIC", L"main", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  HMENU bar = CreateMenu();
  AppendMenuW(bar, MF_STRING, 100, L"File");

  struct Case {
    const char* label;
    HWND hwnd;
    HMENU menu;
  };
  const Case cases[] = {
      {"no window", nullptr, nullptr},
      {"window without menu bar", window, nullptr},
      {"window with menu bar", window, bar},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.hwnd) {
      SetMenu(c.hwnd, c.menu);
    }
    W object;
    object.hMainWindow = c.hwnd;
    object.RebuildMainMenu();
    if (c.hwnd) {
      EXPECT_EQ(GetMenu(c.hwnd), c.menu);
    }
  }
  DestroyWindow(window);  // destroys the attached menu too
}

TEST(WAudioDevice, RateIsUnknownUntilADeviceReportsOne) {
  W object;
  EXPECT_EQ(GetAudioDeviceSampleRate(object.audioDevice), 0u);
  object.audioDevice.sampleRate = 44100;
  EXPECT_EQ(GetAudioDeviceSampleRate(object.audioDevice), 44100u);
  EXPECT_FALSE(object.playing.load());
  EXPECT_EQ(object.recording.load(), 0);
  EXPECT_EQ(object.sampleFormat, 0);
  EXPECT_EQ(object.audioDevice.inputChannels, 0u);
  EXPECT_EQ(object.audioDevice.outputChannels, 0u);
  EXPECT_EQ(object.midiPorts.inputs, 0u);
  EXPECT_EQ(object.midiPorts.outputs, 0u);
  EXPECT_TRUE(object.routingDevices.empty());
  EXPECT_TRUE(object.scenes.empty());
  EXPECT_EQ(object.currentScene, nullptr);
}

}  // namespace
