// The driver host: starting and stopping the open driver and the four driver callbacks (see
// AsioHost.h for the thread binding and the message answers).
//
// Start order matters: the channel layout and the engine's buffer descriptors are settled, the
// bindings cleared and the engine's buffers prepared before the driver is started, so the first
// buffer finds everything sized and allocates nothing. The buffer descriptors live in the engine
// state (AudioEngineState::bufferInfos) and are not resized while the driver holds pointers into
// them, i.e. until StopAsioDevice.
#include "engine/AsioHost.h"

#include <objbase.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "dravis/Dravis.h"
#include "engine/EngineState.h"
#include "engine/Transport.h"
#include "localization/LocalizedStrings.h"
#include "shell/AppState.h"
#include "shell/W.h"
#include "ui/AppMessageBox.h"

std::atomic<uint32_t> AsioOverloadCount{0};

namespace {

// Numbered text "ASIO failed to create buffers.".
constexpr int kCreateBuffersFailedText = 3464;

// The highest channel count a driver may report; more is taken as a broken answer.
constexpr long kMaxDriverChannels = 4096;

bool IsMainThread() noexcept {
  const DWORD main = GetMainThreadId();
  return main != 0 && main == GetCurrentThreadId();
}

// The W whose thread id in `field` is the calling thread's; else the first unbound one, which is
// bound to the calling thread (after `prepareThread`) unless this is the main thread. Null when
// every W is bound to another thread.
template <typename PrepareThread>
W* FindOrBindWindow(std::atomic<DWORD> W::*field, PrepareThread prepareThread) noexcept {
  const auto& windows = W::Windows();
  if (windows.empty()) {
    return nullptr;
  }
  const DWORD self = GetCurrentThreadId();
  for (const auto& window : windows) {
    if (window && (window.get()->*field).load() == self) {
      return window.get();
    }
  }
  for (const auto& window : windows) {
    if (!window || (window.get()->*field).load() != 0) {
      continue;
    }
    if (!IsMainThread()) {
      prepareThread();
      (window.get()->*field).store(self);
    }
    return window.get();
  }
  return nullptr;
}

W* BufferWindow() noexcept {
  return FindOrBindWindow(&W::asioBufferThreadId, [] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  });
}

W* MessageWindow() noexcept {
  return FindOrBindWindow(&W::asioMessageThreadId,
                          [] { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); });
}

AsioTime* RunBuffer(AsioTime* time, long index, AsioBool directProcess) noexcept {
  W* window = BufferWindow();
  if (!window || window->offlineRender.load()) {
    return nullptr;
  }
  try {
    return window->OnAsioBuffer(time, static_cast<int32_t>(index),
                                static_cast<int32_t>(directProcess), false);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void AsioBufferSwitch(long index, AsioBool directProcess) noexcept {
  RunBuffer(nullptr, index, directProcess);
}

AsioTime* AsioBufferSwitchTimeInfo(AsioTime* time, long index, AsioBool directProcess) noexcept {
  return RunBuffer(time, index, directProcess);
}

void AsioSampleRateDidChange(AsioSampleRate rate) noexcept {
  // The record's cached rate is cleared so that the next query asks the driver; the engine reads
  // the device rate from W::audioDevice, which no query refreshes, so it takes the new rate here.
  const bool usable = std::isfinite(rate) && rate >= 1.0 && rate <= 10000000.0;
  for (const auto& window : W::Windows()) {
    if (!window) {
      continue;
    }
    window->asioDriver.sampleRate = 0;
    if (usable) {
      window->audioDevice.sampleRate = static_cast<uint32_t>(std::lround(rate));
    }
  }
}

long AsioMessage(long selector, long value, void* message, double* option) noexcept {
  (void)message;
  (void)option;
  W* window = MessageWindow();
  if (!window) {
    return 0;
  }
  switch (selector) {
    case 1:
      return AsioHostAnswersSelector(value) ? 1 : 0;
    case 2:
      return 2;
    case 3:
      window->asioResetRequested.store(true);
      if (window->hMainWindow) {
        PostMessageW(window->hMainWindow, kAsioResetMessage, 0, 0);
      }
      return 1;
    case 5:
      AsioOverloadCount.fetch_add(1);
      return 1;
    case 6:
    case 7:
      return 1;
    case 15:
      AsioOverloadCount.fetch_add(1);
      return 0;
    default:
      return 0;
  }
}

AsioError W::StartAsioDevice(int32_t requestedBufferSize) {
  asioDriver.sampleRate = 0;
  IAsioDriver* driver = asioDriver.instance;
  if (!driver) {
    return ASE_NotPresent;
  }

  long minSize = 0;
  long maxSize = 0;
  long preferred = 0;
  long granularity = 0;
  AsioError result = driver->getBufferSize(&minSize, &maxSize, &preferred, &granularity);
  if (result != ASE_OK) {
    return result;
  }
  const long size = AsioBufferSizeAccepted(requestedBufferSize, minSize, maxSize, granularity)
                        ? requestedBufferSize
                        : preferred;
  if (size <= 0) {
    return ASE_InvalidMode;
  }

  long inputs = 0;
  long outputs = 0;
  result = driver->getChannels(&inputs, &outputs);
  if (result != ASE_OK) {
    return result;
  }
  if (inputs < 0 || outputs < 0 || inputs > kMaxDriverChannels || outputs > kMaxDriverChannels) {
    return ASE_InvalidParameter;
  }
  const size_t count = static_cast<size_t>(inputs) + static_cast<size_t>(outputs);

  AudioEngineState& state = EnsureEngineState(*this);
  asioDriver.channels.resize(count);
  state.deviceChannels.resize(count);
  for (size_t i = 0; i < count; ++i) {
    AsioChannelInfo& info = asioDriver.channels[i].info;
    info = AsioChannelInfo{};
    const bool input = i < static_cast<size_t>(inputs);
    info.isInput = input ? 1 : 0;
    info.channel = static_cast<long>(input ? i : i - static_cast<size_t>(inputs));
    if (driver->getChannelInfo(&info) == ASE_OK) {
      state.deviceChannels[i].sampleType = static_cast<int32_t>(info.type);
    }
  }

  asioBufferThreadId.store(0);
  asioMessageThreadId.store(0);
  asioCallbacks.bufferSwitch = AsioBufferSwitch;
  asioCallbacks.sampleRateDidChange = AsioSampleRateDidChange;
  asioCallbacks.asioMessage = AsioMessage;
  asioCallbacks.bufferSwitchTimeInfo = AsioBufferSwitchTimeInfo;

  {
    std::lock_guard lock(EngineMutex());
    // Latencies depend on the buffer size: the engine asks the driver again on its next buffer.
    state.inputLatency = 0;
    state.outputLatency = 0;
    state.bufferInfos.assign(count, AsioBufferInfo{});
    for (size_t i = 0; i < count; ++i) {
      const bool input = i < static_cast<size_t>(inputs);
      state.bufferInfos[i].isInput = input ? 1 : 0;
      state.bufferInfos[i].channelNum = static_cast<long>(input ? i : i - static_cast<size_t>(inputs));
    }
  }
  asioDriver.inputLatency = 0;
  asioDriver.outputLatency = 0;
  asioDriver.inputChannels = static_cast<int32_t>(inputs);
  asioDriver.outputChannels = static_cast<int32_t>(outputs);
  audioDevice.inputChannels = static_cast<uint32_t>(inputs);
  audioDevice.outputChannels = static_cast<uint32_t>(outputs);
  AsioSampleRate rate = 0.0;
  if (driver->getSampleRate(&rate) == ASE_OK && std::isfinite(rate) && rate >= 1.0 &&
      rate <= 10000000.0) {
    audioDevice.sampleRate = static_cast<uint32_t>(std::lround(rate));
    asioDriver.sampleRate = static_cast<int32_t>(audioDevice.sampleRate);
  }

  result = driver->createBuffers(state.bufferInfos.data(), static_cast<long>(count), size,
                                 &asioCallbacks);
  if (result != ASE_OK) {
    AppMessageBox(hMainWindow, GetLocalizedString(kCreateBuffersFailedText), L"", MB_OK);
  }
  asioDriver.bufferSize = static_cast<int32_t>(size);
  PrepareEngineBuffers(*this);
  const AsioError started = driver->start();
  return result != ASE_OK ? result : started;
}

AsioError W::StopAsioDevice() {
  IAsioDriver* driver = asioDriver.instance;
  if (!driver) {
    return ASE_OK;
  }
  driver->stop();
  if (AudioEngineState* state = engine.get()) {
    std::lock_guard lock(EngineMutex());
    state->channelBuffers.clear();
  }
  return driver->disposeBuffers();
}

void RequestDravisFlush(W& window) noexcept {
  IAsioDriver* driver = window.asioDriver.instance;
  if (!driver) {
    return;
  }
  driver->AddRef();
  void* own = nullptr;
  // Only the suite's driver answers its class id as an interface id, with itself.
  if (SUCCEEDED(driver->QueryInterface(DravisClassId, &own)) && own) {
    if (!window.playing.load()) {
      static_cast<Dravis*>(static_cast<IAsioDriver*>(own))->flushRequest = 1;
    }
    static_cast<IUnknown*>(own)->Release();
  }
  driver->Release();
}
