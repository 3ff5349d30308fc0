// The driver host played end to end through COM with the fake driver DLL: the DLL is loaded and
// registered for the machine, listed under the ASIO drivers key, enumerated, made by its class id
// and started by the host with a scene of one constant-valued track linked to output 0; what the
// host wrote into the driver's output buffers and how far the play position went are checked
// after the driver stopped. The driver's own contract (refusals, the input pattern, no callback
// after stop) is checked through its class factory, without the host.
//
// The configuration goes into the sub-key of this process, so test processes running side by side
// do not disturb each other.
#include <gtest/gtest.h>

#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asio/AsioInterface.h"
#include "asio/fakedriver/FakeAsio.h"
#include "asio/fakedriver/FakeAsioTestSupport.h"
#include "engine/AsioHost.h"
#include "engine/EngineState.h"
#include "engine/EngineTestSupport.h"
#include "mixer/LINKDEVICE.h"
#include "model/AE.h"
#include "model/LINK.h"
#include "model/TRACK.h"
#include "shell/AsioDrivers.h"
#include "shell/W.h"

namespace {

constexpr wchar_t kAsioEntry[] = L"SOFTWARE\\ASIO\\Orbelle fake driver test";
constexpr wchar_t kAsioDescription[] = L"Orbelle fake driver";
constexpr long kFrames = 256;

// The machine-wide registration and the installed driver entry, with the host's driver list and
// driver instances released before they are undone.
struct HostRegistration : Registration {
  explicit HostRegistration(const FakeDll& d) : Registration(d, kAsioEntry, kAsioDescription) {}
  ~HostRegistration() {
    ReleaseAllAsioDriverInstances();
    AsioDriverList().clear();
  }
  HostRegistration(const HostRegistration&) = delete;
  HostRegistration& operator=(const HostRegistration&) = delete;
};

TEST(AsioHostCom, ATrackPlaysThroughTheRegisteredDriverIntoItsOutput) {
  MediaFoundationScope mf;
  ASSERT_HRESULT_SUCCEEDED(mf.started);
  FakeDll dll;
  ASSERT_TRUE(dll.Complete()) << "fake driver DLL not loaded";
  HostRegistration registration(dll);
  ASSERT_EQ(registration.registered, S_OK);
  ASSERT_TRUE(registration.listed);
  ASSERT_TRUE(WriteConfig(DriverConfig{}));

  // 32-bit integer outputs: the nearest integer to value x (2^31 - 1), clamped to the type.
  struct Case {
    const char* label;
    float value;
    int32_t expected;
  };
  const Case cases[] = {
      {"a quarter", 0.25f, 536870912},
      {"below full scale, negative", -0.75f, -1610612735},
      {"above full scale", 1.5f, 2147483647},
      {"below negative full scale", -1.5f, -2147483647 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ModelStateGuard guard;
    EnumerateAsioDrivers();
    const ASIODEVICE* record = nullptr;
    for (const ASIODEVICE& d : AsioDriverList()) {
      if (IsEqualGUID(d.classId, FakeAsioClassId)) {
        record = &d;
      }
    }
    ASSERT_NE(record, nullptr) << "the registered driver is listed";
    EXPECT_EQ(record->name, kAsioDescription);

    auto scene = std::make_shared<AE>();
    auto app = RegisterWindowWith(scene);
    app->asioDriver = *record;
    ASSERT_TRUE(app->asioDriver.Open(0));
    ASSERT_EQ(app->asioDriver.bufferSize, kFrames);

    SetUpEngineDevice(*app, kFrames, 2, 2);
    PrepareEngineBuffers(*app);
    TempWavFile file;
    ASSERT_TRUE(PlayConstantPart(*app, scene, file, c.value));

    ASSERT_EQ(app->StartAsioDevice(0), ASE_OK);
    const bool ran = dll.WaitForBuffers(kFakeAsioCapturedBuffers);
    EXPECT_EQ(app->StopAsioDevice(), ASE_OK);
    ASSERT_TRUE(ran) << "the driver delivered buffers";
    const int64_t buffers = dll.delivered();
    EXPECT_EQ(app->audioDevice.sampleRate, 48000u);
    EXPECT_EQ(app->playPosition, static_cast<uint64_t>(buffers) * kFrames);

    std::vector<int32_t> samples(kFrames);
    for (long age = 0; age < kFakeAsioCapturedBuffers; ++age) {
      SCOPED_TRACE(age);
      for (long output = 0; output < 2; ++output) {
        long bytes = 0;
        int64_t position = -1;
        ASSERT_EQ(dll.captured(output, age, samples.data(), kFrames * 4, &bytes, &position), ASE_OK);
        ASSERT_EQ(bytes, kFrames * 4);
        EXPECT_EQ(position, (buffers - 1 - age) * kFrames);
        const int32_t expected = output == 0 ? c.expected : 0;
        for (long i = 0; i < kFrames; ++i) {
          ASSERT_EQ(samples[static_cast<size_t>(i)], expected) << "output " << output << " sample " << i;
        }
      }
    }
    if (app->playing.load()) {
      app->Stop(0, 0);
    }
    app->StopRecordWriter();
    app->asioDriver.Release();
  }
}

// Callbacks of the driver-level test: they record the first input sample of each buffer and write
// a known value into the output, from the driver's thread.
struct DirectHost {
  std::atomic<int> calls{0};
  std::vector<AsioBufferInfo> infos;
  int16_t firstInput[64] = {};
  int64_t positions[64] = {};
};
DirectHost* gHost = nullptr;

AsioTime* DirectBuffer(AsioTime* time, long half, AsioBool) {
  const int n = gHost->calls.load();
  if (n < 64) {
    gHost->firstInput[n] = *static_cast<int16_t*>(gHost->infos[0].buffers[half]);
    gHost->positions[n] = static_cast<int64_t>(time->timeInfo.samplePosition.hi) << 32 |
                          time->timeInfo.samplePosition.lo;
  }
  auto* out = static_cast<int16_t*>(gHost->infos[1].buffers[half]);
  for (int i = 0; i < 64; ++i) {
    out[i] = static_cast<int16_t>(n * 100 + i);
  }
  gHost->calls.fetch_add(1);
  return time;
}
void DirectSwitch(long, AsioBool) {}
void DirectRate(AsioSampleRate) {}
long DirectMessage(long, long, void*, double*) { return 0; }

TEST(AsioHostCom, TheFakeDriverRefusesBadArgumentsAndPlaysItsPattern) {
  FakeDll dll;
  ASSERT_TRUE(dll.Complete()) << "fake driver DLL not loaded";

  DriverConfig broken;
  broken.sampleType = 20;
  ASSERT_TRUE(WriteConfig(broken));
  IAsioDriver* refused = dll.Make();
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->init(nullptr), 0) << "an unknown sample type";
  char message[124] = {};
  refused->getErrorMessage(message);
  EXPECT_STRNE(message, "");
  long in = 0;
  long out = 0;
  EXPECT_EQ(refused->getChannels(&in, &out), ASE_NotPresent);
  refused->Release();

  DriverConfig config;
  config.inputs = 1;
  config.outputs = 2;
  config.sampleType = 16;
  config.preferred = 64;
  config.minSize = 64;
  config.maxSize = 512;
  config.granularity = 64;
  config.fast = 1;
  config.rates = L"44100, 96000";
  ASSERT_TRUE(WriteConfig(config));
  IAsioDriver* driver = dll.Make();
  ASSERT_NE(driver, nullptr);
  ASSERT_EQ(driver->init(nullptr), 1);
  EXPECT_EQ(dll.canUnload(), S_FALSE) << "a driver object lives";
  AsioSampleRate rate = 0;
  ASSERT_EQ(driver->getSampleRate(&rate), ASE_OK);
  EXPECT_EQ(rate, 44100.0);
  EXPECT_EQ(driver->canSampleRate(96000.0), ASE_OK);
  EXPECT_EQ(driver->canSampleRate(48000.0), ASE_NoClock);

  DirectHost host;
  gHost = &host;
  AsioCallbacks callbacks{DirectSwitch, DirectRate, DirectMessage, DirectBuffer};
  AsioChannelInfo beyondOutputs{};
  beyondOutputs.channel = 2;
  AsioChannelInfo beyondInputs{};
  beyondInputs.channel = 1;
  beyondInputs.isInput = 1;
  AsioChannelInfo negative{};
  negative.channel = -1;
  AsioBufferInfo badChannel[] = {{1, 0, {}}, {0, 2, {}}};
  AsioBufferInfo twice[] = {{0, 1, {}}, {0, 1, {}}};
  AsioBufferInfo good[] = {{1, 0, {}}, {0, 1, {}}};
  AsioSamples samples{};
  long count = 1;
  struct Refusal {
    const char* label;
    AsioError result;
  };
  const Refusal refusals[] = {
      {"getChannels without outputs", driver->getChannels(&in, nullptr)},
      {"getLatencies without inputs", driver->getLatencies(nullptr, &out)},
      {"getBufferSize without granularity", driver->getBufferSize(&in, &out, &in, nullptr)},
      {"getSampleRate without a rate", driver->getSampleRate(nullptr)},
      {"getClockSources without sources", driver->getClockSources(nullptr, &count)},
      {"getSamplePosition without a stamp", driver->getSamplePosition(&samples, nullptr)},
      {"getChannelInfo without a record", driver->getChannelInfo(nullptr)},
      {"getChannelInfo beyond the outputs", driver->getChannelInfo(&beyondOutputs)},
      {"getChannelInfo beyond the inputs", driver->getChannelInfo(&beyondInputs)},
      {"getChannelInfo below 0", driver->getChannelInfo(&negative)},
      {"createBuffers without records", driver->createBuffers(nullptr, 2, 64, &callbacks)},
      {"createBuffers without callbacks", driver->createBuffers(good, 2, 64, nullptr)},
      {"createBuffers beyond the outputs", driver->createBuffers(badChannel, 2, 64, &callbacks)},
      {"createBuffers with a channel twice", driver->createBuffers(twice, 2, 64, &callbacks)},
      {"createBuffers off the granularity", driver->createBuffers(good, 2, 100, &callbacks)},
      {"createBuffers above the largest size", driver->createBuffers(good, 2, 1024, &callbacks)},
  };
  for (const Refusal& r : refusals) {
    EXPECT_EQ(r.result, ASE_InvalidParameter) << r.label;
  }
  EXPECT_EQ(driver->start(), ASE_NotPresent) << "no buffers yet";

  ASSERT_EQ(driver->createBuffers(good, 2, 64, &callbacks), ASE_OK);
  host.infos.assign(std::begin(good), std::end(good));
  AsioChannelInfo used{};
  used.channel = 1;
  ASSERT_EQ(driver->getChannelInfo(&used), ASE_OK);
  EXPECT_EQ(used.isActive, 1);
  EXPECT_EQ(used.type, 16);
  AsioChannelInfo unused{};
  ASSERT_EQ(driver->getChannelInfo(&unused), ASE_OK);
  EXPECT_EQ(unused.isActive, 0);

  ASSERT_EQ(driver->start(), ASE_OK);
  const bool ran = dll.WaitForBuffers(kFakeAsioCapturedBuffers);
  EXPECT_EQ(driver->stop(), ASE_OK);
  ASSERT_TRUE(ran);
  const int calls = host.calls.load();
  Sleep(50);
  EXPECT_EQ(host.calls.load(), calls) << "no callback after stop";
  ASSERT_EQ(dll.delivered(), calls);

  for (int n = 0; n < std::min(calls, 64); ++n) {
    EXPECT_EQ(host.positions[n], n * 64) << n;
    EXPECT_EQ(host.firstInput[n], FakeAsioInputPattern(static_cast<uint64_t>(n) * 64, 0)) << n;
  }
  int16_t captured[64] = {};
  long bytes = 0;
  int64_t position = 0;
  for (long age = 0; age < kFakeAsioCapturedBuffers; ++age) {
    ASSERT_EQ(dll.captured(1, age, captured, sizeof(captured), &bytes, &position), ASE_OK);
    EXPECT_EQ(bytes, 128);
    const int64_t n = calls - 1 - age;
    EXPECT_EQ(position, n * 64);
    EXPECT_EQ(captured[5], static_cast<int16_t>(n * 100 + 5));
  }
  EXPECT_EQ(dll.captured(0, 0, captured, sizeof(captured), &bytes, &position), ASE_NotPresent)
      << "output 0 had no buffer";
  EXPECT_EQ(dll.captured(2, 0, captured, sizeof(captured), &bytes, &position), ASE_InvalidParameter);
  EXPECT_EQ(dll.captured(1, kFakeAsioCapturedBuffers, captured, sizeof(captured), &bytes, &position),
            ASE_InvalidParameter);
  EXPECT_EQ(dll.captured(1, 0, nullptr, sizeof(captured), &bytes, &position), ASE_InvalidParameter);
  EXPECT_EQ(dll.captured(1, 0, captured, 100, &bytes, &position), ASE_InvalidParameter);

  EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
  EXPECT_EQ(dll.captured(1, 0, captured, sizeof(captured), &bytes, &position), ASE_OK)
      << "the capture outlives the buffers";
  EXPECT_EQ(driver->Release(), 0u);
  EXPECT_EQ(dll.canUnload(), S_OK);
  gHost = nullptr;
}

}  // namespace
