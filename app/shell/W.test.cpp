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

TEST(WConstruction, AFreshObjectHoldsItsInitialValues) {
  W app;
  EXPECT_EQ(app.projectFileName, L"project.ob2");
  EXPECT_TRUE(app.projectFolder.empty());
  EXPECT_TRUE(app.projectFilePath.empty());
  EXPECT_TRUE(app.projectName.empty());
  EXPECT_EQ(app.ProjectModified, 0);
  ASSERT_NE(app.bays, nullptr) << "the bay list always exists";
  EXPECT_TRUE(app.bays->empty());

  struct Value {
    const char* label;
    int64_t actual;
    int64_t expected;
  };
  const Value values[] = {
      {"RTUpdateModeX", app.RTUpdateModeX, 1},
      {"neednew", app.neednew, 0},
      {"thread_effects", app.thread_effects, 0},
      {"sml", app.sml, 0},
      {"metronome", app.metronome, 0},
      {"drawing-update mode", app.drawingUpdateMode, 2},
      {"part channel buffer count", app.partChannelBufferCount, 32},
      {"engine switch 1", app.engineSwitches[0], 1},
      {"engine switch 2", app.engineSwitches[1], 1},
      {"further switch 1", app.moreSwitches[0], 0},
      {"further switch 2", app.moreSwitches[1], 1},
  };
  for (const auto& v : values) {
    EXPECT_EQ(v.actual, v.expected) << v.label;
  }
  EXPECT_EQ(app.nextEventPosition, ~0ull);
  EXPECT_FLOAT_EQ(app.metronomevolume, 1.0f);
  EXPECT_EQ(app.metronomeChannels, (std::vector<int32_t>{0, 1}));
  EXPECT_TRUE(app.customMetronome1.empty());
  EXPECT_TRUE(app.customMetronome2.empty());
  const std::array<float, 10> levels{0, 1, 1, 1, 1, 1, 1, 0, 0, 1};
  EXPECT_EQ(app.engineLevels, levels);

  EXPECT_EQ(app.scripts.GetElementName(), "scripts");
  EXPECT_EQ(app.scripts.GetChildrenNum(), 0u);
  EXPECT_EQ(app.scripts.GetVariableNum(), 0u);
  EXPECT_EQ(app.pendingRender, nullptr);
  EXPECT_EQ(app.selectedScenes, nullptr) << "no selected-scene list until one is made";
  EXPECT_TRUE(app.aeffs.empty() && app.oeffs.empty() && app.linkPresets.empty());
  EXPECT_TRUE(app.effectPresets.empty() && app.controllerMappings.empty());
  EXPECT_TRUE(app.keyboardMappings.empty() && app.midiDmxMaps.empty() && app.dmxTargets.empty());
  EXPECT_TRUE(app.vsts.empty() && app.commandMap.empty() && app.savedSelections.empty());
  EXPECT_TRUE(app.customFontFiles.empty() && app.deviceChannelStrips.empty());

  EXPECT_FALSE(app.preRenderWake.Valid());
  EXPECT_EQ(app.preRenderWake.Get(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(app.drawingUpdateWake.Get(), INVALID_HANDLE_VALUE);
  for (const auto& holder : app.workerHandles) {
    EXPECT_EQ(holder.Get(), INVALID_HANDLE_VALUE);
  }
  for (auto& list : app.guardedLists) {
    EXPECT_TRUE(list.Read()->empty());
  }
}

TEST(WHandleHolder, ClosesOnlyAValidHandle) {
  HANDLE first = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE second = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  DWORD flags = 0;
  {
    W::HandleHolder holder;
    holder.Reset(first);
    EXPECT_TRUE(holder.Valid());
    holder.Reset(second);
    EXPECT_FALSE(GetHandleInformation(first, &flags)) << "the replaced handle is closed";
    EXPECT_TRUE(GetHandleInformation(second, &flags));
  }
  EXPECT_FALSE(GetHandleInformation(second, &flags)) << "destruction closes the held handle";

  W::HandleHolder empty;
  empty.Reset(nullptr);
  EXPECT_FALSE(empty.Valid());
  empty.Reset();
  EXPECT_EQ(empty.Get(), INVALID_HANDLE_VALUE);
}

TEST(WScreenSize, TheKeptSizeIsThePrimaryScreensUntilRefreshed) {
  const int32_t width = GetSystemMetrics(SM_CXSCREEN);
  const int32_t height = GetSystemMetrics(SM_CYSCREEN);
  ASSERT_GT(width, 0);
  EXPECT_EQ(GetScreenWidth(false), width);
  EXPECT_EQ(GetScreenHeight(false), height);
  EXPECT_EQ(GetScreenWidth(true), width);
  EXPECT_EQ(GetScreenHeight(true), height);
  EXPECT_EQ(GetScreenWidth(false), width);
}

}  // namespace
