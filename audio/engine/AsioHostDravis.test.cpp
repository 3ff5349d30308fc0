// The driver host played through the suite's own driver, made inside this process, on the
// machine's audio endpoints (under the test runs, Wine's null ALSA device: one capture and one
// render endpoint). The driver binds the default capture and render devices (a fresh settings
// folder, so no user settings apply); the capture device's buffer events clock its cycles, its
// client clock calls the host once per cycle, and its render thread drains the render queues into
// the render device at that device's own events.
//
// What is checked, while the driver runs:
// - with the engine: a scene of one constant-valued file part linked to output 0 reaches the
//   render port's channel-0 queue as the engine's 32-bit integer output, every sample of it, and
//   the queue stays short (the render thread takes what the clock appends) while the driver's
//   position advances many buffers; every cycle reaches the engine on one bound thread;
// - with plain callbacks: halves alternate from 0, the position read in the callback advances by
//   the buffer size per call, all calls come from one thread that is not the caller's, and start
//   and stop can be repeated on the same buffers and after new ones.
// After stop: stop returned within a second and no callback follows it.
//
// Queues are read under their own mutex, the way the driver's threads share them; the port list
// is fixed while the driver runs and is dropped by disposeBuffers, so it is only read between
// start and stop.
#include <gtest/gtest.h>

#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

// The engine's test support (Media Foundation headers) before the driver's (Core Audio headers):
// the other order declares some stream types twice.
#include "engine/EngineTestSupport.h"

#include "asio/AsioInterface.h"
#include "dravis/Dravis.h"
#include "dravis/DravisTestFolder.h"
#include "engine/AsioHost.h"
#include "engine/EngineState.h"
#include "mixer/LINKDEVICE.h"
#include "model/AE.h"
#include "model/LINK.h"
#include "model/TRACK.h"
#include "shell/AsioDrivers.h"
#include "shell/W.h"

namespace {

// The driver's preferred buffer size, which the host takes when asked for size 0.
constexpr long kFrames = 512;
// Buffers to play before the driver is stopped (about 0.7 s at 48 kHz).
constexpr uint64_t kBuffers = 64;
// The longest a queue may get while playing: a few buffers of start-up slack, far below the
// kBuffers buffers the clock appends.
constexpr size_t kMostQueuedBytes = 8 * kFrames * 4;

// The settings folder of the test and the in-process maker of the suite's driver; when the object
// goes, the process-wide driver object is stopped (a test that failed half-way may have left it
// running) and given up with the maker's entry. COM must already be entered on the test thread
// (the driver's endpoint enumeration needs an apartment).
struct InProcessDravis {
  InProcessDravis() { RegisterInProcessAsioDriver(DravisClassId, CreateDravisInProcess); }
  ~InProcessDravis() {
    if (Dravis* driver = DravisInProcessInstance()) {
      driver->stop();
    }
    RegisterInProcessAsioDriver(DravisClassId, nullptr);
    ReleaseDravisInProcess();
  }
  InProcessDravis(const InProcessDravis&) = delete;
  InProcessDravis& operator=(const InProcessDravis&) = delete;
  // The COM class must not be registered meanwhile: the record would get the server DLL's object.
  DravisRegistrationLock registration;
  DravisTestFolder folder;
};

// The driver's first input or output port (ASIO channel 0 of that direction); null when none.
ASIOPORT* FirstPort(Dravis& driver, bool output) {
  for (ASIOPORT& port : driver.Ports()) {
    if ((port.isOutput != 0) == output) {
      return &port;
    }
  }
  return nullptr;
}

// Waits (at most 5 s) until the driver's position reached `frames`, calling `watch` about every
// 2 ms meanwhile; true when it did.
template <typename Watch>
bool PlayUntil(const Dravis& driver, uint64_t frames, Watch watch) {
  const ULONGLONG end = GetTickCount64() + 5000;
  while (driver.SamplePosition() < frames && GetTickCount64() < end) {
    watch();
    Sleep(2);
  }
  return driver.SamplePosition() >= frames;
}

// What the test saw of one render queue: the largest size and the samples that were not the
// expected value.
struct QueueWatch {
  size_t mostBytes = 0;
  size_t samplesSeen = 0;
  size_t wrongSamples = 0;
  int32_t firstWrong = 0;

  void Look(ASIOREBUFFER& queue, int32_t expected) {
    if (!queue.mutex) {
      ++wrongSamples;
      return;
    }
    std::lock_guard lock(*queue.mutex);
    const size_t bytes = queue.data.size();
    mostBytes = std::max(mostBytes, bytes);
    for (size_t at = 0; at + 4 <= bytes; at += 4) {
      int32_t sample = 0;
      std::memcpy(&sample, queue.data.data() + at, 4);
      ++samplesSeen;
      if (sample != expected) {
        if (wrongSamples == 0) {
          firstWrong = sample;
        }
        ++wrongSamples;
      }
    }
  }
};

TEST(AsioHostDravis, AConstantPartPlaysThroughTheDriverIntoTheRenderDevice) {
  MediaFoundationScope mf;
  ASSERT_HRESULT_SUCCEEDED(mf.started);

  // The engine's 32-bit integer output: the nearest integer to value x (2^31 - 1), clamped.
  struct Case {
    const char* label;
    float value;
    int32_t expected;
  };
  const Case cases[] = {
      {"a quarter", 0.25f, 536870912},
      {"below full scale, negative", -0.75f, -1610612735},
      {"above full scale", 1.5f, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ModelStateGuard guard;
    InProcessDravis suite;
    auto scene = std::make_shared<AE>();
    auto app = RegisterWindowWith(scene);
    app->asioDriver.classId = DravisClassId;
    app->asioDriver.name = kDravisDriverName;
    ASSERT_TRUE(app->asioDriver.Open(0));
    Dravis* driver = DravisInProcessInstance();
    ASSERT_NE(driver, nullptr);
    ASSERT_EQ(app->asioDriver.instance, static_cast<IAsioDriver*>(driver)) << "the driver is made in process";
    ASSERT_EQ(app->asioDriver.bufferSize, kFrames);
    long inputs = 0;
    long outputs = 0;
    ASSERT_EQ(driver->getChannels(&inputs, &outputs), ASE_OK);
    ASSERT_GT(outputs, 0);

    SetUpEngineDevice(*app, kFrames, static_cast<uint32_t>(inputs), static_cast<uint32_t>(outputs));
    PrepareEngineBuffers(*app);
    TempWavFile file;
    ASSERT_TRUE(PlayConstantPart(*app, scene, file, c.value));

    ASSERT_EQ(app->StartAsioDevice(0), ASE_OK);
    // While running, the port list and the ports' events stay as start made them.
    ASIOPORT* capture = FirstPort(*driver, false);
    const bool captureClocked = capture && capture->audioClient && capture->captureEvent;
    ASIOPORT* render = FirstPort(*driver, true);
    QueueWatch watch;
    bool played = false;
    bool renderBound = false;
    if (render) {
      // The port's channels are made by start; a bound render device has its audio client.
      renderBound = render->audioClient != nullptr && !render->channels.empty();
      if (renderBound) {
        ASIOREBUFFER& queue = render->channels[0].queue;
        played = PlayUntil(*driver, kBuffers * kFrames, [&] { watch.Look(queue, c.expected); });
        watch.Look(queue, c.expected);
      }
    }
    const ULONGLONG stopStart = GetTickCount64();
    EXPECT_EQ(app->StopAsioDevice(), ASE_OK);
    const ULONGLONG stopTook = GetTickCount64() - stopStart;
    const uint64_t position = driver->SamplePosition();
    const uint64_t enginePosition = app->playPosition;
    Sleep(200);
    EXPECT_EQ(driver->SamplePosition(), position) << "no cycle after stop";
    EXPECT_EQ(app->playPosition, enginePosition) << "no buffer reaches the engine after stop";
    EXPECT_LT(stopTook, 1000u) << "stop returns promptly";

    EXPECT_TRUE(captureClocked) << "the null device's capture endpoint is bound and clocks the cycles";
    ASSERT_NE(render, nullptr) << "the driver has an output port";
    ASSERT_TRUE(renderBound) << "output 0 is the null device's render endpoint";
    ASSERT_TRUE(played) << "the driver's clock ran " << position / kFrames << " cycles";
    EXPECT_EQ(position % kFrames, 0u);
    EXPECT_EQ(enginePosition, position) << "every cycle reached the engine once";
    EXPECT_NE(app->asioBufferThreadId.load(), 0u);
    EXPECT_NE(app->asioBufferThreadId.load(), GetCurrentThreadId()) << "buffers arrive on the driver's thread";
    EXPECT_GT(watch.samplesSeen, 0u) << "the render queue was seen holding samples";
    EXPECT_EQ(watch.wrongSamples, 0u) << "first wrong sample " << watch.firstWrong;
    EXPECT_LE(watch.mostBytes, kMostQueuedBytes) << "the render thread drains the queue";

    if (app->playing.load()) {
      app->Stop(0, 0);
    }
    app->StopRecordWriter();
    app->asioDriver.Release();
  }
}

// Callbacks of the plain host: the half, the driver's position, the thread and the direct-process
// flag of each call, recorded from the driver's thread.
constexpr int kRecorded = 256;
struct PlainHost {
  IAsioDriver* driver = nullptr;
  std::atomic<int> calls{0};
  long halves[kRecorded] = {};
  uint64_t positions[kRecorded] = {};
  DWORD threads[kRecorded] = {};
  AsioBool direct[kRecorded] = {};

  void Reset() {
    calls.store(0);
    std::fill(std::begin(halves), std::end(halves), -1);
    std::fill(std::begin(positions), std::end(positions), 0);
    std::fill(std::begin(threads), std::end(threads), 0);
    std::fill(std::begin(direct), std::end(direct), 0);
  }
};
PlainHost* gPlain = nullptr;

void PlainRecord(long half, AsioBool directProcess) {
  const int n = gPlain->calls.load();
  if (n < kRecorded) {
    AsioSamples samples{};
    gPlain->driver->getSamplePosition(&samples, nullptr);
    gPlain->halves[n] = half;
    gPlain->positions[n] = static_cast<uint64_t>(samples.hi) << 32 | samples.lo;
    gPlain->threads[n] = GetCurrentThreadId();
    gPlain->direct[n] = directProcess;
  }
  gPlain->calls.fetch_add(1);
}
void PlainSwitch(long half, AsioBool directProcess) { PlainRecord(half, directProcess); }
AsioTime* PlainSwitchTimeInfo(AsioTime* time, long half, AsioBool directProcess) {
  PlainRecord(half, directProcess);
  return time;
}
void PlainRate(AsioSampleRate) {}
long PlainMessage(long, long, void*, double*) { return 0; }

TEST(AsioHostDravis, TheDriverStartsAndStopsAgainWithPlainCallbacks) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ASSERT_HRESULT_SUCCEEDED(com);
  {
    // The host outlives the driver's run: the suite's end stops the driver first.
    PlainHost host;
    InProcessDravis suite;
    IAsioDriver* made = CreateDravisInProcess();
    ASSERT_NE(made, nullptr);
    Dravis* driver = DravisInProcessInstance();
    ASSERT_EQ(made, static_cast<IAsioDriver*>(driver));
    ASSERT_EQ(driver->init(nullptr), 1);
    long inputs = 0;
    long outputs = 0;
    ASSERT_EQ(driver->getChannels(&inputs, &outputs), ASE_OK);
    ASSERT_GT(outputs, 0);

    host.driver = driver;
    gPlain = &host;
    AsioCallbacks callbacks{PlainSwitch, PlainRate, PlainMessage, PlainSwitchTimeInfo};
    // One input (when there is one) and output 0.
    std::vector<AsioBufferInfo> infos;
    auto createBuffers = [&] {
      infos.clear();
      if (inputs > 0) {
        infos.push_back(AsioBufferInfo{1, 0, {nullptr, nullptr}});
      }
      infos.push_back(AsioBufferInfo{0, 0, {nullptr, nullptr}});
      return driver->createBuffers(infos.data(), static_cast<long>(infos.size()), kFrames, &callbacks);
    };
    ASSERT_EQ(createBuffers(), ASE_OK);

    // Twice on the same buffers, then once more on buffers made anew after disposeBuffers.
    const char* const rounds[] = {"first start", "second start on the same buffers", "start after new buffers"};
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(rounds[round]);
      if (round == 2) {
        ASSERT_EQ(driver->disposeBuffers(), ASE_OK);
        ASSERT_EQ(createBuffers(), ASE_OK);
      }
      host.Reset();
      ASSERT_EQ(driver->start(), ASE_OK);
      const ULONGLONG end = GetTickCount64() + 5000;
      while (host.calls.load() < 32 && GetTickCount64() < end) {
        Sleep(5);
      }
      const ULONGLONG stopStart = GetTickCount64();
      EXPECT_EQ(driver->stop(), ASE_OK);
      const ULONGLONG stopTook = GetTickCount64() - stopStart;
      const int calls = host.calls.load();
      Sleep(200);
      EXPECT_EQ(host.calls.load(), calls) << "no callback after stop";
      EXPECT_LT(stopTook, 1000u) << "stop returns promptly";
      if (calls < 32) {
        ADD_FAILURE() << "the driver's clock ran " << calls << " cycles";
        continue;
      }

      // Halves alternate from 0; the position, which start set to 0, has advanced by one buffer
      // when the call comes; one thread makes every call; directProcess is set.
      const int recorded = std::min(calls, kRecorded);
      for (int n = 0; n < recorded; ++n) {
        if (host.halves[n] != n % 2 || host.positions[n] != static_cast<uint64_t>(n + 1) * kFrames ||
            host.threads[n] != host.threads[0] || host.direct[n] != 1) {
          ADD_FAILURE() << "call " << n << ": half " << host.halves[n] << ", position " << host.positions[n]
                        << ", thread " << host.threads[n] << " (first " << host.threads[0] << "), directProcess "
                        << host.direct[n];
          break;
        }
      }
      EXPECT_NE(host.threads[0], GetCurrentThreadId());
      EXPECT_EQ(driver->SamplePosition(), static_cast<uint64_t>(calls) * kFrames);
    }
    EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
    gPlain = nullptr;
    made->Release();
  }
  CoUninitialize();
}


TEST(AsioHostDravis, AFlushIsAskedOfTheSuitesDriverOnlyWhileStopped) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ASSERT_HRESULT_SUCCEEDED(com);
  {
    ModelStateGuard guard;
    InProcessDravis suite;
    auto app = RegisterWindowWith(std::make_shared<AE>());
    RequestDravisFlush(*app);  // no driver open: nothing to ask

    IAsioDriver* made = CreateDravisInProcess();
    ASSERT_NE(made, nullptr);
    Dravis* driver = DravisInProcessInstance();
    app->asioDriver.instance = made;  // the record holds the reference made for it
    struct Case {
      const char* label;
      bool playing;
      uint8_t expected;
    };
    const Case cases[] = {{"stopped", false, 1}, {"playing", true, 0}};
    for (const Case& c : cases) {
      driver->flushRequest = 0;
      app->playing.store(c.playing);
      RequestDravisFlush(*app);
      EXPECT_EQ(driver->flushRequest.load(), c.expected) << c.label;
    }
    app->playing.store(false);
    app->asioDriver.Release();
  }
  CoUninitialize();
}

}  // namespace
