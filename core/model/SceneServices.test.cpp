// The scene's services for the editing code: routing devices and default links of the application
// object, take switching, snapshot records, the colour set, track effect chains and the panners'
// saved form.
#include <gtest/gtest.h>

#include <d2d1.h>

#include <algorithm>
#include <any>
#include <cstdio>
#include <array>
#include <functional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/AUX.h"
#include "hosting/VV.h"
#include "mixer/LINKDEVICE.h"
#include "mixer/PAN.h"
#include "model/AE.h"
#include "model/EFFX.h"
#include "model/GENERICITEMCHANGE.h"
#include "model/ModelXml.h"
#include "model/PART.h"
#include "model/SceneTestSupport.h"
#include "model/TRACK.h"
#include "model/UndoActions.h"
#include "xml3/XML.h"

namespace {

// ---- Routing devices and default links --------------------------------------------------------

// A driver that answers only what the routing devices ask: its channel counts and, per channel,
// a name ("In 1", "Out 2", ...). Lives on the test's stack; the references are not counted.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class ChannelNamingDriver final : public IAsioDriver {
 public:
  ChannelNamingDriver(long inputs, long outputs) : inputs_(inputs), outputs_(outputs) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  AsioBool init(void*) override { return 1; }
  void getDriverName(char* name) override { name[0] = 0; }
  long getDriverVersion() override { return 1; }
  void getErrorMessage(char* text) override { text[0] = 0; }
  AsioError start() override { return ASE_OK; }
  AsioError stop() override { return ASE_OK; }
  AsioError getChannels(long* inputs, long* outputs) override {
    *inputs = inputs_;
    *outputs = outputs_;
    return ASE_OK;
  }
  AsioError getLatencies(long*, long*) override { return ASE_NotPresent; }
  AsioError getBufferSize(long*, long*, long*, long*) override { return ASE_NotPresent; }
  AsioError canSampleRate(AsioSampleRate) override { return ASE_NotPresent; }
  AsioError getSampleRate(AsioSampleRate*) override { return ASE_NotPresent; }
  AsioError setSampleRate(AsioSampleRate) override { return ASE_NotPresent; }
  AsioError getClockSources(AsioClockSource*, long*) override { return ASE_NotPresent; }
  AsioError setClockSource(long) override { return ASE_NotPresent; }
  AsioError getSamplePosition(AsioSamples*, AsioTimeStamp*) override { return ASE_NotPresent; }
  AsioError getChannelInfo(AsioChannelInfo* info) override {
    snprintf(info->name, sizeof(info->name), "%s %ld", info->isInput ? "In" : "Out", info->channel + 1);
    return ASE_OK;
  }
  AsioError createBuffers(AsioBufferInfo*, long, long, AsioCallbacks*) override { return ASE_NotPresent; }
  AsioError disposeBuffers() override { return ASE_OK; }
  AsioError controlPanel() override { return ASE_OK; }
  AsioError future(long, void*) override { return ASE_NotPresent; }
  AsioError outputReady() override { return ASE_NotPresent; }

 private:
  long inputs_;
  long outputs_;
};
#pragma GCC diagnostic pop

constexpr GUID kDriverClassId = {0x11223344, 0x5566, 0x7788, {0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x01}};

GUID Group(GUID g, uint16_t group) { return W::WithThirdGroup(g, group); }

GUID NewGuid() {
  GUID g;
  CoCreateGuid(&g);
  return g;
}

// A window with one scene whose audio device is the driver above (inputs, outputs); the driver
// record is taken out again before the record goes, so that it does not release the stack object.
struct RoutingFixture {
  ModelStateGuard guard;
  std::shared_ptr<AE> scene = std::make_shared<AE>();
  std::shared_ptr<W> window = RegisterWindowWith(scene);
  ChannelNamingDriver driver;

  explicit RoutingFixture(long inputs = 2, long outputs = 2) : driver(inputs, outputs) {
    window->asioDriver.classId = kDriverClassId;
    window->asioDriver.name = L"Test device";
    window->asioDriver.instance = &driver;
    window->BuildRoutingDevices();
  }
  ~RoutingFixture() {
    for (const auto& w : W::Windows()) w->asioDriver.instance = nullptr;
  }
  std::shared_ptr<LINKDEVICE> Device(const GUID& g) const {
    for (const auto& device : window->routingDevices) {
      if (device && IsEqualGUID(device->g, g)) return device;
    }
    return nullptr;
  }
  // A track of `channels` channels appended to the scene.
  std::shared_ptr<TRACK> Track(int32_t channels) {
    auto track = AddTrackTo(scene);
    track->forcedChannelCount = channels;
    return track;
  }
  std::vector<LINK> Links() const {
    std::vector<LINK> copy;
    scene->ReadLinks([&](const std::vector<LINK>& links) { copy = links; });
    return copy;
  }
};

TEST(RoutingDevices, TheAudioDevicePortsAreDerivedFromTheDriverClassId) {
  RoutingFixture f(2, 2);
  const GUID id = Group(kDriverClassId, 0);
  EXPECT_TRUE(IsEqualGUID(f.window->asioDriver.routingId, id));
  ASSERT_FALSE(f.window->routingDevices.empty());
  const LINKDEVICE& device = *f.window->routingDevices.front();
  EXPECT_EQ(device.kind, kLinkDeviceAudio);
  EXPECT_TRUE(IsEqualGUID(device.g, id));
  EXPECT_EQ(device.name, L"Test device");
  struct Expected {
    uint16_t group;
    const wchar_t* name;
    uint8_t output;
    uint64_t index;
    uint64_t overall;
  } expected[] = {{1, L"In 1", 0, 0, 0}, {2, L"In 2", 0, 1, 1}, {3, L"Out 1", 1, 0, 2}, {4, L"Out 2", 1, 1, 3}};
  ASSERT_EQ(device.ports.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const LINKPORT& port = *device.ports[i];
    EXPECT_TRUE(IsEqualGUID(port.g, Group(kDriverClassId, expected[i].group)));
    EXPECT_EQ(port.name, expected[i].name);
    EXPECT_EQ(port.output, expected[i].output);
    EXPECT_EQ(port.index, expected[i].index);
    EXPECT_EQ(port.overallIndex, expected[i].overall);
    EXPECT_EQ(port.signal, 0);
  }
}

TEST(RoutingDevices, BusesAndServersAreNumberedPerSceneAndSharedByAllScenes) {
  RoutingFixture f;
  auto other = std::make_shared<AE>();
  other->owner = f.window.get();
  f.window->scenes.push_back(other);
  auto bus1 = MakeAux(2);
  auto bus2 = MakeAux(2);
  f.scene->aux = {bus1};
  other->aux = {bus2};
  STREAMSERVER server;
  server.g = NewGuid();
  other->streamingservers = {server};
  f.window->BuildRoutingDevices();

  EXPECT_EQ(f.scene->sceneRoutingDevices, f.window->routingDevices) << "one list, the same records";
  EXPECT_EQ(other->sceneRoutingDevices, f.window->routingDevices);
  for (const auto& bus : {bus1, bus2}) {
    const auto device = f.Device(bus->g);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->kind, kLinkDeviceAux);
    EXPECT_EQ(device->name, L"AUX 1") << "numbering starts again in every scene";
    ASSERT_EQ(device->ports.size(), 4u);
    for (uint16_t p = 0; p < 4; ++p) {
      const LINKPORT& port = *device->ports[p];
      EXPECT_TRUE(IsEqualGUID(port.g, Group(bus->g, p))) << p;
      EXPECT_EQ(port.name, L"AUX 1");
      EXPECT_EQ(port.output, p % 2) << "in, out per bus channel";
      EXPECT_EQ(port.index, p);
      EXPECT_EQ(port.overallIndex, p);
    }
  }
  const auto stream = f.Device(server.g);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->kind, kLinkDeviceStream);
  EXPECT_EQ(stream->name, L"STREAM 1");
  ASSERT_EQ(stream->ports.size(), 1u);
  EXPECT_TRUE(IsEqualGUID(stream->ports[0]->g, server.g));
  EXPECT_EQ(stream->ports[0]->output, 1);
}

TEST(RoutingDevices, MidiPortsAndHostedPlugins) {
  RoutingFixture f;
  W::MIDIPORTRECORD input{L"Keys", NewGuid(), {}, 1};
  W::MIDIPORTRECORD output{L"Synth", NewGuid(), {}, 1};
  f.window->midiInputRecords = {input};
  f.window->midiOutputRecords = {output};
  auto plugin = std::make_shared<VV>();
  plugin->midiInputs = 1;
  plugin->audioInputs = 2;
  plugin->audioOutputs = 2;
  f.window->vsts = {plugin};
  f.window->BuildRoutingDevices();

  struct MidiCase {
    const char* label;
    const W::MIDIPORTRECORD& record;
    const W::MIDIPORTRECORD& written;
    int32_t kind;
    const wchar_t* portName;
    uint8_t output;
  } midi[] = {{"input", input, f.window->midiInputRecords[0], kLinkDeviceMidiIn, L"MIDI Input", 0},
              {"output", output, f.window->midiOutputRecords[0], kLinkDeviceMidiOut, L"MIDI Output", 1}};
  for (const MidiCase& c : midi) {
    SCOPED_TRACE(c.label);
    const auto device = f.Device(Group(c.record.g, 0));
    ASSERT_TRUE(device);
    EXPECT_TRUE(IsEqualGUID(c.written.routingId, device->g));
    EXPECT_EQ(device->kind, c.kind);
    EXPECT_EQ(device->name, c.record.name);
    ASSERT_EQ(device->ports.size(), 1u);
    EXPECT_TRUE(IsEqualGUID(device->ports[0]->g, Group(c.record.g, 1)));
    EXPECT_EQ(device->ports[0]->name, c.portName);
    EXPECT_EQ(device->ports[0]->signal, 1);
    EXPECT_EQ(device->ports[0]->output, c.output);
  }

  const auto device = f.Device(Group(plugin->g, 0));
  ASSERT_TRUE(device);
  EXPECT_EQ(device->kind, kLinkDevicePlugin);
  struct PortCase {
    const wchar_t* name;
    int32_t signal;
    uint8_t output;
  } ports[] = {{L"MIDI In 1", 1, 0}, {L"Audio In 1", 0, 0}, {L"Audio In 2", 0, 0}, {L"Audio Out 1", 0, 1},
               {L"Audio Out 2", 0, 1}};
  ASSERT_EQ(device->ports.size(), 5u);
  for (uint16_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(IsEqualGUID(device->ports[i]->g, Group(plugin->g, static_cast<uint16_t>(i + 1))));
    EXPECT_EQ(device->ports[i]->name, ports[i].name);
    EXPECT_EQ(device->ports[i]->signal, ports[i].signal);
    EXPECT_EQ(device->ports[i]->output, ports[i].output);
  }
}

TEST(RoutingDevices, WithoutADriverOrChannelsNothingIsRebuiltOrPruned) {
  RoutingFixture f;
  const auto before = f.window->routingDevices;
  auto track = f.Track(2);
  f.window->ConnectNewTrack(track);
  const size_t links = f.Links().size();
  ASSERT_GT(links, 0u);

  f.window->asioDriver.instance = nullptr;
  f.window->audioDevice.inputChannels = 0;
  f.window->audioDevice.outputChannels = 0;
  f.window->BuildRoutingDevices();
  EXPECT_EQ(f.window->routingDevices, before);
  EXPECT_EQ(f.Links().size(), links) << "the device links are kept";
}

TEST(RoutingDevices, ARebuildKeepsTheIdentifiersAndPrunesLinksOfGoneDevices) {
  RoutingFixture f;
  auto bus = MakeAux(2);
  f.scene->aux = {bus};
  f.window->BuildRoutingDevices();
  const auto first = f.window->routingDevices;
  auto track = f.Track(2);
  f.scene->ModifyLinksNoResult([&](std::vector<LINK>& links) {
    LINK send = MakeLink();
    send.from.track = track;
    send.to.device = f.Device(bus->g);
    send.to.port = f.Device(bus->g)->ports[0];
    links.push_back(send);
  });
  f.window->ConnectNewTrack(track);
  const size_t links = f.Links().size();

  f.window->BuildRoutingDevices();
  ASSERT_EQ(f.window->routingDevices.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_NE(f.window->routingDevices[i], first[i]) << "new records";
    EXPECT_TRUE(IsEqualGUID(f.window->routingDevices[i]->g, first[i]->g));
  }
  EXPECT_EQ(f.Links().size(), links);

  f.scene->aux.clear();
  f.window->BuildRoutingDevices();
  EXPECT_EQ(f.Links().size(), links - 1) << "the send to the removed bus is pruned";
}

// The default links of a track: the device outputs it plays to and the device inputs it records
// from, ordered by track channel (the link order within a sorted list is not fixed).
struct DefaultLinks {
  std::vector<uint64_t> outputs;
  std::vector<uint64_t> inputs;
};

DefaultLinks DefaultLinksOf(const std::vector<LINK>& links, const std::shared_ptr<TRACK>& track, long inputs) {
  std::vector<std::pair<uint64_t, uint64_t>> outputs;
  std::vector<std::pair<uint64_t, uint64_t>> ins;
  for (const LINK& link : links) {
    if (link.from.track == track && link.to.device && link.to.device->kind == kLinkDeviceAudio) {
      EXPECT_EQ(link.from.prepost, 1);
      EXPECT_EQ(link.to.port->output, 1);
      EXPECT_EQ(link.to.port->overallIndex, link.to.port->index + static_cast<uint64_t>(inputs));
      EXPECT_TRUE(IsEqualGUID(link.to.port->g,
                              Group(kDriverClassId, static_cast<uint16_t>(link.to.port->overallIndex + 1))));
      outputs.emplace_back(link.from.ci, link.to.port->index);
    }
    if (link.to.track == track && link.from.device && link.from.device->kind == kLinkDeviceAudio) {
      EXPECT_EQ(link.from.port->output, 0);
      EXPECT_TRUE(IsEqualGUID(link.from.port->g, Group(kDriverClassId, static_cast<uint16_t>(link.from.port->index + 1))));
      ins.emplace_back(link.to.ci, link.from.port->index);
    }
  }
  std::sort(outputs.begin(), outputs.end());
  std::sort(ins.begin(), ins.end());
  DefaultLinks found;
  for (const auto& pair : outputs) found.outputs.push_back(pair.second);
  for (const auto& pair : ins) found.inputs.push_back(pair.second);
  return found;
}

TEST(RoutingDevices, ANewTrackGetsItsDefaultLinksOnce) {
  struct Case {
    const char* label;
    long inputs;
    long outputs;
    int32_t channels;
    size_t position;  // tracks before it in the scene
    std::vector<uint64_t> outputs_;
    std::vector<uint64_t> inputs_;
  } cases[] = {
      {"second stereo track, 8 inputs", 8, 2, 2, 1, {0, 1}, {2, 3}},
      {"fifth stereo track wraps to input 0", 8, 2, 2, 4, {0, 1}, {0, 1}},
      {"third stereo track, 4 inputs", 4, 2, 2, 2, {0, 1}, {0, 1}},
      {"stereo track starting at the last input wraps", 3, 2, 2, 1, {0, 1}, {2, 0}},
      {"stereo track on one output", 2, 1, 2, 0, {0, 0}, {0, 1}},
      {"mono track reaches outputs 0 and 1", 8, 2, 1, 3, {0, 1}, {3}},
      {"mono track on one output keeps one output link", 2, 1, 1, 0, {0}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RoutingFixture f(c.inputs, c.outputs);
    for (size_t i = 0; i < c.position; ++i) f.Track(2);
    auto track = f.Track(c.channels);
    f.window->ConnectNewTrack(track);
    f.window->ConnectNewTrack(track);
    const DefaultLinks found = DefaultLinksOf(f.Links(), track, c.inputs);
    EXPECT_EQ(found.outputs, c.outputs_);
    EXPECT_EQ(found.inputs, c.inputs_);
    EXPECT_EQ(f.Links().size(), c.outputs_.size() + c.inputs_.size()) << "connecting twice leaves one set";
  }
}

TEST(RoutingDevices, DefaultTrackLinksReplaceOnlyTheTracksDeviceLinks) {
  RoutingFixture f(2, 2);
  auto track = f.Track(2);
  auto other = f.Track(2);
  auto bus = MakeAux(2);
  f.scene->aux = {bus};
  f.window->BuildRoutingDevices();
  const auto busDevice = f.Device(bus->g);
  f.window->ConnectNewTrack(other);
  std::vector<LINK> links = f.Links();
  LINK send = MakeLink();
  send.from.track = track;
  send.to.device = busDevice;
  send.to.port = busDevice->ports[0];
  links.push_back(send);
  const size_t before = links.size();

  f.window->CreateDefaultTrackLinks(track, links);
  EXPECT_EQ(links.size(), before + 4);
  f.window->CreateDefaultTrackLinks(track, links);
  EXPECT_EQ(links.size(), before + 4) << "the track's own device links are replaced";
  EXPECT_EQ(DefaultLinksOf(links, other, 2).outputs.size(), 2u) << "another track's links stay";
  EXPECT_EQ(std::count_if(links.begin(), links.end(), [&](const LINK& l) { return l.to.device == busDevice; }), 1)
      << "the track's send to a bus stays";

  std::vector<LINK> untouched = links;
  f.window->CreateDefaultTrackLinks(nullptr, untouched);
  EXPECT_EQ(untouched.size(), links.size());
}

TEST(RoutingDevices, DefaultAuxLinksSendEachBusChannelToADeviceOutput) {
  struct Case {
    const char* label;
    long outputs;
    uint32_t channels;
    std::vector<uint64_t> expected;
  } cases[] = {{"stereo bus, two outputs", 2, 2, {0, 1}},
               {"stereo bus, one output", 1, 2, {0, 0}},
               {"four-channel bus, two outputs", 2, 4, {0, 1, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RoutingFixture f(2, c.outputs);
    auto bus = MakeAux(static_cast<int32_t>(c.channels));
    f.scene->aux = {bus};
    f.window->BuildRoutingDevices();
    auto track = f.Track(2);
    f.scene->ModifyLinksNoResult([&](std::vector<LINK>& links) {
      f.window->CreateDefaultAuxLinks(bus, f.scene, links);
      f.window->CreateDefaultTrackLinks(track, links);
      f.window->CreateDefaultAuxLinks(nullptr, f.scene, links);
      f.window->CreateDefaultAuxLinks(bus, nullptr, links);
    });
    f.scene->PruneLinks();
    const std::vector<LINK> links = f.Links();
    std::vector<std::pair<uint64_t, uint64_t>> sent;  // (bus channel, device output)
    for (size_t i = 0; i < links.size(); ++i) {
      const LINK& link = links[i];
      if (!IsBusToDeviceLink(link)) {
        EXPECT_LT(i, 4u) << "the bus links come after the track's";
        continue;
      }
      EXPECT_TRUE(IsEqualGUID(link.from.device->g, bus->g));
      EXPECT_TRUE(IsEqualGUID(link.from.port->g, Group(bus->g, static_cast<uint16_t>(2 * link.from.ci + 1))));
      EXPECT_EQ(link.to.port->overallIndex, link.to.port->index + 2);
      sent.emplace_back(link.from.ci, link.to.port->index);
    }
    std::sort(sent.begin(), sent.end());
    std::vector<uint64_t> outputs;
    for (uint64_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].first, i);
      outputs.push_back(sent[i].second);
    }
    EXPECT_EQ(outputs, c.expected);
  }
}

TEST(RoutingDevices, CreateSceneMakesAnOwnedSceneAndClearsThePluginCaches) {
  RoutingFixture f;
  PLUGINENTRY entry;
  entry.name = L"cached";
  f.scene->plugins = {entry};
  std::shared_ptr<AE> made;
  f.window->CreateScene(made);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->owner, f.window.get());
  EXPECT_EQ(f.window->scenes.size(), 1u) << "the caller adds it";
  EXPECT_TRUE(f.scene->plugins.empty());
  EXPECT_EQ(f.scene->sceneRoutingDevices, f.window->routingDevices);
}

// ---- Takes ------------------------------------------------------------------------------------

struct TakeFixture {
  ModelStateGuard guard;
  std::shared_ptr<AE> scene = std::make_shared<AE>();
  std::shared_ptr<TRACK> track = AddTrackTo(scene);
  std::shared_ptr<PART> before = AddPartAt(track, 0);
  std::shared_ptr<PART> standing = AddPartAt(track, 5000);
  std::shared_ptr<PART> after = AddPartAt(track, 90000);
  std::shared_ptr<PART> takeA = std::make_shared<PART>();
  std::shared_ptr<PART> takeB = std::make_shared<PART>();
  // Objects a case needs alive until the end.
  std::vector<std::shared_ptr<void>> keep;

  TakeFixture() {
    RegisterWindowWith(scene);
    standing->name = L"S";
    takeA->name = L"A";
    takeB->name = L"B";
    takeA->pos = 777;
    // Group in take order: A (0), S (1), B (2).
    standing->takes = {takeA, takeB};
    standing->take = 1;
  }

  // The take group of the part on the middle slot, in take order, and that part's name.
  std::wstring Group() const {
    const auto& part = track->parts[1];
    std::vector<std::shared_ptr<PART>> group = part->takes;
    group.insert(group.begin() + static_cast<std::ptrdiff_t>(part->take), part);
    std::wstring out = part->name + L":";
    for (const auto& p : group) out += p->name;
    return out;
  }
};

TEST(SwitchTake, PutsTheChosenTakeInThePartsPlace) {
  struct Case {
    const char* label;
    uint64_t take;
    std::wstring group;
  };
  const Case cases[] = {
      {"first take", 0, L"A:ASB"},
      {"last take", 2, L"B:ASB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TakeFixture f;
    std::shared_ptr<PART> out;
    ASSERT_TRUE(f.scene->SwitchTake(out, f.standing, c.take, true));
    ASSERT_EQ(f.track->parts.size(), 3u);
    EXPECT_EQ(f.track->parts[0], f.before);
    EXPECT_EQ(f.track->parts[1], out);
    EXPECT_EQ(f.track->parts[2], f.after);
    EXPECT_EQ(f.Group(), c.group);
    EXPECT_EQ(out->take, c.take);
    EXPECT_EQ(out->pos, 5000u);
    EXPECT_EQ(out->GetTrack(false), f.track);
    EXPECT_EQ(out->GetProject(), f.scene);
    EXPECT_EQ(out->cachedLength, kUnsetLength);
    EXPECT_TRUE(f.standing->takes.empty()) << "no part holds itself";
    EXPECT_TRUE(f.scene->undo.empty()) << "noUndo";

    std::shared_ptr<PART> back;
    ASSERT_TRUE(f.scene->SwitchTake(back, out, 1, true));
    EXPECT_EQ(back, f.standing);
    EXPECT_EQ(f.Group(), L"S:ASB");
  }
}

TEST(SwitchTake, RefusedOrUnchangedSwitchesKeepThePart) {
  struct Case {
    const char* label;
    std::function<std::shared_ptr<PART>(TakeFixture&)> part;
    uint64_t take;
    bool result;
  };
  const std::vector<Case> cases = {
      {"own take", [](TakeFixture& f) { return f.standing; }, 1, true},
      {"take beyond the group", [](TakeFixture& f) { return f.standing; }, 3, false},
      {"null part", [](TakeFixture&) { return std::shared_ptr<PART>(); }, 0, false},
      {"part on no track", [](TakeFixture& f) { return f.takeA; }, 0, false},
      {"part of another scene's track", [](TakeFixture& f) {
         auto other = std::make_shared<AE>();
         auto track = AddTrackTo(other);
         f.keep.push_back(other);
         f.keep.push_back(track);
         auto part = AddPartAt(track, 1);
         part->takes = {f.takeB};
         return part;
       }, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TakeFixture f;
    const auto part = c.part(f);
    std::shared_ptr<PART> out = f.after;
    EXPECT_EQ(f.scene->SwitchTake(out, part, c.take, false), c.result);
    EXPECT_EQ(out, part);
    EXPECT_EQ(f.Group(), L"S:ASB");
    EXPECT_TRUE(f.scene->undo.empty());
  }
}

TEST(SwitchTake, RecordsAnActionThatNamesTheNewPartAndTheOldTake) {
  TakeFixture f;
  std::shared_ptr<PART> out;
  ASSERT_TRUE(f.scene->SwitchTake(out, f.standing, 2, false));
  ASSERT_EQ(f.scene->undo.size(), 1u);
  ASSERT_EQ(f.scene->undo.front().actions.size(), 1u);
  const auto action = std::dynamic_pointer_cast<SWITCHTAKEACTION>(f.scene->undo.front().actions[0]);
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->part, out);
  EXPECT_EQ(action->take, 1u);
}

// ---- Snapshot records -------------------------------------------------------------------------

TEST(RecordChange, MakesTheKindPushesUnlessAskedAndUndoesTheChange) {
  struct Case {
    const char* label;
    int32_t kind;
    std::wstring description;
    bool onlyReturn;
    const wchar_t* name;
  };
  const Case cases[] = {
      {"part", GENERICITEMCHANGE::kPartState, L"Part State", false, nullptr},
      {"track", GENERICITEMCHANGE::kTrackState, L"Track State", false, nullptr},
      {"effect", GENERICITEMCHANGE::kEffectState, L"Effect State", false, nullptr},
      {"part, only returned, named", GENERICITEMCHANGE::kPartState, L"Automation", true,
       L"Automation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ModelStateGuard guard;
    auto scene = std::make_shared<AE>();
    RegisterWindowWith(scene);
    auto track = AddTrackTo(scene);
    auto part = AddPartAt(track, 100);
    auto effect = std::make_shared<EFFX>();
    track->AddEffect(track, effect);
    part->name = L"old";
    track->name = L"old";
    effect->opacity = 0.25f;

    std::shared_ptr<GENERICITEMCHANGE> action;
    bool made = false;
    if (c.kind == GENERICITEMCHANGE::kPartState) {
      made = scene->RecordPartChange(&action, part, c.onlyReturn, c.name);
      part->name = L"new";
    } else if (c.kind == GENERICITEMCHANGE::kTrackState) {
      made = scene->RecordTrackChange(&action, track, c.onlyReturn, c.name);
      track->name = L"new";
    } else {
      made = scene->RecordEffectChange(&action, effect, c.onlyReturn, c.name);
      effect->opacity = 0.75f;
    }
    ASSERT_TRUE(made);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->kind, c.kind);
    EXPECT_EQ(action->description, c.description);
    EXPECT_EQ(scene->undo.size(), c.onlyReturn ? 0u : 1u);
    action->Undo();
    EXPECT_EQ(part->name, L"old");
    EXPECT_EQ(track->name, L"old");
    EXPECT_FLOAT_EQ(effect->opacity, 0.25f);
  }
}

TEST(RecordChange, ANullItemMakesNothing) {
  ModelStateGuard guard;
  auto scene = std::make_shared<AE>();
  auto action = std::make_shared<GENERICITEMCHANGE>(nullptr);
  EXPECT_FALSE(scene->RecordPartChange(&action, nullptr));
  EXPECT_EQ(action, nullptr);
  EXPECT_FALSE(scene->RecordTrackChange(nullptr, nullptr));
  EXPECT_FALSE(scene->RecordEffectChange(nullptr, nullptr));
  EXPECT_TRUE(scene->undo.empty());
}

// ---- Colour set -------------------------------------------------------------------------------

// A solid-colour brush that records the colour it was given. COM interfaces have no virtual
// destructor; the brushes live on the stack of the tests.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class FakeBrush : public ID2D1SolidColorBrush {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == __uuidof(IUnknown) || iid == __uuidof(ID2D1Resource) ||
        iid == __uuidof(ID2D1Brush) || iid == __uuidof(ID2D1SolidColorBrush)) {
      *out = static_cast<ID2D1SolidColorBrush*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  void STDMETHODCALLTYPE GetFactory(ID2D1Factory** factory) const override { *factory = nullptr; }
  void STDMETHODCALLTYPE SetOpacity(FLOAT) override {}
  void STDMETHODCALLTYPE SetTransform(const D2D1_MATRIX_3X2_F*) override {}
  FLOAT STDMETHODCALLTYPE GetOpacity() const override { return 1.0f; }
  void STDMETHODCALLTYPE GetTransform(D2D1_MATRIX_3X2_F*) const override {}
  void STDMETHODCALLTYPE SetColor(const D2D1_COLOR_F* value) override { color = *value; }
#ifdef WIDL_EXPLICIT_AGGREGATE_RETURNS
  D2D1_COLOR_F* STDMETHODCALLTYPE GetColor(D2D1_COLOR_F* out) const override {
    *out = color;
    return out;
  }
#else
  D2D1_COLOR_F STDMETHODCALLTYPE GetColor() const override { return color; }
#endif

  ULONG refs = 1;
  D2D1_COLOR_F color{-1, -1, -1, -1};
};
#pragma GCC diagnostic pop

struct ColorSetFixture {
  ModelStateGuard guard;
  std::array<D2D1_COLOR_F, 13> saved = ColorSet();
  std::shared_ptr<AE> scene = std::make_shared<AE>();
  FakeBrush brush0;
  FakeBrush brush12;
  std::array<IUnknown*, 32> savedResources = scene->resources;

  ColorSetFixture() {
    auto options = std::make_shared<XML3::XML>();
    options->GetRootElement()->SetElementName("settings");
    SetOptionsDocument(options);
    scene->resources[0] = &brush0;
    scene->resources[12] = &brush12;
  }
  ~ColorSetFixture() {
    ColorSet() = saved;
    scene->resources = savedResources;
  }
};

bool SameColor(const D2D1_COLOR_F& a, const D2D1_COLOR_F& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

TEST(ColorSet, ApplySetsTheExistingBrushesAndSavesTheTwelveColours) {
  ColorSetFixture f;
  ColorSet()[0] = {0.5f, 0.25f, 0.125f, 1.0f};
  f.scene->ApplyColorSet();
  EXPECT_TRUE(SameColor(f.brush0.color, ColorSet()[0]));
  EXPECT_TRUE(SameColor(f.brush12.color, ColorSet()[12]));
  EXPECT_EQ(f.brush0.refs, 1u) << "every reference taken is given back";

  const auto saved = GetOptionsDocument()->GetRootElement()->FindElement("ColorSet");
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->GetChildrenNum(), 12u);
  D2D1_COLOR_F light{};
  XML3::ReadColorFromXml(light, *saved->FindElement("lightcolor"), D2D1_COLOR_F{});
  EXPECT_FLOAT_EQ(light.g, 0.25f);

  SetOptionsDocument(nullptr);
  f.scene->ApplyColorSet();  // no options document: the brushes only
}

// A view that records what it was told, with the brush colour at that moment.
class RecordingView : public AEVIEW {
 public:
  explicit RecordingView(const FakeBrush& brush) : brush_(brush) {}
  void OnSceneChanged(AE*, uint64_t hint, uint64_t) override {
    hints.push_back(hint);
    colorAtNotice = brush_.color;
  }
  std::vector<uint64_t> hints;
  D2D1_COLOR_F colorAtNotice{};

 private:
  const FakeBrush& brush_;
};

TEST(ColorSet, EditorChangeStoresAppliesAndNotifiesInThatOrder) {
  struct Case {
    const char* label;
    int32_t editorIndex;
    bool stored;
  };
  const Case cases[] = {
      {"background preview (editor index 0 feeds slot 3)", 0, true},
      {"index above 11", 12, false},
      {"negative index", -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ColorSetFixture f;
    f.scene->resources[2] = &f.brush0;
    f.scene->resources[0] = nullptr;
    auto view = std::make_shared<RecordingView>(f.brush0);
    f.scene->views.push_back(view);
    f.scene->resources[8] = &f.brush12;  // the views are told only while this resource exists
    const D2D1_COLOR_F picked{0.1f, 0.2f, 0.3f, 0.4f};
    const auto before = ColorSet();
    OnColorSetEditorChange(*f.scene, c.editorIndex, std::any(picked), nullptr);
    EXPECT_EQ(SameColor(ColorSet()[2], picked), c.stored);
    for (size_t slot = 0; slot < 13; ++slot) {
      if (!(c.stored && slot == 2)) {
        EXPECT_TRUE(SameColor(ColorSet()[slot], before[slot])) << slot;
      }
    }
    ASSERT_EQ(view->hints, std::vector<uint64_t>{0});
    EXPECT_TRUE(SameColor(view->colorAtNotice, ColorSet()[2])) << "applied before the notice";
    f.scene->views.clear();
  }
}

TEST(ColorSet, AValueThatIsNotAColourIsABadCastAndChangesNothing) {
  ColorSetFixture f;
  const auto before = ColorSet();
  EXPECT_THROW(OnColorSetEditorChange(*f.scene, 0, std::any(42), nullptr), std::bad_any_cast);
  EXPECT_TRUE(SameColor(ColorSet()[2], before[2]));
  EXPECT_EQ(GetOptionsDocument()->GetRootElement()->FindElement("ColorSet"), nullptr);
}

// ---- Track effect chain -----------------------------------------------------------------------

TEST(TrackEffects, AddSetsTheOwnerAndRemoveTakesTheFirstOccurrenceOut) {
  auto track = std::make_shared<TRACK>();
  auto a = std::make_shared<EFFX>();
  auto b = std::make_shared<EFFX>();
  track->AddEffect(track, a);
  track->AddEffect(track, b);
  track->AddEffect(track, a);
  track->AddEffect(track, nullptr);
  EXPECT_EQ(track->effects, (std::vector<std::shared_ptr<EFFX>>{a, b, a}));
  EXPECT_EQ(a->ownerTrack.lock(), track);

  track->mixerStrip.mixerState = 7;
  EXPECT_TRUE(track->RemoveEffect(a));
  EXPECT_EQ(track->effects, (std::vector<std::shared_ptr<EFFX>>{b, a}));
  EXPECT_FALSE(track->mixerStrip.mixerState.has_value()) << "the console rebuilds the strip";

  track->mixerStrip.mixerState = 7;
  EXPECT_FALSE(track->RemoveEffect(std::make_shared<EFFX>()));
  EXPECT_FALSE(track->RemoveEffect(nullptr));
  EXPECT_EQ(track->effects.size(), 2u);
  EXPECT_TRUE(track->mixerStrip.mixerState.has_value());
}

// ---- Panners in the track's saved form -----------------------------------------------------------

TEST(TrackPanners, WrittenReadBackAndDroppedWhenTheFormHasNone) {
  struct Case {
    const char* label;
    bool in;
    bool out;
  };
  const Case cases[] = {
      {"both panners", true, true},
      {"output panner only", false, true},
      {"none", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto track = std::make_shared<TRACK>();
    if (c.in) {
      track->inPan = std::make_shared<PAN>();
      track->inPan->law = 1.5f;
    }
    if (c.out) {
      track->outPan = std::make_shared<PAN>();
      track->outPan->points = {{0.3f, 0.7f}};
    }
    XML3::XML document;
    TrackSaveXml(*track, *document.GetRootElement());

    auto loaded = std::make_shared<TRACK>();
    loaded->inPan = std::make_shared<PAN>();
    const auto kept = loaded->inPan;
    TrackLoadXml(*loaded, loaded, nullptr, std::wstring(), *document.GetRootElement());
    EXPECT_EQ(loaded->inPan != nullptr, c.in);
    EXPECT_EQ(loaded->outPan != nullptr, c.out);
    if (c.in) {
      EXPECT_EQ(loaded->inPan, kept) << "loaded in place";
      EXPECT_FLOAT_EQ(loaded->inPan->law, 1.5f);
    }
    if (c.out) {
      ASSERT_EQ(loaded->outPan->points.size(), 1u);
      EXPECT_FLOAT_EQ(loaded->outPan->points[0].y, 0.7f);
    }
  }
}

}  // namespace
