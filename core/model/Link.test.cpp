// Routing links as the scene and the file reader use them: the read clamps of the levels, new
// links, the link order, and removing links whose ends went away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "model/LINK.h"
#include "model/SceneTestSupport.h"

namespace {

std::shared_ptr<LINKDEVICE> Device(int32_t kind) {
  auto device = MakeLinkDevice();
  device->kind = kind;
  return device;
}

// A link tagged by its sml value, so that tests can follow it through a sort.
LINK Tagged(int32_t tag, std::shared_ptr<LINKDEVICE> from, std::shared_ptr<LINKDEVICE> to) {
  LINK link;
  link.sml = tag;
  link.from.device = std::move(from);
  link.to.device = std::move(to);
  return link;
}

bool IsZeroGuid(const GUID& g) {
  static const GUID zero{};
  return std::memcmp(&g, &zero, sizeof g) == 0;
}

}  // namespace

TEST(Link, ReadClampsOfTheLevels) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* label;
    float read;
    float wet;  // expected when read as wet
    float mul;  // expected when read as mul
  };
  const Case cases[] = {
      {"zero", 0.0f, 1.0f, 1.0f},
      {"ten", 10.0f, 1.0f, 1.0f},
      {"inside both", 0.5f, 0.5f, 0.5f},
      {"inside wet only", 2.5f, 2.5f, 1.0f},
      {"mul 1.5", 1.5f, 1.5f, 1.0f},
      {"lower bound excluded", 0.001f, 1.0f, 1.0f},
      {"just above lower bound", 0.0011f, 0.0011f, 0.0011f},
      {"wet upper bound included", 9.9f, 9.9f, 1.0f},
      {"mul upper bound included", 1.0f, 1.0f, 1.0f},
      {"negative", -2.0f, 1.0f, 1.0f},
      {"NaN", nan, 1.0f, 1.0f},
      {"infinity", std::numeric_limits<float>::infinity(), 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ClampLinkWet(c.read), c.wet);
    EXPECT_EQ(ClampLinkMul(c.read), c.mul);
    LINK link;
    link.wet = c.read;
    link.mul = c.read;
    link.ClampLevels();
    EXPECT_EQ(link.wet, c.wet);
    EXPECT_EQ(link.mul, c.mul);
  }
}

TEST(Link, NewLinkHasFreshGuidAndUnitLevels) {
  const LINK a = MakeLink();
  const LINK b = MakeLink();
  EXPECT_FALSE(IsZeroGuid(a.g));
  EXPECT_NE(std::memcmp(&a.g, &b.g, sizeof(GUID)), 0);
  EXPECT_EQ(a.wet, 1.0f);
  EXPECT_EQ(a.mul, 1.0f);
  EXPECT_EQ(a.sml, 0);
  EXPECT_EQ(a.unsaved, 0);
  EXPECT_EQ(a.selected, 0);
  for (float edge : a.badge) EXPECT_EQ(edge, 0.0f);
  for (const LINKENDPOINT* end : {&a.from, &a.to}) {
    EXPECT_FALSE(end->device);
    EXPECT_FALSE(end->port);
    EXPECT_FALSE(end->track);
    EXPECT_EQ(end->ci, 0u);
    EXPECT_EQ(end->prepost, 0);
  }
}

TEST(Link, BusToDeviceLinksAreThoseFromAnAuxBusToTheAudioDevice) {
  const auto aux = Device(kLinkDeviceAux);
  const auto audio = Device(kLinkDeviceAudio);
  const auto midi = Device(3);
  const auto stream = Device(10);
  struct Case {
    const char* label;
    std::shared_ptr<LINKDEVICE> from;
    std::shared_ptr<LINKDEVICE> to;
    bool busToDevice;
  };
  const Case cases[] = {
      {"aux to audio device", aux, audio, true},
      {"audio device to aux", audio, aux, false},
      {"aux to aux", aux, aux, false},
      {"aux to stream", aux, stream, false},
      {"aux to MIDI", aux, midi, false},
      {"aux to a track end", aux, nullptr, false},
      {"track end to audio device", nullptr, audio, false},
      {"no devices", nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(IsBusToDeviceLink(Tagged(0, c.from, c.to)), c.busToDevice);
  }
}

TEST(Link, SortPutsEveryBusToDeviceLinkLast) {
  const auto aux = Device(kLinkDeviceAux);
  const auto audio = Device(kLinkDeviceAudio);
  // Each case: a list described as a string, 'B' a bus-to-device link, 'n' any other link.
  const char* cases[] = {
      "Bn",           // a normal link appended after a bus-to-device link
      "nB",           // already in order
      "BnBnn",        // mixed
      "BBBB",         // one group only
      "nnnn",
      "",
      "nBnBnBnBnBnBnBnBnBnBnBnBnBnBnBnBnB",  // long enough for the library's larger sort path
  };
  for (const char* description : cases) {
    SCOPED_TRACE(description);
    std::vector<LINK> links;
    std::vector<int32_t> busTags;
    std::vector<int32_t> otherTags;
    for (int32_t i = 0; description[i] != 0; ++i) {
      const bool bus = description[i] == 'B';
      links.push_back(bus ? Tagged(i, aux, audio) : Tagged(i, audio, aux));
      (bus ? busTags : otherTags).push_back(i);
    }
    SortLinks(links);
    ASSERT_EQ(links.size(), busTags.size() + otherTags.size());
    std::vector<int32_t> seenOther;
    std::vector<int32_t> seenBus;
    for (size_t i = 0; i < links.size(); ++i) {
      const bool bus = IsBusToDeviceLink(links[i]);
      EXPECT_EQ(bus, i >= otherTags.size()) << "position " << i;
      (bus ? seenBus : seenOther).push_back(links[i].sml);
    }
    std::sort(seenOther.begin(), seenOther.end());
    std::sort(seenBus.begin(), seenBus.end());
    EXPECT_EQ(seenOther, otherTags);
    EXPECT_EQ(seenBus, busTags);
  }
}

TEST(Link, RemovingATracksLinksKeepsTheOthersInOrder) {
  ModelStateGuard guard;
  const auto scene = std::make_shared<AE>();
  const auto t1 = AddTrackTo(scene);
  const auto t2 = AddTrackTo(scene);
  std::vector<LINK> links(5);
  for (int32_t i = 0; i < 5; ++i) links[i].sml = i;
  links[0].from.track = t1;
  links[1].to.track = t2;
  links[2].to.track = t1;
  links[3].from.track = t2;
  links[3].to.track = t1;

  EXPECT_EQ(RemoveLinksOfTrack(links, nullptr), 0u);
  EXPECT_EQ(RemoveLinksOfTrack(links, t1.get()), 3u);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].sml, 1);
  EXPECT_EQ(links[1].sml, 4);
  EXPECT_EQ(RemoveLinksOfTrack(links, t1.get()), 0u);
}

TEST(Link, PruningRemovesLinksWhoseTrackOrPortIsGone) {
  ModelStateGuard guard;
  const auto scene = std::make_shared<AE>();
  const auto kept = AddTrackTo(scene);
  const auto gone = AddTrackTo(scene);
  scene->tracks.pop_back();
  std::vector<const TRACK*> sceneTracks;
  for (const auto& track : scene->tracks) sceneTracks.push_back(track.get());

  auto device = Device(kLinkDeviceAudio);
  auto listedPort = MakeLinkPort();
  listedPort->g.Data1 = 7;
  device->ports.push_back(listedPort);
  device->ports.push_back(nullptr);
  // A link's own port record with the same identifier counts as the listed port.
  auto samePortOwnRecord = MakeLinkPort();
  samePortOwnRecord->g.Data1 = 7;
  auto unknownPort = MakeLinkPort();
  unknownPort->g.Data1 = 8;

  struct Case {
    const char* label;
    std::shared_ptr<TRACK> fromTrack;
    std::shared_ptr<LINKPORT> toPort;
    bool kept;
  };
  const Case cases[] = {
      {"listed track to listed port", kept, listedPort, true},
      {"listed track to own record of a listed port", kept, samePortOwnRecord, true},
      {"listed track, no port", kept, nullptr, true},
      {"no track, no port", nullptr, nullptr, true},
      {"removed track", gone, listedPort, false},
      {"unknown port", kept, unknownPort, false},
  };
  std::vector<LINK> links;
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(cases)); ++i) {
    LINK link;
    link.sml = i;
    link.from.track = cases[i].fromTrack;
    link.to.port = cases[i].toPort;
    links.push_back(link);
  }
  EXPECT_EQ(PruneLinkList(links, sceneTracks, {device, nullptr}), 2u);
  std::vector<int32_t> remaining;
  for (const LINK& link : links) remaining.push_back(link.sml);
  std::vector<int32_t> expected;
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(cases)); ++i) {
    if (cases[i].kept) expected.push_back(i);
  }
  EXPECT_EQ(remaining, expected);
}
