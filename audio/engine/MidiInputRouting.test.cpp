#include "engine/MidiInputRouting.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <utility>

#include "devices/MidiInput.h"
#include "mixer/LINKDEVICE.h"
#include "model/AE.h"
#include "model/LINK.h"
#include "model/SceneTestSupport.h"
#include "model/TRACK.h"
#include "shell/W.h"

namespace {

constexpr uint64_t kPosition = 48000;
constexpr float kUntouched = 0.25f;

struct MidiProject {
  ModelStateGuard guard;
  std::shared_ptr<AE> scene = std::make_shared<AE>();
  std::shared_ptr<W> window = RegisterWindowWith(scene);
  GUID input = MidiInputGuid(L"Keys", 0);

  MidiProject() { window->playPosition = kPosition; }

  // A track with `records` input-channel records, each with the controller value kUntouched.
  std::shared_ptr<TRACK> Track(bool armed, bool capture, size_t records) {
    auto track = AddTrackTo(scene);
    track->armed = armed ? 1 : 0;
    track->midiCapture = capture ? 1 : 0;
    track->inputChannels.resize(records);
    for (auto& channel : track->inputChannels) channel.controllerValue = kUntouched;
    return track;
  }
  // A link from the MIDI input device `device` (kind 4) to channel `ci` of `track`.
  void Link(const GUID& device, const std::shared_ptr<TRACK>& track, uint64_t ci) {
    LINK link = MakeLink();
    link.from.device = MakeLinkDevice();
    link.from.device->g = device;
    link.from.device->kind = kLinkDeviceMidiIn;
    link.from.port = MakeLinkPort();
    link.from.port->g = W::WithThirdGroup(device, 1);
    link.from.port->signal = 1;
    link.to.track = track;
    link.to.ci = ci;
    scene->ModifyLinks([&](std::vector<LINK>& links) { links.push_back(link); });
  }
  bool Route(uint32_t message) {
    bool recorded = false;
    scene->ReadLinks(RouteMidiInToArmedTracks{input, static_cast<uint8_t>(message & 0xFF),
                                              static_cast<uint8_t>((message >> 16) & 0xFF), &recorded, window.get(),
                                              message});
    return recorded;
  }
};

TEST(RouteMidiInToArmedTracks, OnlyArmedTracksLinkedFromTheInputReceiveTheMessage) {
  struct Case {
    const char* label;
    bool armed;
    bool capture;
    size_t records;
    uint64_t ci;
    bool fromInput;
    uint32_t message;
    float value;  // the controller value of channel ci afterwards (when it has a record)
    bool stored;
    bool recorded;
  };
  const float velocity64 = 64.0f / 127.0f;
  const Case cases[] = {
      {"note-on, armed track", true, false, 2, 1, true, 0x91 | (60 << 8) | (64 << 16), velocity64, true, false},
      {"note-off sets the value too", true, false, 1, 0, true, 0x80 | (60 << 8) | (64 << 16), velocity64, true, false},
      {"note-on with velocity 0", true, false, 1, 0, true, 0x90 | (60 << 8), 0.0f, true, false},
      {"controller change: stored, value kept", true, false, 1, 0, true, 0xB0 | (7 << 8) | (100 << 16), kUntouched,
       true, false},
      {"capturing track: recorded", true, true, 1, 0, true, 0x90 | (60 << 8) | (127 << 16), 1.0f, true, true},
      {"unarmed track: nothing", false, true, 1, 0, true, 0x90 | (60 << 8) | (64 << 16), kUntouched, false, false},
      {"channel without a record: nothing", true, true, 1, 1, true, 0x90 | (60 << 8) | (64 << 16), kUntouched, false,
       false},
      {"link from another device: nothing", true, true, 1, 0, false, 0x90 | (60 << 8) | (64 << 16), kUntouched, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MidiProject project;
    auto track = project.Track(c.armed, c.capture, c.records);
    project.Link(c.fromInput ? project.input : MidiInputGuid(L"Pads", 0), track, c.ci);
    EXPECT_EQ(project.Route(c.message), c.recorded);
    if (c.ci < c.records) {
      const TrackInputChannel& channel = track->inputChannels[c.ci];
      EXPECT_FLOAT_EQ(channel.controllerValue, c.value);
      using Stored = std::multimap<uint64_t, uint32_t>;
      const Stored expected = c.stored ? Stored{{kPosition, c.message}} : Stored{};
      EXPECT_EQ(channel.timedInput, expected);
    }
    for (size_t other = 0; other < c.records; ++other) {
      if (other == c.ci) continue;
      EXPECT_FLOAT_EQ(track->inputChannels[other].controllerValue, kUntouched) << other;
      EXPECT_TRUE(track->inputChannels[other].timedInput.empty()) << other;
    }
  }
}

TEST(RouteMidiInToArmedTracks, EveryLinkedTrackKeepsEveryNoteOfAPosition) {
  MidiProject project;
  auto first = project.Track(true, false, 1);
  auto second = project.Track(true, false, 2);
  auto unarmed = project.Track(false, false, 1);
  project.Link(project.input, first, 0);
  project.Link(project.input, second, 1);
  project.Link(project.input, unarmed, 0);
  const uint32_t chord[] = {0x90 | (60 << 8) | (90 << 16), 0x90 | (64 << 8) | (80 << 16)};
  for (uint32_t message : chord) EXPECT_FALSE(project.Route(message));
  project.window->playPosition = kPosition + 512;
  const uint32_t release = 0x80 | (60 << 8);
  project.Route(release);

  const std::vector<std::pair<const uint64_t, uint32_t>> expected = {
      {kPosition, chord[0]}, {kPosition, chord[1]}, {kPosition + 512, release}};
  for (const auto& channel : {&first->inputChannels[0], &second->inputChannels[1]}) {
    EXPECT_EQ(std::vector(channel->timedInput.begin(), channel->timedInput.end()), expected);
    EXPECT_FLOAT_EQ(channel->controllerValue, 0.0f);
  }
  EXPECT_TRUE(second->inputChannels[0].timedInput.empty());
  EXPECT_TRUE(unarmed->inputChannels[0].timedInput.empty());
}

TEST(OpenMidiInputs, UnknownDevicesOpenNothingButTheRoutingDevicesAreRebuilt) {
  MidiProject project;
  project.window->audioDevice.inputChannels = 2;
  project.window->audioDevice.outputChannels = 2;
  W::MIDIPORTRECORD held;
  held.name = L"Keys";
  held.g = project.input;
  project.window->midiInputRecords = {held};
  ASSERT_TRUE(project.window->routingDevices.empty());

  const UINT missing = midiInGetNumDevs() + 100;
  EXPECT_EQ(OpenMidiInputs(*project.window, {missing, missing + 1}), 0u);

  EXPECT_TRUE(project.window->midiInputs.empty());
  ASSERT_EQ(project.window->midiInputRecords.size(), 1u);
  bool inputDevice = false;
  for (const auto& device : project.window->routingDevices) {
    inputDevice = inputDevice || (device->kind == kLinkDeviceMidiIn && IsEqualGUID(device->g, project.input));
  }
  EXPECT_TRUE(inputDevice);
  EXPECT_EQ(project.scene->sceneRoutingDevices.size(), project.window->routingDevices.size());
}

}  // namespace
