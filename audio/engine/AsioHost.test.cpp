// The driver host as a driver sees it: a threaded in-process test driver (registered as an
// in-process driver) creates its buffers from the host's descriptors and, once started, calls the
// host's buffer callbacks from a thread of its own with advancing sample positions; the tests check
// where those buffers arrive, the channel layout the host asks for, the buffer size it settles on,
// the message answers and that nothing arrives after stop.
#include "engine/AsioHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/EngineState.h"
#include "model/AE.h"
#include "shell/AppState.h"
#include "shell/AsioDrivers.h"
#include "shell/W.h"
#include "ui/AppMessageBox.h"

namespace {

constexpr GUID kThreadedDriverId = {
    0x7C41D2E0, 0x5A13, 0x4B7E, {0x8F, 0x20, 0x3D, 0x61, 0xA4, 0x0B, 0x92, 0x55}};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// A driver whose start() runs a thread that delivers `buffers` buffers (0 = until stop) through the
// host's callbacks: bufferSwitchTimeInfo with the sample position of the buffer when `timeInfo`,
// else bufferSwitch. Each delivery is recorded (thread, half, position, what came back).
class ThreadedDriver final : public IAsioDriver {
 public:
  struct Config {
    long minSize = 64;
    long maxSize = 2048;
    long preferredSize = 256;
    long granularity = 64;
    long inputs = 2;
    long outputs = 2;
    long sampleType = 19;
    int buffers = 8;
    bool timeInfo = true;
    bool createFails = false;
  };
  struct Delivery {
    DWORD thread = 0;
    long half = 0;
    uint32_t position = 0;
    AsioTime* returned = nullptr;
  };

  explicit ThreadedDriver(const Config& c) : config(c) {}

  Config config;
  std::atomic<int> inits{0};
  std::atomic<int> starts{0};
  std::atomic<int> stops{0};
  long createdSize = 0;
  std::vector<AsioBufferInfo> created;
  std::vector<long> channelInfoAsked;  // channel | isInput << 16, in call order

  std::vector<Delivery> Deliveries() {
    std::lock_guard lock(mutex_);
    return deliveries_;
  }
  size_t DeliveryCount() {
    std::lock_guard lock(mutex_);
    return deliveries_.size();
  }
  // Waits until the thread delivered `count` buffers (at most 5 s).
  bool WaitForDeliveries(size_t count) {
    for (int i = 0; i < 500; ++i) {
      if (DeliveryCount() >= count) {
        return true;
      }
      Sleep(10);
    }
    return false;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    if (!object) {
      return E_POINTER;
    }
    *object = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      delete this;
    }
    return left;
  }
  AsioBool init(void*) override {
    ++inits;
    return 1;
  }
  void getDriverName(char* name) override { lstrcpynA(name, "Threaded", 32); }
  long getDriverVersion() override { return 1; }
  void getErrorMessage(char* text) override { text[0] = 0; }
  AsioError start() override {
    ++starts;
    if (!callbacks_.bufferSwitch) {
      return ASE_InvalidMode;
    }
    running_.store(true);
    thread_ = std::thread([this] { Run(); });
    return ASE_OK;
  }
  AsioError stop() override {
    ++stops;
    running_.store(false);
    if (thread_.joinable()) {
      thread_.join();
    }
    return ASE_OK;
  }
  AsioError getChannels(long* in, long* out) override {
    *in = config.inputs;
    *out = config.outputs;
    return ASE_OK;
  }
  AsioError getLatencies(long* in, long* out) override {
    *in = 10;
    *out = 20;
    return ASE_OK;
  }
  AsioError getBufferSize(long* minSize, long* maxSize, long* preferred, long* granularity) override {
    *minSize = config.minSize;
    *maxSize = config.maxSize;
    *preferred = config.preferredSize;
    *granularity = config.granularity;
    return ASE_OK;
  }
  AsioError canSampleRate(AsioSampleRate) override { return ASE_OK; }
  AsioError getSampleRate(AsioSampleRate* rate) override {
    *rate = 44100.0;
    return ASE_OK;
  }
  AsioError setSampleRate(AsioSampleRate) override { return ASE_OK; }
  AsioError getClockSources(AsioClockSource*, long* count) override {
    *count = 0;
    return ASE_OK;
  }
  AsioError setClockSource(long) override { return ASE_OK; }
  AsioError getSamplePosition(AsioSamples*, AsioTimeStamp*) override { return ASE_NotPresent; }
  AsioError getChannelInfo(AsioChannelInfo* info) override {
    channelInfoAsked.push_back(info->channel | (info->isInput << 16));
    info->isActive = 1;
    info->type = config.sampleType;
    lstrcpynA(info->name, info->isInput ? "In" : "Out", 32);
    return ASE_OK;
  }
  AsioError createBuffers(AsioBufferInfo* infos, long count, long size, AsioCallbacks* callbacks) override {
    if (config.createFails) {
      return ASE_NoMemory;
    }
    createdSize = size;
    created.assign(infos, infos + count);
    memory_.assign(static_cast<size_t>(count) * 2 * static_cast<size_t>(size), 0.0f);
    for (long i = 0; i < count; ++i) {
      infos[i].buffers[0] = &memory_[static_cast<size_t>(i) * 2 * static_cast<size_t>(size)];
      infos[i].buffers[1] = &memory_[(static_cast<size_t>(i) * 2 + 1) * static_cast<size_t>(size)];
    }
    callbacks_ = *callbacks;
    return ASE_OK;
  }
  AsioError disposeBuffers() override { return ASE_OK; }
  AsioError controlPanel() override { return ASE_OK; }
  AsioError future(long, void*) override { return ASE_NotPresent; }
  AsioError outputReady() override { return ASE_OK; }

 private:
  ~ThreadedDriver() {
    running_.store(false);
    if (thread_.joinable()) {
      thread_.join();
    }
  }

  void Run() {
    for (int i = 0; running_.load() && (config.buffers == 0 || i < config.buffers); ++i) {
      Delivery delivery;
      delivery.thread = GetCurrentThreadId();
      delivery.half = i % 2;
      delivery.position = static_cast<uint32_t>(i) * static_cast<uint32_t>(createdSize);
      if (config.timeInfo) {
        AsioTime time{};
        time.timeInfo.samplePosition.lo = delivery.position;
        time.timeInfo.sampleRate = 44100.0;
        delivery.returned = callbacks_.bufferSwitchTimeInfo(&time, delivery.half, 1);
      } else {
        callbacks_.bufferSwitch(delivery.half, 1);
      }
      {
        std::lock_guard lock(mutex_);
        deliveries_.push_back(delivery);
      }
      Sleep(1);
    }
  }

  ULONG references_ = 1;
  AsioCallbacks callbacks_{};
  std::vector<float> memory_;
  std::atomic<bool> running_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Delivery> deliveries_;
};
#pragma GCC diagnostic pop

// Live windows of the test, each with a scene and its own threaded driver in the installed list.
struct AsioHostTest : ::testing::Test {
  std::vector<ThreadedDriver*> drivers;
  AppMessageBoxScript boxes;

  void SetUp() override {
    W::Windows().clear();
    AsioDriverList().clear();
    ASIODEVICE installed;
    installed.classId = kThreadedDriverId;
    installed.name = L"Threaded";
    AsioDriverList().push_back(installed);
  }
  void TearDown() override {
    for (const auto& window : W::Windows()) {
      window->StopAsioDevice();
      window->asioDriver.Release();
    }
    W::Windows().clear();
    AsioDriverList().clear();
    RegisterInProcessAsioDriver(kThreadedDriverId, nullptr);
    for (ThreadedDriver* driver : drivers) {
      driver->Release();
    }
    SetMainThreadId(0);
  }

  // The next made driver is `config`'s; the test keeps one reference.
  ThreadedDriver* NextDriver(const ThreadedDriver::Config& config) {
    auto* driver = new ThreadedDriver(config);
    drivers.push_back(driver);
    RegisterInProcessAsioDriver(kThreadedDriverId, [driver]() -> IAsioDriver* {
      driver->AddRef();
      return driver;
    });
    return driver;
  }

  // A live window with a scene whose device record names the threaded driver.
  std::shared_ptr<W> AddWindow() {
    auto window = std::make_shared<W>();
    window->GetCurrentAE();
    window->asioDriver.classId = kThreadedDriverId;
    W::Windows().push_back(window);
    return window;
  }
};

TEST_F(AsioHostTest, EveryBufferReachesTheWindowThatOwnsTheDriverThread) {
  for (const bool timeInfo : {true, false}) {
    SCOPED_TRACE(timeInfo ? "time information" : "plain buffer switch");
    ThreadedDriver::Config config;
    config.buffers = 12;
    config.timeInfo = timeInfo;
    ThreadedDriver* driver = NextDriver(config);
    auto window = AddWindow();
    ASSERT_TRUE(window->asioDriver.Open(0));
    ASSERT_EQ(window->StartAsioDevice(window->asioDriver.bufferSize), ASE_OK);
    ASSERT_TRUE(driver->WaitForDeliveries(12));
    EXPECT_EQ(window->StopAsioDevice(), ASE_OK);

    const auto deliveries = driver->Deliveries();
    ASSERT_EQ(deliveries.size(), 12u);
    EXPECT_EQ(window->asioBufferThreadId.load(), deliveries[0].thread);
    EXPECT_NE(deliveries[0].thread, GetCurrentThreadId());
    for (size_t i = 0; i < deliveries.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(deliveries[i].thread, deliveries[0].thread) << "one driver thread";
      EXPECT_EQ(deliveries[i].position, i * 256u) << "positions advance by the buffer length";
      if (timeInfo) {
        ASSERT_EQ(deliveries[i].returned, &window->engine->currentTime) << "the window's engine step ran";
      }
    }
    if (timeInfo) {
      EXPECT_EQ(window->engine->currentTime.timeInfo.samplePosition.lo, 11u * 256u);
    }
    EXPECT_EQ(AudioThreadId.load(), deliveries[0].thread);
    window->asioDriver.Release();
    W::Windows().clear();
  }
}

TEST_F(AsioHostTest, TwoWindowsBindTheirDriverThreadsInListOrder) {
  ThreadedDriver::Config config;
  config.buffers = 4;
  ThreadedDriver* first = NextDriver(config);
  auto one = AddWindow();
  ASSERT_TRUE(one->asioDriver.Open(0));
  ThreadedDriver* second = NextDriver(config);
  auto two = AddWindow();
  ASSERT_TRUE(two->asioDriver.Open(0));
  ASSERT_NE(one->asioDriver.instance, two->asioDriver.instance);

  ASSERT_EQ(one->StartAsioDevice(0), ASE_OK);
  ASSERT_TRUE(first->WaitForDeliveries(4));
  ASSERT_EQ(two->StartAsioDevice(0), ASE_OK);
  ASSERT_TRUE(second->WaitForDeliveries(4));

  for (const auto& d : first->Deliveries()) {
    EXPECT_EQ(d.returned, &one->engine->currentTime);
  }
  for (const auto& d : second->Deliveries()) {
    EXPECT_EQ(d.returned, &two->engine->currentTime);
  }
  EXPECT_EQ(one->asioBufferThreadId.load(), first->Deliveries()[0].thread);
  EXPECT_EQ(two->asioBufferThreadId.load(), second->Deliveries()[0].thread);
}

TEST_F(AsioHostTest, StopEndsTheDeliveries) {
  ThreadedDriver::Config config;
  config.buffers = 0;
  ThreadedDriver* driver = NextDriver(config);
  auto window = AddWindow();
  ASSERT_TRUE(window->asioDriver.Open(0));
  ASSERT_EQ(window->StartAsioDevice(0), ASE_OK);
  ASSERT_TRUE(driver->WaitForDeliveries(3));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(window->StopAsioDevice(), ASE_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
  const size_t delivered = driver->DeliveryCount();
  Sleep(50);
  EXPECT_EQ(driver->DeliveryCount(), delivered) << "no buffer after stop";
  EXPECT_EQ(driver->stops.load(), 1);
}

TEST_F(AsioHostTest, BuffersAreDroppedWhileAnOfflineRenderRuns) {
  ThreadedDriver::Config config;
  config.buffers = 3;
  ThreadedDriver* driver = NextDriver(config);
  auto window = AddWindow();
  window->offlineRender.store(true);
  ASSERT_TRUE(window->asioDriver.Open(0));
  ASSERT_EQ(window->StartAsioDevice(0), ASE_OK);
  ASSERT_TRUE(driver->WaitForDeliveries(3));
  for (const auto& d : driver->Deliveries()) {
    EXPECT_EQ(d.returned, nullptr);
  }
  window->offlineRender.store(false);
}

TEST_F(AsioHostTest, TheMainThreadRunsTheFirstUnboundWindowWithoutBindingIt) {
  auto window = AddWindow();
  window->asioDriver.bufferSize = 64;
  EnsureEngineState(*window);
  SetMainThreadId(GetCurrentThreadId());
  const int priority = GetThreadPriority(GetCurrentThread());
  AsioTime time{};
  time.timeInfo.samplePosition.lo = 640;
  EXPECT_EQ(AsioBufferSwitchTimeInfo(&time, 0, 1), &window->engine->currentTime);
  EXPECT_EQ(window->engine->currentTime.timeInfo.samplePosition.lo, 640u);
  EXPECT_EQ(window->asioBufferThreadId.load(), 0u);
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), priority);
  EXPECT_EQ(AsioBufferSwitchTimeInfo(nullptr, 1, 1), &window->engine->currentTime) << "no time block";
}

TEST_F(AsioHostTest, ACallbackWithoutAFreeWindowIsIgnored) {
  EXPECT_EQ(AsioBufferSwitchTimeInfo(nullptr, 0, 1), nullptr) << "no window at all";
  AsioBufferSwitch(0, 1);
  EXPECT_EQ(AsioMessage(2, 0, nullptr, nullptr), 0);
  auto window = AddWindow();
  EnsureEngineState(*window);
  window->asioBufferThreadId.store(GetCurrentThreadId() + 1);
  window->asioMessageThreadId.store(GetCurrentThreadId() + 1);
  AsioTime time{};
  EXPECT_EQ(AsioBufferSwitchTimeInfo(&time, 0, 1), nullptr) << "bound to another thread";
  EXPECT_EQ(AsioMessage(2, 0, nullptr, nullptr), 0);
}

TEST_F(AsioHostTest, StartingReadsTheChannelLayoutAndFillsTheEngine) {
  ThreadedDriver::Config config;
  config.inputs = 2;
  config.outputs = 4;
  config.sampleType = 18;
  config.buffers = 1;
  ThreadedDriver* driver = NextDriver(config);
  auto window = AddWindow();
  ASSERT_TRUE(window->asioDriver.Open(0));
  window->asioBufferThreadId.store(1234);
  ASSERT_EQ(window->StartAsioDevice(512), ASE_OK);
  ASSERT_TRUE(driver->WaitForDeliveries(1));

  const std::vector<std::pair<long, long>> expected = {{1, 0}, {1, 1}, {0, 0}, {0, 1}, {0, 2}, {0, 3}};
  ASSERT_EQ(driver->created.size(), expected.size());
  ASSERT_EQ(window->engine->bufferInfos.size(), expected.size());
  ASSERT_EQ(window->asioDriver.channels.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(driver->created[i].isInput, expected[i].first);
    EXPECT_EQ(driver->created[i].channelNum, expected[i].second);
    EXPECT_NE(window->engine->bufferInfos[i].buffers[0], nullptr) << "the driver's pointers are kept";
    EXPECT_EQ(driver->channelInfoAsked[i], expected[i].second | (expected[i].first << 16));
    EXPECT_EQ(window->asioDriver.channels[i].info.type, 18);
    EXPECT_EQ(window->engine->deviceChannels[i].sampleType, 18);
  }
  EXPECT_EQ(driver->createdSize, 512);
  EXPECT_EQ(window->asioDriver.bufferSize, 512);
  EXPECT_EQ(window->asioDriver.inputChannels, 2);
  EXPECT_EQ(window->asioDriver.outputChannels, 4);
  EXPECT_EQ(window->audioDevice.inputChannels, 2u);
  EXPECT_EQ(window->audioDevice.outputChannels, 4u);
  EXPECT_EQ(window->audioDevice.sampleRate, 44100u);
  EXPECT_EQ(window->engine->channelBuffers.size(), 6u) << "buffers prepared before the start";
  EXPECT_NE(window->asioBufferThreadId.load(), 1234u) << "the start clears the old binding";
}

TEST_F(AsioHostTest, StartingTakesTheSizeTheDriverAccepts) {
  struct Case {
    const char* label;
    int32_t requested;
    long granularity;
    long expected;
  };
  const Case cases[] = {
      {"on the step", 512, 64, 512},
      {"off the step", 500, 64, 256},
      {"below the minimum", 32, 32, 256},
      {"above the maximum", 4096, 64, 256},
      {"granularity 0", 300, 0, 256},
      {"granularity -1: any size within range", 300, -1, 300},
      {"no request", 0, 64, 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ThreadedDriver::Config config;
    config.granularity = c.granularity;
    config.buffers = 1;
    ThreadedDriver* driver = NextDriver(config);
    auto window = AddWindow();
    ASSERT_TRUE(window->asioDriver.Open(0));
    ASSERT_EQ(window->StartAsioDevice(c.requested), ASE_OK);
    EXPECT_EQ(driver->createdSize, c.expected);
    EXPECT_EQ(window->asioDriver.bufferSize, c.expected);
    window->StopAsioDevice();
    window->asioDriver.Release();
    W::Windows().clear();
  }
}

TEST_F(AsioHostTest, AFailedBufferCreationIsToldAndTheDriverStillStarts) {
  ThreadedDriver::Config config;
  config.createFails = true;
  ThreadedDriver* driver = NextDriver(config);
  auto window = AddWindow();
  ASSERT_TRUE(window->asioDriver.Open(0));
  EXPECT_EQ(window->StartAsioDevice(0), ASE_NoMemory);
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_EQ(boxes.Texts()[0], L"ASIO failed to create buffers.");
  EXPECT_EQ(window->asioDriver.bufferSize, 256);
  EXPECT_EQ(driver->starts.load(), 1);
}

TEST_F(AsioHostTest, WithoutADriverNothingStartsOrStops) {
  auto window = AddWindow();
  EXPECT_EQ(window->StartAsioDevice(256), ASE_NotPresent);
  EXPECT_EQ(window->StopAsioDevice(), ASE_OK);
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(AsioHostTest, DriverMessagesAreAnsweredByTheTable) {
  auto window = AddWindow();
  struct Case {
    const char* label;
    long selector;
    long value;
    long answer;
    uint32_t overloads;
  };
  const Case cases[] = {
      {"supported: engine version", 1, 2, 1, 0},
      {"supported: reset", 1, 3, 1, 0},
      {"supported: buffer size change", 1, 4, 0, 0},
      {"supported: resync", 1, 5, 1, 0},
      {"supported: latencies", 1, 6, 1, 0},
      {"supported: time info", 1, 7, 1, 0},
      {"supported: 8", 1, 8, 1, 0},
      {"supported: 9", 1, 9, 0, 0},
      {"supported: 10", 1, 10, 1, 0},
      {"supported: overload", 1, 15, 1, 0},
      {"supported: unknown", 1, 99, 0, 0},
      {"engine version", 2, 0, 2, 0},
      {"buffer size change", 4, 128, 0, 0},
      {"resync request", 5, 0, 1, 1},
      {"latencies changed", 6, 0, 1, 0},
      {"supports time info", 7, 0, 1, 0},
      {"selector 8", 8, 0, 0, 0},
      {"selector 14", 14, 0, 0, 0},
      {"overload report", 15, 0, 0, 1},
      {"unknown selector", 1000, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const uint32_t before = AsioOverloadCount.load();
    EXPECT_EQ(AsioMessage(c.selector, c.value, nullptr, nullptr), c.answer);
    EXPECT_EQ(AsioOverloadCount.load() - before, c.overloads);
  }
  EXPECT_FALSE(window->asioResetRequested.load());
  EXPECT_NE(window->asioMessageThreadId.load(), 0u) << "the message thread is bound";
}

TEST_F(AsioHostTest, AResetRequestIsPostedToTheMainWindow) {
  auto window = AddWindow();
  window->hMainWindow = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        nullptr, nullptr);
  ASSERT_NE(window->hMainWindow, nullptr);
  std::thread driverThread([] { EXPECT_EQ(AsioMessage(3, 0, nullptr, nullptr), 1); });
  driverThread.join();
  EXPECT_TRUE(window->asioResetRequested.load());
  MSG message{};
  EXPECT_TRUE(PeekMessageW(&message, window->hMainWindow, kAsioResetMessage, kAsioResetMessage,
                           PM_REMOVE));
  EXPECT_EQ(message.wParam, 0u);
  EXPECT_EQ(message.lParam, 0);
  DestroyWindow(window->hMainWindow);
  window->hMainWindow = nullptr;
}

TEST_F(AsioHostTest, ARateChangeReachesEveryWindow) {
  auto one = AddWindow();
  auto two = AddWindow();
  one->asioDriver.sampleRate = 48000;
  two->audioDevice.sampleRate = 48000;
  AsioSampleRateDidChange(96000.0);
  EXPECT_EQ(one->asioDriver.sampleRate, 0);
  EXPECT_EQ(one->audioDevice.sampleRate, 96000u);
  EXPECT_EQ(two->audioDevice.sampleRate, 96000u);
  AsioSampleRateDidChange(-1.0);
  EXPECT_EQ(two->audioDevice.sampleRate, 96000u) << "a broken rate is not taken";
}

}  // namespace
