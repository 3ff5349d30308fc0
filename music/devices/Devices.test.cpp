#include <gtest/gtest.h>

#include <string>

#include "devices/AudioStreamBuffer.h"
#include "devices/DMXTARGET.h"
#include "devices/DeviceState.h"
#include "devices/MIDIDMXMAP.h"
#include "devices/MackieControl.h"
#include "devices/Mappings.h"
#include "shell/W.h"
#include "xml3/XML3.h"

namespace {

XML3::XMLElement Parse(const char* text) { return XML3::XMLElement(text); }

TEST(DmxTargets, ReadFromEveryChildWithIntegerDefaultsOfZero) {
  struct Case {
    const char* label;
    const char* xml;
    std::string address;
    int32_t port, transport, format, frequency;
  };
  const Case cases[] = {
      {"udp art-net without frequency",
       R"(<dmx><trg t1="127.0.0.1" t2="6454" p1="1" p2="1"/></dmx>)", "127.0.0.1", 6454, 1, 1, 0},
      {"serial port with frequency, any child name",
       R"(<dmx><x t1="COM3" t2="250000" p1="2" p2="2" fr="22000"/></dmx>)", "COM3", 250000, 2, 2,
       22000},
      {"non-numeric values", R"(<dmx><trg t1="a" t2="port" p1="x" p2="" fr="?"/></dmx>)", "a", 0, 0,
       0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::shared_ptr<DMXTARGET>> targets{std::make_shared<DMXTARGET>(),
                                                    std::make_shared<DMXTARGET>()};
    auto element = Parse(c.xml);
    LoadDmxTargets(targets, element);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0]->address, c.address);
    EXPECT_EQ(targets[0]->port, c.port);
    EXPECT_EQ(targets[0]->transport, c.transport);
    EXPECT_EQ(targets[0]->format, c.format);
    EXPECT_EQ(targets[0]->frequency, c.frequency);
    EXPECT_EQ(targets[0]->kind, 2);
  }
}

TEST(DmxTargets, ANewTargetIsWrittenInAttributeOrder) {
  std::vector<std::shared_ptr<DMXTARGET>> targets{std::make_shared<DMXTARGET>()};
  targets[0]->address = "10.0.0.2";
  XML3::XMLElement element("dmx");
  SaveDmxTargets(targets, element);
  EXPECT_EQ(
      element.ToString(),
      "<dmx>\r\n\t<trg t1=\"10.0.0.2\" t2=\"0\" p1=\"0\" p2=\"0\" fr=\"22000\"/>\r\n</dmx>\r\n");
}

TEST(ControllerMappings, AttributesKeepTheirLowBitsAndFlagsBecomeOne) {
  auto element = Parse(
      R"(<m typ="4" e="0x1B9" d="258" m="60" c="17" s="5" dis="-1"><autom><a t="2" i="1" pr="Vol"/><x t="7"/></autom></m>)");
  CONTROLLER_MAPPINGS mapping;
  mapping.targets.resize(3);
  mapping.LoadXml(element);
  EXPECT_EQ(mapping.type, 4u);
  EXPECT_EQ(mapping.kind, 0xB9);
  EXPECT_EQ(mapping.driver, 2);
  EXPECT_EQ(mapping.number, 60);
  EXPECT_EQ(mapping.channel, 17);
  EXPECT_EQ(mapping.learning, 1);
  EXPECT_EQ(mapping.disabled, 1);
  ASSERT_EQ(mapping.targets.size(), 2u);
  EXPECT_EQ(mapping.targets[0].kind, 2);
  EXPECT_EQ(mapping.targets[0].parameterName, L"Vol");
  EXPECT_EQ(mapping.targets[0].secondIndex, -1);
  EXPECT_EQ(mapping.targets[1].kind, 7);

  XML3::XMLElement written("m");
  EXPECT_TRUE(mapping.SaveXml(written));
  EXPECT_EQ(written.ToString(),
            "<m typ=\"4\" e=\"185\" d=\"2\" m=\"60\" c=\"17\" s=\"1\" dis=\"1\">\r\n\t<autom>\r\n"
            "\t\t<a t=\"2\" i=\"1\" gi=\"-1\" c=\"{00000000-0000-0000-0000-000000000000}\" "
            "c2=\"{00000000-0000-0000-0000-000000000000}\" vp=\"0\" vu=\"0\" pr=\"Vol\"/>\r\n"
            "\t\t<a t=\"7\" i=\"0\" gi=\"-1\" c=\"{00000000-0000-0000-0000-000000000000}\" "
            "c2=\"{00000000-0000-0000-0000-000000000000}\" vp=\"0\" vu=\"0\" pr=\"\"/>\r\n"
            "\t</autom>\r\n</m>\r\n");
}

TEST(KeyboardMappings, KeyAndTargetsRoundTrip) {
  KEYBOARD_MAPPINGS mapping;
  mapping.key = 0x341;
  AutomationTarget target;
  target.kind = 8;
  target.parameterName = L"Preset \u00e9";
  target.invert = 1;
  mapping.targets.push_back(target);
  XML3::XMLElement element("m");
  EXPECT_TRUE(mapping.SaveXml(element));

  KEYBOARD_MAPPINGS read;
  read.LoadXml(element);
  EXPECT_EQ(read.key, 0x341);
  ASSERT_EQ(read.targets.size(), 1u);
  EXPECT_EQ(read.targets[0].kind, 8);
  EXPECT_EQ(read.targets[0].parameterName, L"Preset \u00e9");
  EXPECT_EQ(read.targets[0].invert, 1);

  KEYBOARD_MAPPINGS empty;
  auto missing = Parse("<m/>");
  empty.LoadXml(missing);
  EXPECT_EQ(empty.key, 0);
  EXPECT_TRUE(empty.targets.empty());
}

TEST(MidiDmxMaps, AnInputWithItsMappingsRoundTrips) {
  std::vector<std::shared_ptr<MIDIDMXMAP>> maps{std::make_shared<MIDIDMXMAP>(),
                                                std::make_shared<MIDIDMXMAP>()};
  maps[0]->deviceIndex = 3;
  maps[0]->name = L"Pad \u00fc";
  maps[0]->roles[4] = 1;
  maps[0]->mappings.push_back({1, 60, 2, 0, 0, 511, 1});
  maps[0]->mappings.push_back({0, 7, 1, 64, 1, 0, 0});
  XML3::XMLElement element("mididmx");
  SaveMidiDmxMaps(maps, element);
  ASSERT_EQ(element.GetChildrenNum(), 2u);
  EXPECT_FALSE(element.GetChildren()[1]->FindElement("m2d")) << "no mappings, no m2d";

  std::vector<std::shared_ptr<MIDIDMXMAP>> read;
  LoadMidiDmxMaps(read, element);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0]->deviceIndex, 3u);
  EXPECT_EQ(read[0]->name, L"Pad \u00fc");
  EXPECT_EQ(read[0]->roles[4], 1);
  ASSERT_EQ(read[0]->mappings.size(), 2u);
  EXPECT_EQ(read[0]->mappings[0].dmxChannel, 511);
  EXPECT_EQ(read[0]->mappings[1].currentValue, 64);
  EXPECT_EQ(read[0]->mappings[1].loopAround, 1);
  EXPECT_TRUE(read[1]->mappings.empty());
}

TEST(DeviceState, MadeOnceWithAnUnsignalledManualResetEvent) {
  W app;
  EXPECT_EQ(app.audioStream, nullptr);
  EXPECT_EQ(app.mackieControl, nullptr);
  EnsureDeviceState(app);
  ASSERT_NE(app.audioStream, nullptr);
  ASSERT_NE(app.mackieControl, nullptr);
  auto stream = app.audioStream;
  EnsureDeviceState(app);
  EXPECT_EQ(app.audioStream, stream) << "existing state is kept";

  EXPECT_TRUE(stream->data.empty());
  HANDLE ready = stream->DataReadyEvent();
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(WaitForSingleObject(ready, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(ready);
  EXPECT_EQ(WaitForSingleObject(ready, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(ready, 0), WAIT_OBJECT_0) << "manual reset: stays signalled";

  EXPECT_TRUE(app.mackieControl->ledState.empty());
  for (int64_t value : app.mackieControl->displayCache) {
    EXPECT_EQ(value, -1);
  }
}

}  // namespace
