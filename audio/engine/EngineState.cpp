// The engine state's making and the process-wide engine values (see EngineState.h).
#include "engine/EngineState.h"

#include <cmath>

#include "shell/W.h"
#include "model/AE.h"

std::recursive_mutex& EngineMutex() noexcept {
  static std::recursive_mutex mutex;
  return mutex;
}

std::mutex& MidiDispatchMutex() noexcept {
  static std::mutex mutex;
  return mutex;
}

std::atomic<DWORD> AudioThreadId{0};
std::atomic<int32_t> EngineRethrowSwitch{0};
std::atomic<int32_t> PeakSkipSwitch{0};
std::atomic<int32_t> StopNotificationCountdown{0};
std::atomic<HANDLE> BufferDoneEvent{nullptr};

EngineDeviceView EngineDevice(const W& app) noexcept {
  EngineDeviceView view;
  view.bufferSize = app.asioDriver.bufferSize;
  view.inputs = app.audioDevice.inputChannels;
  view.outputs = app.audioDevice.outputChannels;
  view.sampleRate = GetAudioDeviceSampleRate(app.audioDevice);
  view.wide = app.sampleFormat == 1;
  view.width = view.wide ? 8 : 4;
  view.driver = app.asioDriver.instance;
  return view;
}

AudioEngineState::~AudioEngineState() {
  if (renderWaitEvent) {
    CloseHandle(renderWaitEvent);
  }
}

AudioEngineState& EnsureEngineState(W& app) {
  if (!app.engine) {
    auto state = std::make_shared<AudioEngineState>();
    state->renderWaitEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    app.engine = std::move(state);
  }
  return *app.engine;
}

AudioEngineState* GetEngineState(const W& app) noexcept { return app.engine.get(); }
