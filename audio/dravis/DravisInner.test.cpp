// Inner ASIO drivers seen as a host of the suite's driver sees them: the fake driver DLL is
// registered and listed under the installed ASIO drivers key, enabled in the settings file, and
// the driver's init binds it as ports. The bridge is then played by the test thread itself, which
// stands in for the inner driver's buffer thread: it fills the record's input buffers, calls the
// buffer-switch callback and reads what reached the input queue, or fills the output queue and
// reads the inner output buffers. The last test runs it all: the driver started by a client, the
// fake driver clocking it, samples both ways.
#include "dravis/DravisInner.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "asio/fakedriver/FakeAsioTestSupport.h"
#include "dravis/Dravis.h"
#include "dravis/DravisTestFolder.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The fake driver's entry among the installed ASIO drivers (one registration at a time, see
// Registration); the endpoint takes the entry's name.
constexpr wchar_t kEntryName[] = L"Orbelle bridge test";
std::wstring AsioEntry() { return std::wstring(L"SOFTWARE\\ASIO\\") + kEntryName; }
constexpr wchar_t kDescription[] = L"Orbelle fake driver";

std::wstring InnerId() { return std::wstring(L"asio") + kFakeAsioClassIdText; }
std::string PrefKey() {
  std::string key = "asio_pref";
  for (const wchar_t* c = kFakeAsioClassIdText; *c; ++c) {
    key.push_back(static_cast<char>(*c));
  }
  return key;
}

std::string ReadText(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const std::wstring& path, const std::string& text) {
  std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
  out << text;
}

int g_resets = 0;
long ClientMessage(long selector, long, void*, double*) {
  if (selector == 3) {
    ++g_resets;
  }
  return 0;
}
void ClientSwitch(long, AsioBool) {}
void ClientRate(AsioSampleRate) {}
AsioTime* ClientSwitchTime(AsioTime* t, long, AsioBool) { return t; }

// Least-squares fit of a sine of `cycles` per sample: amplitude and residual RMS.
struct SineFit {
  double amplitude = 0;
  double residual = 0;
};
SineFit FitSine(const float* x, size_t n, double cycles) {
  double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
  for (size_t k = 0; k < n; ++k) {
    const double s = std::sin(2 * kPi * cycles * static_cast<double>(k));
    const double c = std::cos(2 * kPi * cycles * static_cast<double>(k));
    ss += s * s;
    sc += s * c;
    cc += c * c;
    xs += x[k] * s;
    xc += x[k] * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (xs * cc - xc * sc) / det;
  const double b = (xc * ss - xs * sc) / det;
  double e = 0;
  for (size_t k = 0; k < n; ++k) {
    const double fit = a * std::sin(2 * kPi * cycles * static_cast<double>(k)) +
                       b * std::cos(2 * kPi * cycles * static_cast<double>(k));
    e += (x[k] - fit) * (x[k] - fit);
  }
  return SineFit{std::sqrt(a * a + b * b), std::sqrt(e / static_cast<double>(n))};
}

class DravisInnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_TRUE(dll_.Complete()) << "fake driver DLL not loaded";
    registration_ = std::make_unique<Registration>(dll_, AsioEntry().c_str(), kDescription);
    ASSERT_EQ(registration_->registered, S_OK);
    ASSERT_TRUE(registration_->listed);
    g_resets = 0;
  }
  void TearDown() override {
    ReleaseInnerDriverRecords();
    for (Dravis* d : drivers_) {
      d->Release();
    }
    drivers_.clear();
    registration_.reset();
    CoUninitialize();
  }

  // The settings file enabling the fake driver alone (in shared mode).
  void EnableInnerDriver() {
    DravisSettings settings;
    settings.endpoints.push_back(DravisEndpointMode{InnerId(), 1});
    ASSERT_TRUE(SaveDravisSettings(folder_.File(), true, settings));
  }

  // A driver object initialised with the fake driver configured as `config`; null on failure.
  Dravis* Open(const DriverConfig& config) {
    if (!WriteConfig(config)) {
      ADD_FAILURE() << "configuration not written";
      return nullptr;
    }
    EnableInnerDriver();
    auto* d = new Dravis();
    drivers_.push_back(d);
    if (d->init(nullptr) != 1) {
      ADD_FAILURE() << "init failed";
      return nullptr;
    }
    return d;
  }

  // The inner driver bound by `d` (its first inner-driver port).
  static IAsioDriver* InnerOf(Dravis& d) {
    for (const ASIOPORT& p : d.Ports()) {
      if (p.innerDriver) {
        return p.innerDriver.Get();
      }
    }
    return nullptr;
  }

  FakeDll dll_;
  std::unique_ptr<Registration> registration_;
  DravisTestFolder folder_;
  std::vector<Dravis*> drivers_;
};

TEST_F(DravisInnerTest, InitBindsTheInnerDriverAsPorts) {
  struct Case {
    const char* label;
    DWORD inputs;
    DWORD outputs;
    const wchar_t* rates;
    int32_t rate;
  };
  const Case cases[] = {
      {"inputs and outputs at the driver's rate", 2, 2, L"48000", 48000},
      {"inputs only", 3, 0, L"48000", 48000},
      {"outputs only", 0, 1, L"48000", 48000},
      {"the inner driver refuses 48000: its own rate", 2, 2, L"44100", 44100},
      {"the inner driver is switched to 48000", 1, 1, L"44100 48000", 48000},
      {"no channels: nothing bound", 0, 0, L"48000", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DriverConfig config;
    config.inputs = c.inputs;
    config.outputs = c.outputs;
    config.rates = c.rates;
    Dravis* d = Open(config);
    ASSERT_NE(d, nullptr);
    const std::vector<ASIOPORT>& ports = d->Ports();
    ASSERT_EQ(ports.size(), 2u);
    IAsioDriver* inner = InnerOf(*d);
    for (size_t i = 0; i < 2; ++i) {
      const ASIOPORT& p = ports[i];
      const DWORD channels = i == 0 ? c.inputs : c.outputs;
      EXPECT_EQ(p.isOutput, i);
      EXPECT_TRUE(p.lock && p.readyEvent);
      if (channels == 0) {
        EXPECT_EQ(p.name, L"Unconnected");
        EXPECT_FALSE(p.innerDriver);
        continue;
      }
      EXPECT_EQ(p.name, kEntryName);
      ASSERT_TRUE(p.endpoint);
      EXPECT_EQ(p.endpoint->id, InnerId());
      EXPECT_GE(p.endpointIndex, 0);
      EXPECT_EQ(p.innerDriver.Get(), inner) << "both ports share the inner driver";
      EXPECT_EQ(p.channelCount, static_cast<int32_t>(channels));
      EXPECT_EQ(p.format.Format.nChannels, channels);
      EXPECT_EQ(p.format.Format.wBitsPerSample, 32);
      EXPECT_EQ(p.format.Format.nSamplesPerSec, static_cast<DWORD>(c.rate));
    }
    if (c.rate == 0) {
      EXPECT_EQ(inner, nullptr);
      EXPECT_EQ(FindInnerRecord(false), nullptr);
    } else {
      ASSERT_NE(inner, nullptr);
      AsioSampleRate running = 0;
      ASSERT_EQ(inner->getSampleRate(&running), ASE_OK);
      EXPECT_EQ(running, c.rate);
      ASIOINASIO* rec = FindInnerRecord(false);
      ASSERT_NE(rec, nullptr);
      EXPECT_EQ(rec->driver, inner);
      EXPECT_EQ(rec->owner, d);
      EXPECT_TRUE(IsEqualGUID(rec->classId, FakeAsioClassId));
      EXPECT_EQ(rec->sampleRate, c.rate);
      EXPECT_EQ(rec->inputs, static_cast<int32_t>(c.inputs));
      EXPECT_EQ(rec->outputs, static_cast<int32_t>(c.outputs));
      EXPECT_EQ(rec->bufferSize, 256);
      EXPECT_EQ(InnerDriverOutputs(inner), static_cast<int32_t>(c.outputs));
      ASSERT_EQ(rec->bufferInfos.size(), static_cast<size_t>(c.inputs + c.outputs));
      for (size_t j = 0; j < rec->bufferInfos.size(); ++j) {
        const bool input = j < c.inputs;
        EXPECT_EQ(rec->bufferInfos[j].isInput, input ? 1 : 0);
        EXPECT_EQ(rec->bufferInfos[j].channelNum, input ? static_cast<long>(j) : static_cast<long>(j - c.inputs));
        EXPECT_TRUE(rec->bufferInfos[j].buffers[0] && rec->bufferInfos[j].buffers[1]) << "buffers created";
        EXPECT_EQ(rec->channelInfos[j].type, 18);
      }
    }
    ReleaseInnerDriverRecords();
    EXPECT_EQ(FindInnerRecord(false), nullptr);
  }

  // The suite's own driver is never opened as an inner driver.
  Dravis* d = drivers_.back();
  auto own = std::make_shared<ENDPOINT>();
  own->id = std::wstring(L"asio") + kDravisClassIdText;
  own->isAsio = 1;
  own->capture = 1;
  own->render = 1;
  own->asioClassId = DravisClassId;
  std::vector<ASIOPORT> ports;
  OpenInnerDriverPorts(*d, own, 0, ports);
  EXPECT_TRUE(ports.empty());
  EXPECT_EQ(FindInnerRecord(false), nullptr);
}

TEST_F(DravisInnerTest, ThePreferredSizeOfTheSettingsFileIsUsedWithinTheDriversLimits) {
  // The fake driver: 64..2048 frames in steps of 64, 256 preferred.
  struct Case {
    const char* label;
    const char* stored;  // null: the attribute is absent
    int32_t size;
  };
  const Case cases[] = {
      {"absent: added empty, the driver's size", nullptr, 256},
      {"empty", "", 256},
      {"within the limits", "128", 128},
      {"the largest", "2048", 2048},
      {"above the largest", "4096", 256},
      {"below the smallest", "32", 256},
      {"within the limits but refused by the driver", "100", 256},
  };
  const std::string key = PrefKey();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(WriteConfig(DriverConfig{}));
    DeleteFileW(folder_.File().c_str());
    EnableInnerDriver();
    if (c.stored) {
      std::string text = ReadText(folder_.File());
      size_t root = text.find("<e");
      while (root != std::string::npos && root + 2 < text.size() && text[root + 2] != ' ' &&
             text[root + 2] != '>' && text[root + 2] != '/') {
        root = text.find("<e", root + 2);
      }
      ASSERT_NE(root, std::string::npos) << text;
      text.insert(root + 2, " " + key + "=\"" + c.stored + "\"");
      WriteText(folder_.File(), text);
    } else {
      ASSERT_EQ(ReadText(folder_.File()).find(key), std::string::npos);
    }
    auto* d = new Dravis();
    drivers_.push_back(d);
    ASSERT_EQ(d->init(nullptr), 1);
    ASIOINASIO* rec = FindInnerRecord(false);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->bufferSize, c.size);
    EXPECT_TRUE(rec->bufferInfos[0].buffers[0]) << "buffers created";
    long inputLatency = 0;
    long outputLatency = 0;
    ASSERT_EQ(rec->driver->getLatencies(&inputLatency, &outputLatency), ASE_OK);
    EXPECT_EQ(inputLatency, c.size) << "the driver runs at the size";
    const std::string after = ReadText(folder_.File());
    EXPECT_NE(after.find(key + "=\"" + (c.stored ? c.stored : "") + "\""), std::string::npos)
        << "the attribute is in the file: " << after;
    ReleaseInnerDriverRecords();
  }
}

TEST_F(DravisInnerTest, TheBridgeConvertsEachSampleTypeBothWays) {
  constexpr size_t kFramesPerBuffer = 256;
  struct Case {
    const char* label;
    DWORD type;
    // Input samples as stored and as floats; output floats and as stored.
    std::vector<int64_t> stored;
    std::vector<float> read;
    std::vector<float> written;
    std::vector<int64_t> expected;
    std::vector<int64_t> expectedNegated;
  };
  const std::vector<float> out = {0.5f, -0.5f, 1.0f, 1.5f, -1.0f, -1.5f};
  const Case cases[] = {
      {"16-bit integer", 16,
       {16384, -32768, 32767, -1},
       {0.5f, -1.0f, 32767.0f / 32768.0f, -1.0f / 32768.0f},
       out,
       {16384, -16384, 32767, 32767, -32768, -32768},
       {-16384, 16384, -32768, -32768, 32767, 32767}},
      {"32-bit integer", 18,
       {1 << 30, INT32_MIN, -65536, 3},
       {0.5f, -1.0f, -1.0f / 32768.0f, 3.0f / 2147483648.0f},
       out,
       {1 << 30, -(1 << 30), INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN},
       {-(1 << 30), 1 << 30, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DriverConfig config;
    config.sampleType = c.type;
    Dravis* d = Open(config);
    ASSERT_NE(d, nullptr);
    IAsioDriver* inner = InnerOf(*d);
    ASIOINASIO* rec = FindInnerRecord(false);
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(rec->bufferSize, static_cast<int32_t>(kFramesPerBuffer));
    const size_t bytes = c.type == 16 ? 2 : 4;
    const auto store = [&](void* buffer, size_t j, int64_t v) {
      if (bytes == 2) {
        const auto s = static_cast<int16_t>(v);
        std::memcpy(static_cast<uint8_t*>(buffer) + j * 2, &s, 2);
      } else {
        const auto s = static_cast<int32_t>(v);
        std::memcpy(static_cast<uint8_t*>(buffer) + j * 4, &s, 4);
      }
    };
    const auto load = [&](const void* buffer, size_t j) -> int64_t {
      if (bytes == 2) {
        int16_t s = 0;
        std::memcpy(&s, static_cast<const uint8_t*>(buffer) + j * 2, 2);
        return s;
      }
      int32_t s = 0;
      std::memcpy(&s, static_cast<const uint8_t*>(buffer) + j * 4, 4);
      return s;
    };

    for (long half = 0; half < 2; ++half) {
      SCOPED_TRACE(half);
      // Input: channel 0 cycles through the stored values, channel 1 through them backwards.
      const size_t n = c.stored.size();
      for (size_t j = 0; j < kFramesPerBuffer; ++j) {
        store(rec->bufferInfos[0].buffers[half], j, c.stored[j % n]);
        store(rec->bufferInfos[1].buffers[half], j, c.stored[n - 1 - j % n]);
      }
      // Output: the queue is still empty, so the outputs keep what they hold.
      for (size_t j = 0; j < kFramesPerBuffer; ++j) {
        store(rec->bufferInfos[2].buffers[half], j, 7);
        store(rec->bufferInfos[3].buffers[half], j, 7);
      }
      AsioTime time{};
      time.timeInfo.samplePosition.lo = 1234 + static_cast<unsigned long>(half);
      ASSERT_EQ(InnerBufferSwitchTimeInfo(&time, half, 1), &rec->timeInfo);
      EXPECT_EQ(std::memcmp(&rec->timeInfo, &time, sizeof(AsioTime)), 0) << "the time block is kept";
      EXPECT_EQ(load(rec->bufferInfos[2].buffers[half], 0), 7) << "no output without queued samples";

      std::vector<float> block;
      int32_t channels = 0;
      ASSERT_EQ(TakeInnerInput(inner, block, channels), kFramesPerBuffer);
      EXPECT_EQ(channels, 2);
      ASSERT_EQ(block.size(), 2 * kFramesPerBuffer);
      for (size_t j = 0; j < kFramesPerBuffer; ++j) {
        ASSERT_EQ(block[2 * j], c.read[j % n]) << j;
        ASSERT_EQ(block[2 * j + 1], c.read[n - 1 - j % n]) << j;
      }
      EXPECT_EQ(TakeInnerInput(inner, block, channels), 0u) << "the queue was taken whole";

      // One buffer of output frames: channel 0 the values, channel 1 the values negated.
      std::vector<float> frames(2 * kFramesPerBuffer);
      for (size_t j = 0; j < kFramesPerBuffer; ++j) {
        frames[2 * j] = c.written[j % c.written.size()];
        frames[2 * j + 1] = -c.written[j % c.written.size()];
      }
      PushInnerOutput(inner, frames.data(), kFramesPerBuffer - 1, 2);
      InnerBufferSwitch(half, 1);
      EXPECT_EQ(load(rec->bufferInfos[2].buffers[half], 0), 7) << "one frame short: nothing written";
      PushInnerOutput(inner, frames.data() + 2 * (kFramesPerBuffer - 1), 1, 2);
      PushInnerOutput(inner, frames.data(), kFramesPerBuffer, 3);  // another channel count: skipped
      InnerBufferSwitch(half, 1);
      EXPECT_EQ(rec->output.Size(), 0u) << "exactly one buffer taken";
      for (size_t j = 0; j < kFramesPerBuffer; ++j) {
        const size_t v = j % c.expected.size();
        ASSERT_EQ(load(rec->bufferInfos[2].buffers[half], j), c.expected[v]) << j;
        ASSERT_EQ(load(rec->bufferInfos[3].buffers[half], j), c.expectedNegated[v]) << j;
      }
      ASSERT_EQ(TakeInnerInput(inner, block, channels), 2 * kFramesPerBuffer) << "two switches: two buffers";
    }
    ReleaseInnerDriverRecords();
  }
}

TEST_F(DravisInnerTest, FloatSamplesPassUnchanged) {
  DriverConfig config;
  config.sampleType = 19;
  config.inputs = 1;
  config.outputs = 1;
  Dravis* d = Open(config);
  ASSERT_NE(d, nullptr);
  IAsioDriver* inner = InnerOf(*d);
  ASIOINASIO* rec = FindInnerRecord(false);
  ASSERT_NE(rec, nullptr);
  const float values[] = {0.25f, -0.75f, 1.5f, -2.0f};
  auto* in = static_cast<float*>(rec->bufferInfos[0].buffers[1]);
  for (size_t j = 0; j < 256; ++j) {
    in[j] = values[j % 4];
  }
  std::vector<float> frames(256);
  for (size_t j = 0; j < 256; ++j) {
    frames[j] = -values[j % 4];
  }
  PushInnerOutput(inner, frames.data(), 256, 1);
  ASSERT_NE(InnerBufferSwitchTimeInfo(nullptr, 1, 0), nullptr);
  std::vector<float> block;
  int32_t channels = 0;
  ASSERT_EQ(TakeInnerInput(inner, block, channels), 256u);
  const auto* out = static_cast<const float*>(rec->bufferInfos[1].buffers[1]);
  for (size_t j = 0; j < 256; ++j) {
    ASSERT_EQ(block[j], values[j % 4]) << j;
    ASSERT_EQ(out[j], -values[j % 4]) << j;
  }
}

TEST_F(DravisInnerTest, DifferentRatesAreResampledInBothDirections) {
  // The inner driver at 44100 Hz, the driver at 48000 Hz, buffers of 256 frames.
  constexpr size_t b = 256;
  constexpr double kRatio = 48000.0 / 44100.0;
  struct Case {
    const char* label;
    DWORD outputs;
    // Frames per output channel taken per buffer: b x 48000 / 44100 = 278.6, rounded up.
    size_t taken;
  };
  const Case cases[] = {{"one output", 1, 279}, {"two outputs", 2, 279}, {"three outputs", 3, 279}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DriverConfig config;
    config.sampleType = 19;
    config.inputs = 1;
    config.outputs = c.outputs;
    config.rates = L"44100";
    Dravis* d = Open(config);
    ASSERT_NE(d, nullptr);
    IAsioDriver* inner = InnerOf(*d);
    ASIOINASIO* rec = FindInnerRecord(false);
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(rec->sampleRate, 44100);
    const size_t o = c.outputs;

    // Output queue: a 480 Hz sine at 48000 Hz on every channel, for 12 buffers and a half.
    constexpr size_t kBuffers = 12;
    const size_t queued = kBuffers * c.taken + c.taken / 2;
    std::vector<float> frames(queued * o);
    for (size_t j = 0; j < queued; ++j) {
      for (size_t k = 0; k < o; ++k) {
        frames[j * o + k] = static_cast<float>(std::sin(2 * kPi * 480.0 * static_cast<double>(j) / 48000.0));
      }
    }
    PushInnerOutput(inner, frames.data(), queued, static_cast<int32_t>(o));

    // Input: a 441 Hz sine at 44100 Hz, one buffer per switch.
    std::vector<float> received;
    std::vector<float> played;
    size_t frame = 0;
    for (size_t n = 0; n < kBuffers + 1; ++n) {
      SCOPED_TRACE(n);
      const long half = static_cast<long>(n % 2);
      auto* in = static_cast<float*>(rec->bufferInfos[0].buffers[half]);
      for (size_t j = 0; j < b; ++j, ++frame) {
        in[j] = static_cast<float>(std::sin(2 * kPi * 441.0 * static_cast<double>(frame) / 44100.0));
      }
      auto* out = static_cast<float*>(rec->bufferInfos[1].buffers[half]);
      std::fill(out, out + b, 9.0f);
      const size_t before = rec->output.Size();
      ASSERT_NE(InnerBufferSwitchTimeInfo(nullptr, half, 1), nullptr);
      std::vector<float> block;
      int32_t channels = 0;
      const size_t got = TakeInnerInput(inner, block, channels);
      EXPECT_NEAR(static_cast<double>(got), b * kRatio, 2.0) << "about b x 48000 / 44100 frames";
      received.insert(received.end(), block.begin(), block.end());
      if (n < kBuffers) {
        ASSERT_EQ(before - rec->output.Size(), 4 * o * c.taken) << "bytes taken";
        played.insert(played.end(), out, out + b);
      } else {
        EXPECT_EQ(rec->output.Size(), before) << "too little queued: nothing taken";
        EXPECT_EQ(out[0], 9.0f) << "and nothing written";
      }
    }
    EXPECT_NEAR(static_cast<double>(received.size()), (kBuffers + 1) * b * kRatio, 4.0);

    // The input is a 441 Hz sine at 48000 Hz after the converter's first samples.
    const SineFit in = FitSine(received.data() + 64, received.size() - 64, 441.0 / 48000.0);
    EXPECT_NEAR(in.amplitude, 1.0, 0.02);
    EXPECT_LT(in.residual, 0.02);
    // Each played buffer is a 480 Hz sine at 44100 Hz.
    for (size_t n = 1; n < kBuffers; ++n) {
      SCOPED_TRACE(n);
      const SineFit fit = FitSine(played.data() + n * b, b, 480.0 / 44100.0);
      EXPECT_NEAR(fit.amplitude, 1.0, 0.02);
      EXPECT_LT(fit.residual, 0.02);
    }
    ReleaseInnerDriverRecords();
  }
}

TEST_F(DravisInnerTest, MessagesAreAnsweredForTheRecordOfTheCallingThread) {
  Dravis* d = Open(DriverConfig{});
  ASSERT_NE(d, nullptr);
  AsioBufferInfo infos[4] = {{1, 0, {}}, {1, 1, {}}, {0, 0, {}}, {0, 1, {}}};
  AsioCallbacks client{ClientSwitch, ClientRate, ClientMessage, ClientSwitchTime};
  ASSERT_EQ(d->createBuffers(infos, 4, 256, &client), ASE_OK);

  struct Case {
    long selector;
    long value;
    long answer;
    int resets;
  };
  const Case cases[] = {
      {1, 1, 0, 0},  {1, 2, 1, 0},  {1, 3, 1, 0},  {1, 4, 0, 0}, {1, 5, 1, 0},  {1, 6, 1, 0},
      {1, 7, 1, 0},  {1, 8, 1, 0},  {1, 9, 0, 0},  {1, 10, 1, 0}, {1, 15, 1, 0}, {1, 16, 0, 0},
      {2, 0, 2, 0},  {3, 0, 1, 1},  {4, 0, 0, 0},  {5, 0, 1, 0}, {6, 0, 1, 0},  {7, 0, 1, 0},
      {8, 0, 0, 0},  {15, 0, 0, 0}, {99, 0, 0, 0},
  };
  for (const Case& c : cases) {
    g_resets = 0;
    EXPECT_EQ(InnerAsioMessage(c.selector, c.value, nullptr, nullptr), c.answer)
        << "selector " << c.selector << " value " << c.value;
    EXPECT_EQ(g_resets, c.resets) << "selector " << c.selector;
  }

  // A rate change asks the client for a reset only from the record's buffer-switch thread.
  g_resets = 0;
  InnerSampleRateDidChange(44100);
  EXPECT_EQ(g_resets, 0) << "no buffer-switch thread claimed the record yet";
  ASSERT_NE(InnerBufferSwitchTimeInfo(nullptr, 0, 1), nullptr);
  InnerSampleRateDidChange(44100);
  EXPECT_EQ(g_resets, 1);

  // Another thread finds the record claimed for both.
  long answer = -1;
  AsioTime* time = reinterpret_cast<AsioTime*>(1);
  std::thread other([&] {
    answer = InnerAsioMessage(2, 0, nullptr, nullptr);
    time = InnerBufferSwitchTimeInfo(nullptr, 0, 1);
    InnerSampleRateDidChange(44100);
  });
  other.join();
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(time, nullptr);
  EXPECT_EQ(g_resets, 1);

  // Without records every callback answers nothing.
  d->disposeBuffers();
  ReleaseInnerDriverRecords();
  EXPECT_EQ(InnerAsioMessage(2, 0, nullptr, nullptr), 0);
  EXPECT_EQ(InnerBufferSwitchTimeInfo(nullptr, 0, 1), nullptr);
}

TEST_F(DravisInnerTest, EachBufferThreadClaimsTheFirstUnclaimedRecord) {
  DriverConfig config;
  config.inputs = 1;
  config.outputs = 1;
  Dravis* first = Open(config);
  Dravis* second = Open(config);
  ASSERT_TRUE(first && second);
  IAsioDriver* innerFirst = InnerOf(*first);
  IAsioDriver* innerSecond = InnerOf(*second);
  ASSERT_TRUE(innerFirst && innerSecond && innerFirst != innerSecond);

  // Each thread plays one buffer; a third finds nothing left.
  const auto play = [](ASIOINASIO*& rec, AsioTime*& result) {
    rec = FindInnerRecord(false);
    if (rec) {
      auto* in = static_cast<int32_t*>(rec->bufferInfos[0].buffers[0]);
      std::fill(in, in + rec->bufferSize, 1 << 30);
    }
    result = InnerBufferSwitchTimeInfo(nullptr, 0, 1);
  };
  ASIOINASIO* records[3] = {};
  AsioTime* results[3] = {};
  for (int t = 0; t < 3; ++t) {
    std::thread thread(play, std::ref(records[t]), std::ref(results[t]));
    thread.join();
  }
  ASSERT_TRUE(records[0] && records[1]);
  EXPECT_EQ(records[0]->driver, innerFirst) << "list order";
  EXPECT_EQ(records[1]->driver, innerSecond);
  EXPECT_EQ(records[2], nullptr);
  EXPECT_EQ(results[0], &records[0]->timeInfo);
  EXPECT_EQ(results[1], &records[1]->timeInfo);
  EXPECT_EQ(results[2], nullptr);
  for (IAsioDriver* inner : {innerFirst, innerSecond}) {
    std::vector<float> block;
    int32_t channels = 0;
    ASSERT_EQ(TakeInnerInput(inner, block, channels), 256u);
    EXPECT_EQ(block[0], 0.5f);
  }

  // After the claims are cleared (start), the thread calling first takes the first record.
  ClearInnerDriverClaims();
  ASIOINASIO* found = nullptr;
  std::thread([&] { found = FindInnerRecord(false); }).join();
  EXPECT_EQ(found, records[0]);
  EXPECT_EQ(FindInnerRecord(false), records[1]);
  EXPECT_EQ(FindInnerRecord(false), records[1]) << "the claim holds";
}

// The client of the running test: logs its input buffers and writes constants into its outputs.
struct RunningClient {
  static constexpr size_t kLogged = 400;
  std::vector<AsioBufferInfo> infos;
  long frames = 0;
  std::vector<int32_t> log;  // per buffer: frames of input 0, then frames of input 1
  std::atomic<int> buffers{0};
};
RunningClient* g_client = nullptr;
constexpr int32_t kClientOut0 = 1 << 29;      // 0.25
constexpr int32_t kClientOut1 = -(1 << 30);   // -0.5

void RunningSwitch(long half, AsioBool) {
  RunningClient& c = *g_client;
  const int n = c.buffers.load();
  const auto frames = static_cast<size_t>(c.frames);
  if (static_cast<size_t>(n) < RunningClient::kLogged) {
    for (size_t ch = 0; ch < 2; ++ch) {
      std::memcpy(c.log.data() + (static_cast<size_t>(n) * 2 + ch) * frames, c.infos[ch].buffers[half],
                  frames * sizeof(int32_t));
    }
  }
  std::fill_n(static_cast<int32_t*>(c.infos[2].buffers[half]), frames, kClientOut0);
  std::fill_n(static_cast<int32_t*>(c.infos[3].buffers[half]), frames, kClientOut1);
  c.buffers.fetch_add(1);
}
AsioTime* RunningSwitchTime(AsioTime* time, long half, AsioBool direct) {
  RunningSwitch(half, direct);
  return time;
}

// Runs `client` on inputs 0 and 1 and outputs 0 and 1 of `d` until the inner driver delivered 40
// buffers, then stops the driver; false (with the failure added) when it did not run.
bool RunClient(Dravis& d, RunningClient& client, long frames, const FakeDll& dll) {
  client.frames = frames;
  client.log.assign(RunningClient::kLogged * 2 * static_cast<size_t>(frames), 0);
  client.infos = {{1, 0, {}}, {1, 1, {}}, {0, 0, {}}, {0, 1, {}}};
  g_client = &client;
  AsioCallbacks callbacks{RunningSwitch, ClientRate, ClientMessage, RunningSwitchTime};
  if (d.createBuffers(client.infos.data(), 4, frames, &callbacks) != ASE_OK || d.start() != ASE_OK) {
    ADD_FAILURE() << "buffers made and driver started";
    return false;
  }
  const bool ran = dll.WaitForBuffers(40);
  EXPECT_EQ(d.stop(), ASE_OK);
  EXPECT_TRUE(ran) << "the inner driver ran";
  return ran;
}

TEST_F(DravisInnerTest, ARunningInnerDriverPlaysThroughTheClientBothWays) {
  constexpr long kFrames = 256;
  DriverConfig config;
  config.sampleType = 16;
  config.fast = 0;
  Dravis* d = Open(config);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->Ports().size(), 2u);

  RunningClient client;
  ASSERT_TRUE(RunClient(*d, client, kFrames, dll_));
  const int buffers = std::min(client.buffers.load(), static_cast<int>(RunningClient::kLogged));
  ASSERT_GE(buffers, 8) << "the client was clocked by the inner driver";

  // The inputs: the 16-bit pattern as 32-bit client samples (p << 16), frame after frame.
  const auto sample = [&](int buffer, size_t ch, size_t j) {
    return client.log[(static_cast<size_t>(buffer) * 2 + ch) * kFrames + j];
  };
  int64_t next = -1;
  for (int n = buffers - 4; n < buffers; ++n) {
    SCOPED_TRACE(n);
    // The frame of the buffer's first sample, from input 1 (pattern 1000 ahead of input 0).
    const int64_t first = (sample(n, 1, 0) >> 16) - 1000;
    if (next >= 0) {
      EXPECT_EQ((first - next) % 32768, 0) << "continuous with the buffer before";
    }
    for (size_t j = 0; j < static_cast<size_t>(kFrames); ++j) {
      const auto frame = static_cast<uint64_t>((first + 32768) % 32768) + j;
      ASSERT_EQ(sample(n, 0, j), FakeAsioInputPattern(frame, 0) * 65536) << j;
      ASSERT_EQ(sample(n, 1, j), FakeAsioInputPattern(frame, 1) * 65536) << j;
    }
    next = first + kFrames;
  }

  // The outputs: the client's constants as 16-bit inner samples (0.25 -> 8192, -0.5 -> -16384).
  int16_t captured[kFrames] = {};
  long bytes = 0;
  for (long ch = 0; ch < 2; ++ch) {
    SCOPED_TRACE(ch);
    ASSERT_EQ(dll_.captured(ch, 0, captured, sizeof(captured), &bytes, nullptr), ASE_OK);
    ASSERT_EQ(bytes, kFrames * 2);
    for (long j = 0; j < kFrames; ++j) {
      ASSERT_EQ(captured[j], ch == 0 ? 8192 : -16384) << j;
    }
  }
  EXPECT_EQ(d->disposeBuffers(), ASE_OK);
  g_client = nullptr;
}

TEST_F(DravisInnerTest, AnOutputOnlyInnerDriverClocksTheClient) {
  constexpr long kFrames = 256;
  DriverConfig config;
  config.inputs = 0;
  config.sampleType = 18;
  Dravis* d = Open(config);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->Ports().size(), 2u);
  EXPECT_EQ(d->Ports()[0].name, L"Unconnected") << "no capture port: nothing else clocks the client";

  // The client's inputs are the two "Unconnected" inputs, its outputs the inner driver's.
  RunningClient client;
  ASSERT_TRUE(RunClient(*d, client, kFrames, dll_));
  EXPECT_GE(client.buffers.load(), 20) << "the client followed the inner driver's buffers";

  int32_t captured[kFrames] = {};
  long bytes = 0;
  for (long ch = 0; ch < 2; ++ch) {
    SCOPED_TRACE(ch);
    ASSERT_EQ(dll_.captured(ch, 0, captured, sizeof(captured), &bytes, nullptr), ASE_OK);
    ASSERT_EQ(bytes, kFrames * 4);
    for (long j = 0; j < kFrames; ++j) {
      ASSERT_EQ(captured[j], ch == 0 ? kClientOut0 : kClientOut1) << j;
    }
  }
  EXPECT_EQ(d->disposeBuffers(), ASE_OK);
  g_client = nullptr;
}

}  // namespace
