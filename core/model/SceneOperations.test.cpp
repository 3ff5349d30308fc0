// Scene operations: parts and tracks by GUID, the track states around a solo playback, the scene
// mode, the playback speed, the colour presets, ghost parts and the pruning of routing links.
#include <gtest/gtest.h>

#include <d2d1.h>

#include <any>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "mixer/LINKDEVICE.h"
#include "model/AE.h"
#include "model/PART.h"
#include "model/SceneTestSupport.h"
#include "model/TIMELINE.h"
#include "model/TRACK.h"
#include "xml3/XML.h"

namespace {

// Puts the process-wide colour set back when the test ends.
struct ColorSetGuard {
  std::array<D2D1_COLOR_F, 13> saved = ColorSet();
  ~ColorSetGuard() { ColorSet() = saved; }
};

bool SameColor(const D2D1_COLOR_F& a, const D2D1_COLOR_F& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

size_t SlotNamed(const char* name) {
  const auto& entries = ColorSetEntries();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name && std::string(entries[i].name) == name) return i;
  }
  ADD_FAILURE() << name;
  return 0;
}

}  // namespace

TEST(SceneOperations, FindPartAndTrackByGuid) {
  ModelStateGuard guard;
  const auto scene = std::make_shared<AE>();
  const auto first = AddTrackTo(scene);
  const auto second = AddTrackTo(scene);
  const auto a = AddPartAt(first, 0);
  const auto b = AddPartAt(second, 10);
  const auto twin = AddPartAt(second, 20);
  twin->g = b->g;

  EXPECT_EQ(scene->FindPartByGuid(a->g), a);
  EXPECT_EQ(scene->FindPartByGuid(b->g), b) << "first in track and part order";
  EXPECT_EQ(scene->FindPartByGuid(GUID{}), nullptr);
  EXPECT_EQ(scene->FindTrack(second->g), second);
  GUID unknown = second->g;
  unknown.Data1 ^= 1;
  EXPECT_EQ(scene->FindTrack(unknown), nullptr);
}

TEST(SceneOperations, TrackStatesComeBackAfterASoloPlayback) {
  ModelStateGuard guard;
  const auto scene = std::make_shared<AE>();
  RegisterWindowWith(scene);
  const auto muted = AddTrackTo(scene);
  const auto soloed = AddTrackTo(scene);
  const auto plain = AddTrackTo(scene);
  muted->SetMute(true);
  soloed->SetSolo(true);

  const std::any captured = scene->CaptureTrackStates();
  const auto* states = std::any_cast<std::vector<TRACKSAVESTATE>>(&captured);
  ASSERT_NE(states, nullptr);
  ASSERT_EQ(states->size(), 3u);
  struct Expected {
    const char* label;
    bool silenced, solo;
  };
  const Expected expected[] = {{"muted", true, false}, {"soloed", false, true},
                               {"silenced by the other's solo", true, false}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].label);
    EXPECT_EQ((*states)[i].track.lock(), scene->tracks[i]);
    EXPECT_EQ((*states)[i].silenced, expected[i].silenced);
    EXPECT_EQ((*states)[i].solo, expected[i].solo);
  }

  // The solo playback of the plain track changes the flags; stopping puts them back.
  muted->SetMute(false);
  soloed->SetSolo(false);
  plain->SetSolo(true);
  scene->RestoreTrackStates(captured);
  EXPECT_TRUE(muted->muted);
  EXPECT_FALSE(muted->IsSolo());
  EXPECT_TRUE(soloed->IsSolo());
  EXPECT_TRUE(plain->muted) << "the silenced state is restored as a mute";
  EXPECT_FALSE(plain->IsSolo());

  // Other contents, and records of tracks that are gone, are ignored.
  plain->SetMute(false);
  scene->RestoreTrackStates(std::any(42));
  scene->RestoreTrackStates(std::any());
  EXPECT_FALSE(plain->muted);
  scene->tracks.erase(scene->tracks.begin());
  scene->RestoreTrackStates(captured);
  EXPECT_TRUE(plain->muted);
}

TEST(SceneOperations, SetModeKeepsTheModeInRangeAndSetsTheViewsPreviewMode) {
  const auto scene = std::make_shared<AE>();
  scene->timelines = {std::make_shared<TIMELINE>(), std::make_shared<TIMELINE>()};
  struct Case {
    int32_t mode;
    int32_t stored;
    int32_t vpm;
  };
  for (const Case& c : {Case{1, 1, 1}, Case{0, 0, 0}, Case{8, 8, 0}, Case{9, 0, 0}, Case{-1, 0, 0}}) {
    SCOPED_TRACE(c.mode);
    scene->SetMode(c.mode);
    EXPECT_EQ(scene->mode, c.stored);
    for (const auto& view : scene->timelines) EXPECT_EQ(view->vpm, c.vpm);
  }
}

TEST(SceneOperations, SetPlayingModifierClampsTheFactor) {
  const auto scene = std::make_shared<AE>();
  struct Case {
    float factor;
    float stored;
  };
  for (const Case& c : {Case{0.5f, 0.5f}, Case{3.0f, 2.0f}, Case{0.001f, 0.01f}, Case{-1.0f, 0.01f},
                        Case{std::numeric_limits<float>::quiet_NaN(), 1.0f}}) {
    SCOPED_TRACE(c.factor);
    scene->SetPlayingModifier(c.factor, 0, ~0ull);
    EXPECT_EQ(scene->playingmodifier, c.stored);
  }
}

TEST(SceneOperations, ColorPresetsApplyOnlyWithoutPresetsOrLightTheme) {
  ModelStateGuard guard;
  ColorSetGuard colors;
  const auto scene = std::make_shared<AE>();
  const size_t background = SlotNamed("bgcolor");
  const size_t separator = SlotNamed("separatorcolor");
  const D2D1_COLOR_F marker{0.5f, 0.5f, 0.5f, 0.5f};
  struct Case {
    const char* label;
    const char* options;
    bool applied;
  };
  const Case cases[] = {
      {"no presets element", "<e/>", true},
      {"empty presets", "<e><colorpresets/></e>", true},
      {"a saved preset", "<e><colorpresets><e n=\"x\"/></colorpresets></e>", false},
      {"light theme", "<e winui3light=\"1\"/>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto document = std::make_shared<XML3::XML>(XML3::XML::XMLFromText(c.options, std::strlen(c.options)));
    SetOptionsDocument(document);
    ColorSet()[background] = marker;
    ColorSet()[separator] = marker;
    scene->ApplyColorPresets();
    EXPECT_TRUE(document->GetRootElement()->FindElement("colorpresets")) << "made when missing";
    if (c.applied) {
      EXPECT_TRUE(SameColor(ColorSet()[background], D2D1_COLOR_F{0.11f, 0.11f, 0.145f, 1.0f}));
      EXPECT_TRUE(SameColor(ColorSet()[separator], D2D1_COLOR_F{0.04625f, 0.04625f, 0.04625f, 1.0f}));
    } else {
      EXPECT_TRUE(SameColor(ColorSet()[background], marker));
      EXPECT_TRUE(SameColor(ColorSet()[separator], marker));
    }
  }
  SetOptionsDocument(nullptr);
  ColorSet()[background] = marker;
  scene->ApplyColorPresets();
  EXPECT_TRUE(SameColor(ColorSet()[background], marker)) << "no options document";
}

TEST(SceneOperations, GhostPartsBecomeDuplicatesOfTheirSource) {
  ModelStateGuard guard;
  const auto scene = std::make_shared<AE>();
  const auto track = AddTrackTo(scene);
  const auto other = AddTrackTo(scene);
  const auto source = AddPartAt(track, 0);
  source->name = L"source";
  source->volume = 0.25f;
  const auto ghost = AddPartAt(other, 96000);
  ghost->ghost = source->g;
  ghost->muted = true;
  const GUID ghostGuid = ghost->g;
  const auto orphan = AddPartAt(other, 200000);
  CoCreateGuid(&orphan->ghost);

  scene->ResolvePartCopies();
  ASSERT_EQ(other->parts.size(), 2u);
  const auto copy = other->parts[0];
  EXPECT_NE(copy, ghost) << "replaced in its slot";
  EXPECT_NE(copy, source);
  EXPECT_EQ(copy->name, L"source");
  EXPECT_EQ(copy->volume, 0.25f);
  EXPECT_TRUE(IsEqualGUID(copy->g, ghostGuid));
  EXPECT_TRUE(IsEqualGUID(copy->ghost, source->g));
  EXPECT_EQ(copy->pos, 96000u);
  EXPECT_TRUE(copy->muted);
  EXPECT_EQ(copy->GetTrack(false), other);
  EXPECT_EQ(other->parts[1], orphan) << "a ghost of no part stays";
  EXPECT_EQ(track->parts[0], source);
}

TEST(SceneOperations, PruneLinksRemovesLinksWhoseEndsAreGone) {
  ModelStateGuard guard;
  const auto scene = std::make_shared<AE>();
  const auto window = RegisterWindowWith(scene);
  window->audioDevice.inputChannels = 2;
  window->audioDevice.outputChannels = 2;
  window->BuildRoutingDevices();
  const auto device = window->routingDevices[0];
  const auto port = device->ports[2];
  const auto kept = AddTrackTo(scene);
  const auto deleted = std::make_shared<TRACK>();

  // Records of their own that carry only the GUIDs, as a link read earlier holds them.
  auto foreignDevice = MakeLinkDevice();
  CoCreateGuid(&foreignDevice->g);
  auto foreignPort = MakeLinkPort();
  CoCreateGuid(&foreignPort->g);
  auto sameDevice = MakeLinkDevice();
  sameDevice->g = device->g;
  auto samePort = MakeLinkPort();
  samePort->g = port->g;

  struct Case {
    const char* label;
    LINKENDPOINT from;
    LINKENDPOINT to;
    bool transient;
    bool kept;
  };
  const Case cases[] = {
      {"track to port", {nullptr, nullptr, kept}, {device, port, nullptr}, false, true},
      {"deleted track", {nullptr, nullptr, deleted}, {device, port, nullptr}, false, false},
      {"device without port", {device, nullptr, nullptr}, {nullptr, nullptr, kept}, false, false},
      {"target device without port", {nullptr, nullptr, kept}, {device, nullptr, nullptr}, false,
       false},
      {"other records with the same GUIDs", {nullptr, nullptr, kept}, {sameDevice, samePort, nullptr},
       false, true},
      {"unknown device", {foreignDevice, port, nullptr}, {nullptr, nullptr, kept}, false, false},
      {"unknown port", {nullptr, nullptr, kept}, {device, foreignPort, nullptr}, false, false},
      {"empty target", {nullptr, nullptr, kept}, {}, false, false},
      {"empty source", {}, {nullptr, nullptr, kept}, false, false},
      {"both ends empty", {}, {}, false, false},
      {"transient with empty ends", {}, {}, true, true},
  };
  scene->ModifyLinks([&](std::vector<LINK>& links) {
    for (const Case& c : cases) {
      LINK link = MakeLink();
      link.from = c.from;
      link.to = c.to;
      link.unsaved = c.transient ? 1 : 0;
      link.sml = static_cast<int32_t>(&c - cases);
      links.push_back(link);
    }
  });
  size_t expectedRemoved = 0;
  std::vector<int32_t> expectedKept;
  for (const Case& c : cases) {
    if (c.kept) {
      expectedKept.push_back(static_cast<int32_t>(&c - cases));
    } else {
      ++expectedRemoved;
    }
  }
  EXPECT_EQ(scene->PruneLinks(), expectedRemoved);
  std::vector<int32_t> keptOrder;
  scene->ReadLinks([&](const std::vector<LINK>& links) {
    for (const LINK& link : links) keptOrder.push_back(link.sml);
  });
  EXPECT_EQ(keptOrder, expectedKept) << "the others keep their order";
  EXPECT_EQ(scene->PruneLinks(), 0u);
  EXPECT_EQ(scene->FindLinkDevice(device->g), device);
  EXPECT_EQ(scene->FindLinkPort(port->g), port);
  EXPECT_EQ(scene->FindLinkPort(foreignPort->g), nullptr);
}
