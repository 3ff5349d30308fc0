// The running driver on the test runs' null sound device: the queue unit, the client clock in its
// two pacing modes (capture ports, or the render device's events when no input is bound), the
// dummy output, stop, restart, and what the client's outputs leave in the render queues.
#include <gtest/gtest.h>
#include <objbase.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "dravis/Dravis.h"
#include "dravis/DravisTestFolder.h"

namespace {

TEST(AsioRebuffer, QueuesBytesInOrderAndSignalsData) {
  ASIOREBUFFER q = ASIOREBUFFER::Make();
  ASSERT_TRUE(q.mutex && q.Event());
  EXPECT_EQ(WaitForSingleObject(q.Event(), 0), WAIT_TIMEOUT);

  const uint8_t first[] = {1, 2, 3};
  EXPECT_EQ(q.Push(first, 3), 3u);
  EXPECT_EQ(WaitForSingleObject(q.Event(), 0), WAIT_OBJECT_0) << "a push sets the data event";
  EXPECT_EQ(q.Push(nullptr, 2), 5u) << "a null source appends zeros";
  q.Append(first, 1);
  EXPECT_EQ(q.Size(), 6u);

  struct Take {
    const char* label;
    size_t asked;
    size_t taken;
    std::vector<uint8_t> bytes;
    bool signalled;
  };
  const Take takes[] = {
      {"the oldest bytes first", 2, 2, {1, 2}, true},
      {"into the zeros", 3, 3, {3, 0, 0}, true},
      {"more than queued", 10, 1, {1}, false},
      {"from an empty queue", 4, 0, {}, false},
  };
  for (const Take& t : takes) {
    uint8_t out[16] = {};
    EXPECT_EQ(q.Pop(out, t.asked), t.taken) << t.label;
    EXPECT_EQ(std::vector<uint8_t>(out, out + t.taken), t.bytes) << t.label;
    EXPECT_EQ(WaitForSingleObject(q.Event(), 0) == WAIT_OBJECT_0, t.signalled) << t.label;
  }
  q.Push(first, 3);
  EXPECT_EQ(q.Pop(nullptr, 2), 2u) << "a null destination drops the bytes";
  EXPECT_EQ(q.Size(), 1u);

  ASIOREBUFFER unguarded;
  EXPECT_EQ(unguarded.Push(first, 3), 3u) << "a queue without mutex or event still queues";
  EXPECT_EQ(unguarded.Pop(nullptr, 3), 3u);
}

// What the client's callbacks saw, written from the driver's clock thread.
struct ClientLog {
  std::atomic<int> calls{0};
  std::atomic<DWORD> thread{0};
  std::atomic<bool> otherThread{false};
  std::atomic<bool> positionsOk{true};
  std::atomic<int32_t> outputValue{0};
  // The first sample of output channel 0's half as the callback found it (what the driver left).
  std::atomic<int32_t> foundOutput{0};
  IAsioDriver* driver = nullptr;
  long bufferSize = 0;
  std::vector<AsioBufferInfo> infos;
};
ClientLog* g_log = nullptr;

void OnSwitch(long half, AsioBool directProcess) {
  ClientLog& log = *g_log;
  const DWORD self = GetCurrentThreadId();
  DWORD expected = 0;
  if (!log.thread.compare_exchange_strong(expected, self) && expected != self) {
    log.otherThread = true;
  }
  const int n = log.calls.fetch_add(1) + 1;
  AsioSamples position{};
  log.driver->getSamplePosition(&position, nullptr);
  const uint64_t at = static_cast<uint64_t>(position.hi) << 32 | position.lo;
  if (at != static_cast<uint64_t>(n) * static_cast<uint64_t>(log.bufferSize) || directProcess != 1 ||
      (half != 0 && half != 1) || half != (n - 1) % 2) {
    log.positionsOk = false;
  }
  for (const AsioBufferInfo& info : log.infos) {
    if (info.isInput) {
      continue;
    }
    auto* out = static_cast<int32_t*>(info.buffers[half]);
    if (info.channelNum == 0) {
      log.foundOutput = out[0];
    }
    for (long i = 0; i < log.bufferSize; ++i) {
      out[i] = log.outputValue.load();
    }
  }
}
void OnRate(AsioSampleRate) {}
long OnMessage(long, long, void*, double*) { return 0; }
AsioTime* OnSwitchTime(AsioTime* t, long, AsioBool) { return t; }

void WriteSettings(const std::wstring& file, const std::map<std::wstring, int32_t>& modes, int32_t dummy) {
  DravisSettings settings;
  settings.dummyPortCount = dummy;
  for (const auto& [id, mode] : modes) {
    settings.endpoints.push_back(DravisEndpointMode{id, mode});
  }
  ASSERT_TRUE(SaveDravisSettings(file, true, settings));
}

bool WaitForCalls(const ClientLog& log, int count, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (log.calls.load() < count && GetTickCount64() < end) {
    Sleep(5);
  }
  return log.calls.load() >= count;
}

// The int32 samples queued in channel 0 of the first port of `kind`, read under the queue's mutex.
std::vector<int32_t> QueuedSamples(Dravis& driver, bool output, bool dummy) {
  for (ASIOPORT& port : driver.Ports()) {
    if ((port.isOutput != 0) != output || (port.isDummy != 0) != dummy || port.channels.empty()) {
      continue;
    }
    ASIOREBUFFER& q = port.channels[0].queue;
    std::lock_guard<std::recursive_mutex> held(*q.mutex);
    std::vector<int32_t> samples(q.data.size() / 4);
    if (!samples.empty()) {
      std::memcpy(samples.data(), q.data.data(), samples.size() * 4);
    }
    return samples;
  }
  return {};
}

class DravisRunTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
  void TearDown() override {
    g_log = nullptr;
    EXPECT_EQ(DravisObjectCount(), 0);
    CoUninitialize();
  }
  DravisTestFolder folder_;
};

TEST_F(DravisRunTest, TheClientClockRunsOnOneThreadAndStopsPromptly) {
  struct Case {
    const char* label;
    std::map<std::wstring, int32_t> modes;
    int32_t dummy;
    bool captureClocked;
  };
  const Case cases[] = {
      {"capture and render devices: the capture port clocks", {}, 0, true},
      {"render device only: its buffer events clock", {{L"defr", 1}}, 0, false},
      {"capture device and the dummy output", {{L"defc", 1}, {L"dummy", 1}}, 2, true},
  };
  constexpr long kFrames = 256;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteSettings(folder_.File(), c.modes, c.dummy);
    auto* driver = new Dravis();
    ClientLog log;
    log.driver = driver;
    log.bufferSize = kFrames;
    log.outputValue = 0x12345678;
    g_log = &log;
    ASSERT_EQ(driver->init(nullptr), 1);
    long in = 0, out = 0;
    ASSERT_EQ(driver->getChannels(&in, &out), ASE_OK);
    for (long i = 0; i < in; ++i) {
      log.infos.push_back(AsioBufferInfo{1, i, {nullptr, nullptr}});
    }
    for (long i = 0; i < out; ++i) {
      log.infos.push_back(AsioBufferInfo{0, i, {nullptr, nullptr}});
    }
    AsioCallbacks callbacks{OnSwitch, OnRate, OnMessage, OnSwitchTime};
    ASSERT_EQ(driver->createBuffers(log.infos.data(), static_cast<long>(log.infos.size()), kFrames, &callbacks),
              ASE_OK);
    EXPECT_EQ(driver->Ports().front().isOutput, 0);
    EXPECT_EQ(driver->Ports().back().isDummy, c.dummy > 0 ? 1 : 0);

    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(run == 0 ? "first start" : "after a restart");
      log.calls = 0;
      log.thread = 0;
      ASSERT_EQ(driver->start(), ASE_OK);
      const bool ran = WaitForCalls(log, 20, 5000);
      const ULONGLONG before = GetTickCount64();
      EXPECT_EQ(driver->stop(), ASE_OK);
      const ULONGLONG took = GetTickCount64() - before;
      ASSERT_TRUE(ran) << "20 client buffers within 5 s, got " << log.calls.load();
      EXPECT_LT(took, 1000u) << "stop returns promptly";
      EXPECT_FALSE(log.otherThread) << "every buffer on one thread";
      EXPECT_TRUE(log.positionsOk) << "position = calls x buffer size, halves alternate from 0";
      const int after = log.calls.load();
      Sleep(100);
      EXPECT_EQ(log.calls.load(), after) << "no callback after stop";
      EXPECT_EQ(driver->SamplePosition(), static_cast<uint64_t>(after) * kFrames);
      // What stays in the render queues is the client's output only, less than a few buffers: the
      // render side kept taking it.
      const std::vector<int32_t> queued = QueuedSamples(*driver, true, c.dummy > 0);
      EXPECT_LE(queued.size(), static_cast<size_t>(4 * kFrames));
      for (int32_t s : queued) {
        ASSERT_EQ(s, 0x12345678);
      }
    }
    EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
    driver->Release();
  }
}

TEST_F(DravisRunTest, DirectMonitoringReplacesTheOutputWithTheCaptureBuffer) {
  WriteSettings(folder_.File(), {}, 0);
  auto* driver = new Dravis();
  ClientLog log;
  log.driver = driver;
  log.bufferSize = 128;
  log.outputValue = 1000;
  g_log = &log;
  ASSERT_EQ(driver->init(nullptr), 1);
  ASSERT_FALSE(driver->Ports().front().isOutput);
  log.infos = {AsioBufferInfo{0, 0, {nullptr, nullptr}}};
  AsioCallbacks callbacks{OnSwitch, OnRate, OnMessage, OnSwitchTime};
  ASSERT_EQ(driver->createBuffers(log.infos.data(), 1, 128, &callbacks), ASE_OK);
  ASSERT_EQ(driver->start(), ASE_OK);
  ASSERT_TRUE(WaitForCalls(log, 4, 5000));
  // The null device captures silence: a monitored input replaces the client's output with it.
  driver->Ports().front().channels[0].directMonitoring = 1;
  EXPECT_EQ(log.foundOutput.load(), 1000) << "unmonitored: the client's output stays in its half";
  driver->Ports().front().channels[0].directMonitoring = 1;
  const int from = log.calls.load();
  ASSERT_TRUE(WaitForCalls(log, from + 6, 5000));
  EXPECT_EQ(driver->stop(), ASE_OK);
  EXPECT_EQ(log.foundOutput.load(), 0) << "monitored: the half holds the captured silence";
  for (int32_t s : QueuedSamples(*driver, true, false)) {
    ASSERT_EQ(s, 0) << "the monitored capture buffer went out, not the client's 1000";
  }
  driver->Release();
}

}  // namespace
