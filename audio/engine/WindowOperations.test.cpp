#include "engine/WindowOperations.h"

#include <gtest/gtest.h>

#include "devices/MidiInput.h"
#include "engine/AUX.h"
#include "hosting/VV.h"
#include "mixer/LINKDEVICE.h"
#include "model/AE.h"
#include "model/LINK.h"
#include "model/PART.h"
#include "model/SceneTestSupport.h"
#include "model/TRACK.h"
#include "shell/ShellServices.h"
#include "shell/W.h"

namespace {

struct Project {
  ModelStateGuard guard;
  std::shared_ptr<AE> scene = std::make_shared<AE>();
  std::shared_ptr<W> window = RegisterWindowWith(scene);
};

TEST(SoloPlay, SolosEachTrackOnceAndRecordsOnlyThePartsThatSwitchedIt) {
  Project p;
  auto first = AddTrackTo(p.scene);
  auto soloed = AddTrackTo(p.scene);
  soloed->SetSolo(true);
  auto a = AddPartAt(first, 0);
  auto b = AddPartAt(first, 100);
  auto c = AddPartAt(soloed, 0);
  const std::shared_ptr<PART> parts[] = {a, nullptr, b, c};
  const SoloPlay play(parts, 4);
  ASSERT_EQ(play.parts.size(), 1u);
  EXPECT_EQ(play.parts[0], a);
  EXPECT_TRUE(first->IsSolo());
  EXPECT_TRUE(soloed->IsSolo());
  EXPECT_TRUE(SoloPlay(nullptr, 3).parts.empty());
}

TEST(SetPlaybackExecutionState, KeepsAwakeWhileTheTransportRunsAndClearsItOtherwise) {
  Project p;
  const EXECUTION_STATE awake = ES_CONTINUOUS | ES_AWAYMODE_REQUIRED | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED;
  struct Step {
    const char* label;
    bool playing;
    uint8_t recording;
    EXECUTION_STATE previous;  // the state the step before asked for
  };
  const Step steps[] = {
      {"playing", true, 0, ES_CONTINUOUS},
      {"stopped", false, 0, awake},
      {"recording", false, 1, ES_CONTINUOUS},
      {"stopped again", false, 0, awake},
  };
  SetPlaybackExecutionState(nullptr);  // stopped: only ES_CONTINUOUS
  for (const auto& s : steps) {
    SCOPED_TRACE(s.label);
    p.window->playing = s.playing;
    p.window->recording = s.recording;
    EXECUTION_STATE previous = 0;
    SetPlaybackExecutionState(&previous);
    EXPECT_EQ(previous, s.previous);
  }
}

TEST(FindOrchestraPlugin, CountsOnlyOrchestraInstancesOfTheType) {
  Project p;
  auto Instance = [&](int32_t orchestra, int32_t type) {
    auto instance = std::make_shared<VV>();
    instance->orchestra = orchestra;
    instance->orchestraType = type;
    p.window->vsts.push_back(instance);
    return instance;
  };
  Instance(0, 0);
  auto first = Instance(3, 0);
  Instance(2, 1);
  Instance(-1, 0);
  auto second = Instance(1, 0);
  struct Case {
    int32_t type;
    size_t n;
    std::shared_ptr<VV> expected;
  };
  const Case cases[] = {{0, 0, first}, {0, 1, second}, {0, 2, nullptr}, {1, 0, p.window->vsts[2]}, {2, 0, nullptr}};
  for (const auto& c : cases) {
    EXPECT_EQ(p.window->FindOrchestraPlugin(c.type, c.n), c.expected) << c.type << "/" << c.n;
  }
}

TEST(FindUnmutedAux, FirstUnmutedBusWithTheIdOverTheProjects) {
  Project p;
  auto other = std::make_shared<AE>();
  p.window->scenes.push_back(other);
  auto muted = MakeAux();
  muted->muted = 1;
  auto open = MakeAux();
  open->g = muted->g;
  auto later = MakeAux();
  later->g = muted->g;
  p.scene->aux.push_back(muted);
  other->aux.push_back(open);
  other->aux.push_back(later);
  EXPECT_EQ(p.window->FindUnmutedAux(&muted->g), open);
  EXPECT_EQ(p.window->FindUnmutedAux(nullptr), nullptr);
  const GUID unknown{1, 2, 3, {4}};
  EXPECT_EQ(p.window->FindUnmutedAux(&unknown), nullptr);
}

TEST(FindOpenMidiInput, NoneWhenNoInputOfTheDeviceIsOpen) {
  Project p;
  p.window->midiInputs.push_back(std::make_shared<MidiInput>());  // closed
  EXPECT_EQ(p.window->FindOpenMidiInput(0), nullptr);
  p.window->midiInputs.clear();
  EXPECT_EQ(p.window->FindOpenMidiInput(0), nullptr);
}

TEST(MidiLinkVisitors, FollowOnlyLinksFromTheDeviceToArmedTracksWithTheChannelRecord) {
  struct Case {
    const char* label;
    bool armed;
    size_t records;
    uint64_t ci;
    bool fromDevice;
    bool matches;
  };
  const Case cases[] = {
      {"armed, record present", true, 2, 1, true, true},
      {"not armed", false, 2, 1, true, false},
      {"channel index past the records", true, 1, 1, true, false},
      {"other device", true, 2, 0, false, false},
  };
  const GUID device{0x11, 0x22, 0x33, {1, 2, 3, 4, 5, 6, 7, 8}};
  GUID other = device;
  other.Data4[7] = 9;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Project p;
    auto track = AddTrackTo(p.scene);
    track->armed = c.armed ? 1 : 0;
    track->inputChannels.resize(c.records);
    LINK link = MakeLink();
    link.from.device = MakeLinkDevice();
    link.from.device->g = c.fromDevice ? device : other;
    link.to.track = track;
    link.to.ci = c.ci;
    LINK noTrack = link;
    noTrack.to.track = nullptr;
    p.scene->ModifyLinks([&](std::vector<LINK>& links) {
      links.push_back(noTrack);
      links.push_back(link);
    });
    std::shared_ptr<TRACK> found;
    p.scene->ReadLinks(FindArmedLinkedTrack{device, &found});
    EXPECT_EQ(found, c.matches ? track : nullptr);
    p.scene->ReadLinks(SetLinkedChannelValue{device, 127});
    if (c.ci < track->inputChannels.size()) {
      EXPECT_FLOAT_EQ(track->inputChannels[c.ci].controllerValue, c.matches ? 1.0f : 0.0f);
    }
    p.scene->ReadLinks(SetLinkedChannelValue{device, 64});
    if (c.matches) {
      EXPECT_FLOAT_EQ(track->inputChannels[c.ci].controllerValue, 64.0f / 127.0f);
    }
  }
}

TEST(GetContentRect, TakesTheMarginsOffTheClientRectangle) {
  Project p;
  p.window->hMainWindow = CreateWindowW(L"STATIC", L"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(p.window->hMainWindow, nullptr);
  struct Case {
    const char* label;
    ContentMargins margins;
    bool relative;
    RECT expected;
    int counter;  // from 0
  };
  const Case cases[] = {
      {"no margins", {0, 0, 0}, false, {0, 0, 400, 300}, 1},
      {"margins", {50, 20, 30}, false, {50, 20, 370, 300}, 10},
      {"margins, relative", {50, 20, 30}, true, {0, 20, 320, 300}, 10},
      {"right margin only, relative", {0, 5, 30}, true, {0, 5, 370, 300}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MainContentMargins() = c.margins;
    ContentCounter() = 0;
    RECT out = {};
    const RECT rect = p.window->GetContentRect(&out, c.relative);
    EXPECT_TRUE(EqualRect(&rect, &c.expected)) << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
    EXPECT_TRUE(EqualRect(&out, &c.expected));
    EXPECT_EQ(ContentCounter(), c.counter);
  }
  MainContentMargins() = {};
  ContentCounter() = 0;
  DestroyWindow(p.window->hMainWindow);
  p.window->hMainWindow = nullptr;
}

}  // namespace
