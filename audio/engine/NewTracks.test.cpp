// New tracks and the pitch-bend curve track as the window's callers see them, and a recorded WAV
// file that comes back as a part the engine plays.
#include "engine/NewTracks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "automation/CURVE.h"
#include "engine/EngineTestSupport.h"
#include "engine/OfflineHarness.h"
#include "engine/PlaybackSupport.h"
#include "engine/RecordingParts.h"
#include "files/FilesTestUtil.h"
#include "mixer/LINKDEVICE.h"
#include "model/AE.h"
#include "model/LINK.h"
#include "model/PART.h"
#include "model/TRACK.h"
#include "model/VIDEODATA.h"
#include "operations/CurvePart.h"
#include "paths/MediaReferences.h"
#include "shell/W.h"

namespace {

std::vector<std::wstring> NamesOf(const AE& scene) {
  std::vector<std::wstring> names;
  for (const auto& track : scene.tracks) names.push_back(track->name);
  return names;
}

TEST(NewTracks, InsertNewTracks) {
  struct Case {
    const char* label;
    int32_t mode;
    size_t existing;
    int after;  // index of the track to insert after; -1: none
    size_t count;
    std::vector<std::wstring> names;  // the project's tracks afterwards
  };
  const Case cases[] = {
      {"two after the first of three", 0, 3, 0, 2, {L"A0", L"Track 4", L"Track 5", L"A1", L"A2"}},
      {"after the last", 0, 2, 1, 1, {L"A0", L"A1", L"Track 3"}},
      {"no track given: at the end", 0, 1, -1, 1, {L"A0", L"Track 2"}},
      {"the video workspace makes layers", 1, 0, -1, 2, {L"Layer 1", L"Layer 2"}},
      {"none asked: none made", 0, 1, 0, 0, {L"A0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ModelStateGuard guard;
    auto scene = std::make_shared<AE>();
    auto app = RegisterWindowWith(scene);
    scene->mode = c.mode;
    for (size_t i = 0; i < c.existing; ++i) AddTrackTo(scene)->name = L"A" + std::to_wstring(i);
    const std::shared_ptr<TRACK> after = c.after >= 0 ? scene->tracks[static_cast<size_t>(c.after)] : nullptr;
    const auto made = app->InsertNewTracks(c.count, 0, after);
    EXPECT_EQ(NamesOf(*scene), c.names);
    ASSERT_EQ(made.size(), c.count);
    for (const auto& track : made) {
      EXPECT_EQ(track->GetProject(), scene);
      EXPECT_TRUE(track->parts.empty());
    }
  }
  ModelStateGuard guard;
  W empty;
  EXPECT_TRUE(empty.InsertNewTracks(1, 0, nullptr).empty()) << "no project";
}

TEST(NewTracks, ThePitchBendCurveTrackIsMadeOnceAfterTheGivenTrack) {
  ModelStateGuard guard;
  auto scene = std::make_shared<AE>();
  auto app = RegisterWindowWith(scene);
  app->audioDevice.sampleRate = 44100;
  const auto first = AddTrackTo(scene);
  const auto second = AddTrackTo(scene);
  // A curve track of another kind is not the pitch-bend curve track.
  const auto other = AddTrackTo(scene);
  const auto otherPart = MakeCurvePart(scene, 44100, 0);
  otherPart->GetCurveData()->targets.push_back(AutomationTarget{});
  other->AddPart(other, otherPart, false);

  EXPECT_EQ(app->GetPitchBendCurveTrack(nullptr, 0, first), nullptr) << "no project";
  const auto bend = app->GetPitchBendCurveTrack(scene, 0, first);
  ASSERT_NE(bend, nullptr);
  EXPECT_EQ(scene->tracks, (std::vector<std::shared_ptr<TRACK>>{first, bend, second, other}));
  ASSERT_EQ(bend->parts.size(), 1u);
  const auto& part = bend->parts[0];
  EXPECT_EQ(part->pos, 0u);
  EXPECT_EQ(part->GetTrack(false), bend);
  const auto curve = part->GetCurveData();
  ASSERT_NE(curve, nullptr);
  ASSERT_EQ(curve->targets.size(), 1u);
  const AutomationTarget& target = curve->targets[0];
  EXPECT_EQ(target.kind, 28);
  EXPECT_TRUE(IsEqualGUID(target.target, kPitchBendPlaceholderPart));
  EXPECT_EQ(target.resolved, nullptr);
  EXPECT_EQ(target.index, 0);
  EXPECT_EQ(target.secondIndex, -1);
  EXPECT_TRUE(target.parameterName.empty());
  EXPECT_EQ(curve->rangeStart, -1.0);
  EXPECT_EQ(curve->rangeLength, 2.0);
  ASSERT_EQ(curve->points.size(), 1u);
  EXPECT_EQ(curve->points[0].t, 0);
  EXPECT_EQ(curve->points[0].v, 50.0f);
  EXPECT_EQ(curve->headerFlag, 1);
  EXPECT_EQ(part->GetLength(false, false, false, false), 44100u) << "a curve part's length at the device rate";

  EXPECT_EQ(app->GetPitchBendCurveTrack(scene, 96000, second), bend) << "a second MIDI track reuses it";
  EXPECT_EQ(scene->tracks.size(), 4u);
}

// A WAV recording through the engine's buffer road, stopped, then played back from the part that
// replaced the recording part.
TEST(NewTracks, ARecordedWavPartPlaysTheRecordedSamples) {
  constexpr int32_t kFrames = 64;
  constexpr int kRecorded = 12;
  constexpr int kPlayed = 10;
  MediaFoundationScope mf;
  ASSERT_HRESULT_SUCCEEDED(mf.started);
  ModelStateGuard guard;
  files_test::TempDir folder;
  auto scene = std::make_shared<AE>();
  auto app = RegisterWindowWith(scene);
  OfflineEngineHarness harness(app, OfflineHarnessOptions{kFrames, 48000, 1, 2, 0, 19});
  app->projectFolder = folder.path();
  app->BuildRoutingDevices();
  std::shared_ptr<LINKDEVICE> device;
  for (const auto& d : app->routingDevices) {
    if (d && d->kind == kLinkDeviceAudio) device = d;
  }
  ASSERT_NE(device, nullptr);
  auto track = AddTrackTo(scene);
  track->name = L"Take";
  track->recMode = AudioSubtypeOfTag(0x0001);
  track->armed = 1;
  LINK input = MakeLink();
  input.from.device = device;
  for (const auto& port : device->ports) {
    if (port && !port->output && port->index == 0) input.from.port = port;
  }
  input.to.track = track;
  scene->ModifyLinksNoResult([&](std::vector<LINK>& links) { links.push_back(input); });
  ASSERT_TRUE(harness.LinkTrackToOutput(track, 0, 0));

  const auto value = [](int frame) { return static_cast<float>((frame * 37 + 11) % 2001 - 1000) / 32768.0f; };
  app->playPosition = 0;
  app->Record();
  std::thread driver([&] {
    for (int b = 0; b < kRecorded; ++b) {
      auto* samples = static_cast<float*>(harness.Input(0, b % 2));
      for (int32_t k = 0; k < kFrames; ++k) samples[k] = value(b * kFrames + k);
      harness.RunDeviceBuffer();
    }
  });
  driver.join();
  app->Stop(0, 0);

  ASSERT_EQ(track->parts.size(), 1u);
  const auto part = track->parts[0];
  EXPECT_EQ(part->name, L"Part");
  const auto file = part->GetFileVideoData();
  ASSERT_NE(file, nullptr);
  ASSERT_NE(file->AudioReader(), nullptr) << "the recorded file is open for playback";
  EXPECT_EQ(part->GetLength(false, false, false, false), static_cast<uint64_t>(kRecorded * kFrames));

  track->armed = 0;
  for (int32_t half = 0; half < 2; ++half) std::memset(harness.Input(0, half), 0, kFrames * sizeof(float));
  scene->ModifyLinksNoResult([&](std::vector<LINK>& links) {
    std::erase_if(links, [&](const LINK& link) { return link.to.track == track; });
  });
  // From the very first buffer: the recording's input feed leaves the track's channel blocks open,
  // and the transport start must close them.
  harness.Start(0, false);
  for (int b = 0; b < kPlayed; ++b) {
    const std::vector<float> out = harness.OutputFloats(0, harness.RunDeviceBuffer());
    for (int32_t k = 0; k < kFrames; ++k) {
      ASSERT_FLOAT_EQ(out[k], value(b * kFrames + k)) << "buffer " << b << " frame " << k;
    }
  }
  harness.Stop();
}

}  // namespace
