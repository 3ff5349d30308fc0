#include "dravis/Dravis.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>

#include "dravis/DravisTestFolder.h"
#include "shell/AsioDrivers.h"

namespace {

int g_messages = 0;
long g_lastSelector = 0;

void OnBufferSwitch(long, AsioBool) {}
void OnRateChange(AsioSampleRate) {}
long OnMessage(long selector, long, void*, double*) {
  ++g_messages;
  g_lastSelector = selector;
  return 1;
}
AsioTime* OnBufferSwitchTime(AsioTime* t, long, AsioBool) { return t; }

AsioCallbacks Callbacks() {
  return AsioCallbacks{OnBufferSwitch, OnRateChange, OnMessage, OnBufferSwitchTime};
}

ASIOPORT Port(const std::wstring& name, bool output, int32_t channels) {
  ASIOPORT p;
  p.name = name;
  p.isOutput = output ? 1 : 0;
  p.channelCount = channels;
  return p;
}

std::string ReadFile(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A driver made the way a host gets it, released at the end of the test.
class DravisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Hosts call the driver from a COM apartment; binding endpoints needs one.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    g_messages = 0;
    g_lastSelector = 0;
    driver_ = CreateDravisInProcess();
    ASSERT_NE(driver_, nullptr);
    dravis_ = DravisInProcessInstance();
  }
  void TearDown() override {
    driver_->Release();
    ReleaseDravisInProcess();
    EXPECT_EQ(DravisObjectCount(), 0);
    CoUninitialize();
  }
  // Two input ports (2 + 1 channels) and one output port of 2 channels.
  void AddPorts(const std::wstring& outputName = L"Speakers") {
    dravis_->Ports().push_back(Port(L"Mic", false, 2));
    dravis_->Ports().push_back(Port(L"Line", false, 1));
    dravis_->Ports().push_back(Port(outputName, true, 2));
  }

  DravisTestFolder folder_;
  IAsioDriver* driver_ = nullptr;
  Dravis* dravis_ = nullptr;
  AsioCallbacks callbacks_ = Callbacks();
};

TEST_F(DravisTest, AnswersItsIdentityAndCountsReferences) {
  struct Case {
    const char* label;
    IID iid;
    HRESULT expected;
  };
  const Case cases[] = {
      {"IUnknown", IID_IUnknown, S_OK},
      {"the class id as interface id", DravisClassId, S_OK},
      {"anything else", IID_IClassFactory, E_NOINTERFACE},
  };
  for (const auto& c : cases) {
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(driver_->QueryInterface(c.iid, &object), c.expected) << c.label;
    if (c.expected == S_OK) {
      EXPECT_EQ(object, static_cast<void*>(driver_)) << c.label;
      EXPECT_EQ(driver_->Release(), 2u) << c.label;
    } else {
      EXPECT_EQ(object, nullptr) << c.label;
    }
  }
  EXPECT_EQ(driver_->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(driver_->AddRef(), 3u);
  EXPECT_EQ(driver_->Release(), 2u);
}

TEST_F(DravisTest, InProcessSlotHoldsTheConstructionReference) {
  EXPECT_EQ(static_cast<void*>(dravis_), static_cast<void*>(driver_));
  EXPECT_EQ(DravisObjectCount(), 1);
  IAsioDriver* second = CreateDravisInProcess();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(static_cast<void*>(DravisInProcessInstance()), static_cast<void*>(second));
  // The first object lost only the slot's reference; the caller's still keeps it alive.
  EXPECT_EQ(DravisObjectCount(), 2);
  EXPECT_EQ(second->Release(), 1u);
  ReleaseDravisInProcess();
  EXPECT_EQ(DravisObjectCount(), 1);
  EXPECT_EQ(driver_->AddRef(), 2u);
  driver_->Release();
}

TEST_F(DravisTest, DescribesItself) {
  char name[32];
  std::memset(name, 'x', sizeof(name));
  driver_->getDriverName(name);
  EXPECT_STREQ(name, "Dravis");
  driver_->getDriverName(nullptr);
  EXPECT_EQ(driver_->getDriverVersion(), 2);

  AsioClockSource clocks[2] = {};
  long count = 2;
  ASSERT_EQ(driver_->getClockSources(clocks, &count), ASE_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(clocks[0].index, 0);
  EXPECT_EQ(clocks[0].isCurrentSource, 1);
  EXPECT_STREQ(clocks[0].name, "Internal");
  EXPECT_EQ(driver_->setClockSource(0), ASE_OK);
  EXPECT_EQ(driver_->setClockSource(1), ASE_InvalidParameter);
  EXPECT_EQ(driver_->setClockSource(-1), ASE_InvalidParameter);

  long minSize = 0, maxSize = 0, preferred = 0, granularity = 0;
  ASSERT_EQ(driver_->getBufferSize(&minSize, &maxSize, &preferred, &granularity), ASE_OK);
  EXPECT_EQ(minSize, 16);
  EXPECT_EQ(maxSize, 65536);
  EXPECT_EQ(preferred, 512);
  EXPECT_EQ(granularity, 4);

  long in = -1, out = -1;
  ASSERT_EQ(driver_->getLatencies(&in, &out), ASE_OK);
  EXPECT_EQ(in, 512);
  EXPECT_EQ(out, 512);

  AsioSampleRate rate = 0;
  ASSERT_EQ(driver_->getSampleRate(&rate), ASE_OK);
  EXPECT_EQ(rate, 48000.0);

  AsioSamples position{7, 7};
  EXPECT_EQ(driver_->getSamplePosition(&position, nullptr), ASE_OK);
  EXPECT_EQ(position.hi, 0u);
  EXPECT_EQ(position.lo, 0u);
  EXPECT_EQ(driver_->getSamplePosition(nullptr, nullptr), ASE_OK);
  EXPECT_EQ(driver_->controlPanel(), ASE_NotPresent);
}

TEST_F(DravisTest, RefusesNullPointersAndBadValues) {
  long a = 0, b = 0, c = 0, d = 0;
  AsioClockSource clock{};
  long zero = 0;
  AsioBufferInfo info{1, 0, {nullptr, nullptr}};
  struct Case {
    const char* label;
    AsioError got;
    AsioError expected;
  };
  const Case cases[] = {
      {"getChannels inputs", driver_->getChannels(nullptr, &b), ASE_InvalidParameter},
      {"getChannels outputs", driver_->getChannels(&a, nullptr), ASE_InvalidParameter},
      {"getLatencies", driver_->getLatencies(nullptr, nullptr), ASE_InvalidParameter},
      {"getBufferSize min", driver_->getBufferSize(nullptr, &b, &c, &d), ASE_InvalidParameter},
      {"getBufferSize granularity", driver_->getBufferSize(&a, &b, &c, nullptr),
       ASE_InvalidParameter},
      {"getClockSources null", driver_->getClockSources(nullptr, &a), ASE_InvalidParameter},
      {"getClockSources count 0", driver_->getClockSources(&clock, &zero), ASE_InvalidParameter},
      {"getClockSources null count", driver_->getClockSources(&clock, nullptr),
       ASE_InvalidParameter},
      {"getSampleRate", driver_->getSampleRate(nullptr), ASE_InvalidParameter},
      {"getChannelInfo", driver_->getChannelInfo(nullptr), ASE_InvalidParameter},
      {"createBuffers null infos", driver_->createBuffers(nullptr, 1, 512, &callbacks_),
       ASE_InvalidParameter},
      {"createBuffers null callbacks", driver_->createBuffers(&info, 1, 512, nullptr),
       ASE_InvalidParameter},
      {"createBuffers negative count", driver_->createBuffers(&info, -1, 512, &callbacks_),
       ASE_InvalidParameter},
      {"createBuffers size 0", driver_->createBuffers(nullptr, 0, 0, &callbacks_),
       ASE_InvalidParameter},
      {"createBuffers size below 16", driver_->createBuffers(nullptr, 0, 8, &callbacks_),
       ASE_InvalidParameter},
      {"createBuffers size above max", driver_->createBuffers(nullptr, 0, 65537, &callbacks_),
       ASE_InvalidParameter},
      {"canSampleRate 0", driver_->canSampleRate(0), ASE_NotPresent},
      {"canSampleRate negative", driver_->canSampleRate(-44100), ASE_NotPresent},
      {"canSampleRate NaN", driver_->canSampleRate(std::nan("")), ASE_NotPresent},
      {"canSampleRate 1e12", driver_->canSampleRate(1e12), ASE_NotPresent},
      {"setSampleRate 0", driver_->setSampleRate(0), ASE_InvalidMode},
      {"setSampleRate negative", driver_->setSampleRate(-1), ASE_InvalidMode},
      {"setSampleRate NaN", driver_->setSampleRate(std::nan("")), ASE_InvalidMode},
      {"setSampleRate infinite", driver_->setSampleRate(std::numeric_limits<double>::infinity()),
       ASE_InvalidMode},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(k.got, k.expected) << k.label;
  }
  // A refused buffer size leaves nothing prepared.
  EXPECT_EQ(driver_->start(), ASE_InvalidMode);
}

TEST_F(DravisTest, DriverBeforeInitHasNoChannels) {
  long in = -1, out = -1;
  ASSERT_EQ(driver_->getChannels(&in, &out), ASE_OK);
  EXPECT_EQ(in, 0);
  EXPECT_EQ(out, 0);
  AsioChannelInfo info{};
  info.channel = 0;
  info.isInput = 1;
  EXPECT_EQ(driver_->getChannelInfo(&info), ASE_InvalidParameter);
  EXPECT_EQ(driver_->canSampleRate(44100), ASE_OK);
}

TEST_F(DravisTest, StatesFollowTheCallOrder) {
  ASSERT_EQ(driver_->init(nullptr), 1);
  EXPECT_EQ(driver_->start(), ASE_InvalidMode) << "start before createBuffers";
  EXPECT_FALSE(dravis_->IsRunning());
  ASSERT_EQ(driver_->createBuffers(nullptr, 0, 256, &callbacks_), ASE_OK);
  EXPECT_EQ(driver_->stop(), ASE_OK) << "stop while not running";
  ASSERT_EQ(driver_->start(), ASE_OK);
  EXPECT_TRUE(dravis_->IsRunning());
  EXPECT_EQ(driver_->start(), ASE_OK) << "start while running";
  EXPECT_TRUE(dravis_->IsRunning());
  EXPECT_EQ(driver_->createBuffers(nullptr, 0, 256, &callbacks_), ASE_InvalidMode)
      << "createBuffers while running";
  ASSERT_EQ(driver_->stop(), ASE_OK);
  EXPECT_FALSE(dravis_->IsRunning());
  EXPECT_EQ(driver_->start(), ASE_OK) << "start again after stop";
  EXPECT_EQ(driver_->disposeBuffers(), ASE_OK) << "dispose while running stops first";
  EXPECT_FALSE(dravis_->IsRunning());
  EXPECT_EQ(driver_->start(), ASE_InvalidMode) << "start after disposeBuffers";
}

TEST_F(DravisTest, ChannelsComeFromThePortsInputsFirst) {
  AddPorts();
  long in = 0, out = 0;
  ASSERT_EQ(driver_->getChannels(&in, &out), ASE_OK);
  EXPECT_EQ(in, 3);
  EXPECT_EQ(out, 2);

  struct Case {
    const char* label;
    long channel;
    AsioBool isInput;
    AsioError expected;
    const char* name;
  };
  const Case cases[] = {
      {"input 0", 0, 1, ASE_OK, "Mic CH 1"},
      {"input 1", 1, 1, ASE_OK, "Mic CH 2"},
      {"input 2 is the second port", 2, 1, ASE_OK, "Line CH 1"},
      {"output 0", 0, 0, ASE_OK, "Speakers CH 1"},
      {"output 1", 1, 0, ASE_OK, "Speakers CH 2"},
      {"input beyond the count", 3, 1, ASE_InvalidParameter, ""},
      {"output beyond the count", 2, 0, ASE_InvalidParameter, ""},
      {"negative channel", -1, 1, ASE_InvalidParameter, ""},
  };
  for (const auto& c : cases) {
    AsioChannelInfo info{};
    info.channel = c.channel;
    info.isInput = c.isInput;
    ASSERT_EQ(driver_->getChannelInfo(&info), c.expected) << c.label;
    if (c.expected == ASE_OK) {
      EXPECT_STREQ(info.name, c.name) << c.label;
      EXPECT_EQ(info.isActive, 1) << c.label;
      EXPECT_EQ(info.type, Dravis::kSampleTypeInt32LSB) << c.label;
    }
  }
  EXPECT_EQ(driver_->disposeBuffers(), ASE_OK);
  ASSERT_EQ(driver_->getChannels(&in, &out), ASE_OK);
  EXPECT_EQ(in, 0);
  EXPECT_EQ(out, 0);
}

TEST_F(DravisTest, LongPortNamesAreCutTo22BytesOnACharacterBoundary) {
  struct Case {
    const char* label;
    std::wstring port;
    const char* name;
  };
  const Case cases[] = {
      {"30 ASCII bytes", L"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", "ABCDEFGHIJKLMNOPQRSTUV CH 1"},
      // 21 ASCII bytes and a two-byte character across the 22-byte limit.
      {"split character", L"ABCDEFGHIJKLMNOPQRSTU\u00e9Z", "ABCDEFGHIJKLMNOPQRSTU CH 1"},
      {"character that fits", L"ABCDEFGHIJKLMNOPQRST\u00e9Z", "ABCDEFGHIJKLMNOPQRST\xc3\xa9 CH 1"},
  };
  for (const auto& c : cases) {
    dravis_->Ports().clear();
    dravis_->Ports().push_back(Port(c.port, true, 1));
    AsioChannelInfo info{};
    info.channel = 0;
    info.isInput = 0;
    ASSERT_EQ(driver_->getChannelInfo(&info), ASE_OK) << c.label;
    EXPECT_STREQ(info.name, c.name) << c.label;
  }
}

TEST_F(DravisTest, CreateBuffersHandsOutThePortsDoubleBuffers) {
  AddPorts();
  AsioBufferInfo infos[3] = {{0, 1, {nullptr, nullptr}},
                             {1, 2, {nullptr, nullptr}},
                             {1, 0, {nullptr, nullptr}}};
  ASSERT_EQ(driver_->createBuffers(infos, 3, 512, &callbacks_), ASE_OK);
  const auto& ports = dravis_->Ports();
  EXPECT_EQ(infos[0].buffers[0], ports[2].halves[0][1].data());
  EXPECT_EQ(infos[0].buffers[1], ports[2].halves[1][1].data());
  EXPECT_EQ(infos[1].buffers[0], ports[1].halves[0][0].data());
  EXPECT_EQ(infos[2].buffers[1], ports[0].halves[1][0].data());
  // Ten buffers' worth of 32-bit samples per channel and half.
  EXPECT_EQ(ports[2].halves[1][1].size(), 10u * 4u * 512u);
  long in = 0, out = 0;
  ASSERT_EQ(driver_->getLatencies(&in, &out), ASE_OK);
  EXPECT_EQ(in, 512);

  // A channel the device does not have is refused before any entry is written.
  AsioBufferInfo bad[2] = {{1, 0, {nullptr, nullptr}}, {0, 2, {nullptr, nullptr}}};
  EXPECT_EQ(driver_->createBuffers(bad, 2, 512, &callbacks_), ASE_InvalidParameter);
  EXPECT_EQ(bad[0].buffers[0], nullptr);
  EXPECT_EQ(driver_->start(), ASE_OK);
  EXPECT_EQ(driver_->stop(), ASE_OK);
}

TEST_F(DravisTest, SetSampleRateWhileStoppedRebindsAndSaves) {
  ASSERT_EQ(driver_->init(nullptr), 1);
  ASSERT_EQ(driver_->setSampleRate(96000), ASE_OK);
  AsioSampleRate rate = 0;
  ASSERT_EQ(driver_->getSampleRate(&rate), ASE_OK);
  EXPECT_EQ(rate, 96000.0);
  EXPECT_NE(ReadFile(folder_.File()).find("sr=\"96000\""), std::string::npos);
  long minSize = 0, maxSize = 0, preferred = 0, granularity = 0;
  ASSERT_EQ(driver_->getBufferSize(&minSize, &maxSize, &preferred, &granularity), ASE_OK);
  EXPECT_EQ(maxSize, 96000);
  EXPECT_EQ(g_messages, 0);

  // A new driver object reads the saved rate at init.
  IAsioDriver* other = new Dravis();
  ASSERT_EQ(other->init(nullptr), 1);
  ASSERT_EQ(other->getSampleRate(&rate), ASE_OK);
  EXPECT_EQ(rate, 96000.0);
  other->Release();
}

TEST_F(DravisTest, SetSampleRateWhileRunning) {
  ASSERT_EQ(driver_->init(nullptr), 1);
  ASSERT_EQ(driver_->createBuffers(nullptr, 0, 512, &callbacks_), ASE_OK);
  ASSERT_EQ(driver_->start(), ASE_OK);

  // Another rate only asks the host for a reset.
  ASSERT_EQ(driver_->setSampleRate(44100), ASE_OK);
  EXPECT_EQ(g_messages, 1);
  EXPECT_EQ(g_lastSelector, 3);
  AsioSampleRate rate = 0;
  ASSERT_EQ(driver_->getSampleRate(&rate), ASE_OK);
  EXPECT_EQ(rate, 48000.0);
  EXPECT_EQ(GetFileAttributesW(folder_.File().c_str()), INVALID_FILE_ATTRIBUTES);

  // The current rate is saved, with no reset request.
  ASSERT_EQ(driver_->setSampleRate(48000), ASE_OK);
  EXPECT_EQ(g_messages, 1);
  EXPECT_NE(ReadFile(folder_.File()).find("sr=\"48000\""), std::string::npos);
  EXPECT_TRUE(dravis_->IsRunning());
  EXPECT_EQ(driver_->stop(), ASE_OK);
}

TEST_F(DravisTest, AnEndpointPortThatCannotAnswerRefusesEveryRate) {
  ASIOPORT bound = Port(L"Device", true, 2);
  bound.endpointIndex = 0;
  dravis_->Ports().push_back(bound);
  EXPECT_EQ(driver_->canSampleRate(48000), ASE_NotPresent);
  EXPECT_EQ(driver_->setSampleRate(48000), ASE_InvalidMode);
}

// The endpoints that the test runs' null sound device gives: the defaults, the capture and render
// device and the render device's loopback twin.
struct Listed {
  std::shared_ptr<ENDPOINT> defc, defr, capture, render, twin;
};

Listed ListEndpoints() {
  Listed l;
  EXPECT_EQ(EnumerateEndpoints(true, true, true, true), S_OK);
  for (const auto& e : EndpointList()) {
    if (e->id == L"defc") {
      l.defc = e;
    } else if (e->id == L"defr") {
      l.defr = e;
    } else if (e->isDummy || e->isAsio) {
      continue;
    } else if (e->loopback) {
      l.twin = e;
    } else if (e->capture) {
      l.capture = e;
    } else {
      l.render = e;
    }
  }
  return l;
}

int32_t MixChannels(const ENDPOINT& e) { return e.formats.at(0).begin()->second.Format.nChannels; }

void WriteModes(const std::wstring& file, const std::map<std::wstring, int32_t>& modes) {
  DravisSettings settings;
  for (const auto& [id, mode] : modes) {
    settings.endpoints.push_back(DravisEndpointMode{id, mode});
  }
  ASSERT_TRUE(SaveDravisSettings(file, true, settings));
}

// An installed ASIO driver entry for the life of the test.
class InnerDriverKey {
 public:
  static constexpr const wchar_t* kKey = L"SOFTWARE\\ASIO\\Orbelle Port Test";
  static constexpr const wchar_t* kClassId = L"{6A1F3B2C-2222-4A5B-9C0D-0123456789AB}";
  InnerDriverKey() {
    HKEY k = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                        nullptr) == ERROR_SUCCESS) {
      RegSetValueExW(k, L"CLSID", 0, REG_SZ, reinterpret_cast<const BYTE*>(kClassId),
                     static_cast<DWORD>((wcslen(kClassId) + 1) * sizeof(wchar_t)));
      RegCloseKey(k);
    }
  }
  ~InnerDriverKey() { RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey); }
  InnerDriverKey(const InnerDriverKey&) = delete;
  InnerDriverKey& operator=(const InnerDriverKey&) = delete;
};

TEST_F(DravisTest, InitBindsOnePortPerEnabledEndpointThatCounts) {
  InnerDriverKey inner;
  const Listed l = ListEndpoints();
  ASSERT_TRUE(l.defc && l.defr && l.capture && l.render && l.twin);
  const std::wstring asioId = std::wstring(L"asio") + InnerDriverKey::kClassId;

  struct Case {
    const char* label;
    std::map<std::wstring, int32_t> modes;
    std::shared_ptr<ENDPOINT> input, output;  // null: "Unconnected"
    int32_t outputExclusive = 0;
  };
  const Case cases[] = {
      {"every mode 0: the defaults in shared mode", {}, l.defc, l.defr},
      {"a render device turns the default render off", {{l.render->id, 1}}, nullptr, l.render},
      {"the loopback twin is an input", {{l.twin->id, 1}, {L"defr", 1}}, l.twin, l.defr},
      {"a capture device turns the default capture off",
       {{L"defc", 1}, {l.capture->id, 1}},
       l.capture,
       nullptr},
      {"only an inner driver enabled: nothing bound", {{asioId, 1}}, nullptr, nullptr},
      {"exclusive mode", {{L"defc", 1}, {L"defr", 2}}, l.defc, l.defr, 1},
  };
  for (const auto& c : cases) {
    WriteModes(folder_.File(), c.modes);
    Dravis* d = new Dravis();
    ASSERT_EQ(d->init(nullptr), 1) << c.label;
    const auto& ports = d->Ports();
    ASSERT_EQ(ports.size(), 2u) << c.label;
    for (size_t i = 0; i < 2; ++i) {
      const ASIOPORT& p = ports[i];
      const std::shared_ptr<ENDPOINT>& want = i == 0 ? c.input : c.output;
      EXPECT_EQ(p.isOutput, i) << c.label;
      EXPECT_TRUE(p.lock && p.readyEvent) << c.label;
      EXPECT_EQ(p.exclusiveMode, i == 1 ? c.outputExclusive : 0) << c.label;
      if (want) {
        EXPECT_EQ(p.name, want->displayName) << c.label;
        ASSERT_TRUE(p.endpoint) << c.label;
        EXPECT_EQ(p.endpoint->id, want->id) << c.label;
        EXPECT_GE(p.endpointIndex, 0) << c.label;
        EXPECT_TRUE(p.device && p.audioClient) << c.label;
        // Exclusive mode: the channels of the probed 16-bit formats (none: 0).
        const bool exclusive = p.exclusiveMode != 0;
        EXPECT_EQ(p.channelCount, exclusive && !want->formats.count(1) ? 0 : MixChannels(*want))
            << c.label;
      } else {
        EXPECT_EQ(p.name, L"Unconnected") << c.label;
        EXPECT_FALSE(p.endpoint) << c.label;
        EXPECT_EQ(p.endpointIndex, -1) << c.label;
        EXPECT_EQ(p.channelCount, 2) << c.label;
      }
    }
    long in = 0, out = 0;
    ASSERT_EQ(d->getChannels(&in, &out), ASE_OK);
    EXPECT_EQ(in, ports[0].channelCount) << c.label;
    EXPECT_EQ(out, ports[1].channelCount) << c.label;
    // Every binding opens its clients and lays out its buffers. Wine's audio refuses loopback
    // capture and exclusive mode on the null device: a refused client must come back as -994.
    const AsioError made = d->createBuffers(nullptr, 0, 512, &callbacks_);
    if (c.input == l.twin || c.outputExclusive) {
      EXPECT_TRUE(made == ASE_OK || made == ASE_NoMemory) << c.label;
    } else {
      EXPECT_EQ(made, ASE_OK) << c.label;
    }
    d->Release();
  }
}

TEST_F(DravisTest, CreateBuffersOpensTheBoundDevices) {
  ASSERT_EQ(driver_->init(nullptr), 1);
  // A second init keeps the bound ports.
  const auto* first = dravis_->Ports().data();
  ASSERT_EQ(driver_->init(nullptr), 1);
  EXPECT_EQ(dravis_->Ports().data(), first);

  long in = 0, out = 0;
  ASSERT_EQ(driver_->getChannels(&in, &out), ASE_OK);
  ASSERT_GT(in, 0);
  ASSERT_GT(out, 0);
  std::vector<AsioBufferInfo> infos;
  for (long i = 0; i < in; ++i) {
    infos.push_back(AsioBufferInfo{1, i, {nullptr, nullptr}});
  }
  for (long i = 0; i < out; ++i) {
    infos.push_back(AsioBufferInfo{0, i, {nullptr, nullptr}});
  }
  ASSERT_EQ(driver_->createBuffers(infos.data(), static_cast<long>(infos.size()), 512, &callbacks_),
            ASE_OK);
  const auto& ports = dravis_->Ports();
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_TRUE(ports[0].captureClient && !ports[0].renderClient);
  EXPECT_TRUE(ports[1].renderClient && !ports[1].captureClient);
  for (const auto& p : ports) {
    // Shared mode: the device's mix format carrying the driver's rate.
    EXPECT_EQ(p.format.Format.nSamplesPerSec, 48000u);
    EXPECT_EQ(p.format.Format.nChannels, p.channelCount);
    for (const auto& half : p.halves) {
      ASSERT_EQ(half.size(), static_cast<size_t>(p.channelCount));
      EXPECT_EQ(half[0].size(), 20480u);
    }
  }
  for (long i = 0; i < in + out; ++i) {
    const bool input = i < in;
    const ASIOPORT& p = ports[input ? 0 : 1];
    const size_t channel = static_cast<size_t>(input ? i : i - in);
    EXPECT_EQ(infos[static_cast<size_t>(i)].buffers[0], p.halves[0][channel].data());
    EXPECT_EQ(infos[static_cast<size_t>(i)].buffers[1], p.halves[1][channel].data());
  }
  AsioChannelInfo info{};
  info.isInput = 0;
  ASSERT_EQ(driver_->getChannelInfo(&info), ASE_OK);
  EXPECT_EQ(info.type, Dravis::kSampleTypeInt32LSB);

  AsioBufferInfo beyond[2] = {{1, in, {nullptr, nullptr}}, {0, out, {nullptr, nullptr}}};
  EXPECT_EQ(driver_->createBuffers(beyond, 1, 512, &callbacks_), ASE_InvalidParameter);
  EXPECT_EQ(driver_->createBuffers(beyond + 1, 1, 512, &callbacks_), ASE_InvalidParameter);
  EXPECT_EQ(driver_->canSampleRate(44100), ASE_OK) << "shared mode converts any rate";

  ASSERT_EQ(driver_->start(), ASE_OK);
  EXPECT_TRUE(dravis_->IsRunning());
  ASSERT_EQ(driver_->stop(), ASE_OK);
  EXPECT_FALSE(dravis_->IsRunning());
}

}  // namespace
