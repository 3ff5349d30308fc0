#include "dravis/Dravis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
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

TEST_F(DravisTest, FreshDriverHasNoChannels) {
  EXPECT_EQ(driver_->init(nullptr), 1);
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

}  // namespace
