// Recording in a loop, arming and disarming tracks while recording, and jumps of the play position,
// as the transport and the user see them: buffers with known input samples run through the engine
// on a driver-like thread, the takes and parts that result are read back from their files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/EngineState.h"
#include "engine/EngineTestSupport.h"
#include "engine/OfflineHarness.h"
#include "engine/RecordWriter.h"
#include "engine/RecordingParts.h"
#include "engine/TrackChannels.h"
#include "files/Files.h"
#include "files/FilesTestUtil.h"
#include "mixer/LINKDEVICE.h"
#include "model/AE.h"
#include "model/LINK.h"
#include "model/MARKER.h"
#include "model/PART.h"
#include "model/TIMELINE.h"
#include "model/TRACK.h"
#include "model/VIDEODATA.h"
#include "shell/AppState.h"
#include "shell/W.h"

namespace {

constexpr GUID kPcm = AudioSubtypeOfTag(0x0001);
constexpr int32_t kFrames = 64;
// The byte offset of the data chunk in a float file of the WAV sink writer.
constexpr size_t kWavDataOffset = 58;

std::vector<float> FloatsOf(const std::wstring& path, size_t from) {
  std::vector<unsigned char> bytes;
  if (!ReadFileToBuffer(path.c_str(), bytes) || bytes.size() <= from) return {};
  std::vector<float> out((bytes.size() - from) / 4);
  std::memcpy(out.data(), bytes.data() + from, out.size() * 4);
  return out;
}

// A window with a device of two inputs and two outputs (32-bit integer samples), its routing
// devices built and a project folder; input i carries Pattern(i, frame).
struct Studio {
  Studio()
      : scene(std::make_shared<AE>()),
        app(RegisterWindowWith(scene)),
        harness(app, OfflineHarnessOptions{kFrames, 48000, 2, 2, 0, 18}) {
    app->projectFolder = folder.path();
    app->BuildRoutingDevices();
    for (const auto& d : app->routingDevices) {
      if (d && d->kind == kLinkDeviceAudio) device = d;
    }
  }

  // An armed track named `name` recording `format`, fed by device input `input`.
  std::shared_ptr<TRACK> Track(const wchar_t* name, const GUID& format, uint64_t input) {
    auto track = AddTrackTo(scene);
    track->name = name;
    track->recMode = format;
    track->armed = 1;
    LINK link = MakeLink();
    link.from.device = device;
    for (const auto& port : device->ports) {
      if (port && !port->output && port->index == input) link.from.port = port;
    }
    link.to.track = track;
    scene->ModifyLinksNoResult([&](std::vector<LINK>& links) { links.push_back(link); });
    return track;
  }
  // Runs device buffers [from, to) on a thread of their own, as a driver does.
  void RunBuffers(int from, int to) {
    std::thread driver([&] {
      for (int b = from; b < to; ++b) {
        for (uint32_t i = 0; i < 2; ++i) {
          auto* samples = static_cast<int32_t*>(harness.Input(i, b % 2));
          for (int32_t k = 0; k < kFrames; ++k) {
            samples[k] = static_cast<int32_t>(static_cast<uint32_t>(Pattern(i, b * kFrames + k)) << 16);
          }
        }
        harness.RunDeviceBuffer();
      }
    });
    driver.join();
  }
  static int16_t Pattern(uint32_t input, int frame) {
    return static_cast<int16_t>((frame * 37 + 11) % 2001 - 1000 + static_cast<int>(input) * 3000);
  }
  // The samples of input `input` for the frames [from, to).
  static std::vector<float> Expected(uint32_t input, int from, int to) {
    std::vector<float> out;
    for (int f = from; f < to; ++f) out.push_back(static_cast<float>(Pattern(input, f)) / 32768.0f);
    return out;
  }

  ModelStateGuard guard;
  files_test::TempDir folder;
  std::shared_ptr<AE> scene;
  std::shared_ptr<W> app;
  OfflineEngineHarness harness;
  std::shared_ptr<LINKDEVICE> device;
};

std::wstring RawFileOf(const std::shared_ptr<PART>& part) {
  return part && !part->channels.empty() && part->channels[0]->audio ? part->channels[0]->audio->path : L"";
}

TEST(LoopRecording, EachPassBecomesATakeOfTheNext) {
  MediaFoundationScope mf;
  ASSERT_HRESULT_SUCCEEDED(mf.started);
  constexpr uint64_t kLoopStart = 6400;
  constexpr int kLoopBuffers = 4;
  constexpr int kPass = kLoopBuffers * kFrames;
  Studio s;
  auto raw = s.Track(L"Raw", kRawRecordingFormat, 0);
  auto wav = s.Track(L"Wave", kPcm, 1);
  s.scene->range3 = {static_cast<int64_t>(kLoopStart), kPass};
  s.app->playPosition = kLoopStart;
  s.app->Record();
  s.app->engine->loop.store(true);
  s.RunBuffers(0, 2 * kLoopBuffers + kLoopBuffers / 2);

  EXPECT_EQ(s.app->playPosition, kLoopStart + kPass / 2) << "two wraps, half a pass since";
  // The raw track: the running pass holds the two earlier ones as takes.
  ASSERT_EQ(raw->parts.size(), 1u);
  const std::shared_ptr<PART> running = raw->parts[0];
  ASSERT_NE(raw->recordingState, nullptr);
  EXPECT_EQ(raw->recordingState->part, running);
  EXPECT_EQ(running->pos, kLoopStart);
  ASSERT_EQ(running->takes.size(), 2u);
  EXPECT_EQ(running->take, 2u) << "the take index is the number of takes";
  const int passOfTake[] = {1, 0};  // the last pass first, followed by its own takes
  for (size_t t = 0; t < 2; ++t) {
    SCOPED_TRACE(t);
    const std::shared_ptr<PART> take = running->takes[t];
    EXPECT_TRUE(take->takes.empty());
    EXPECT_EQ(take->pos, kLoopStart);
    const int pass = passOfTake[t];
    EXPECT_EQ(FloatsOf(RawFileOf(take), 0), Studio::Expected(0, pass * kPass, (pass + 1) * kPass));
  }
  // The wave track: each finished pass is a part of its own file; the third is being recorded.
  ASSERT_EQ(wav->parts.size(), 3u);

  s.app->Stop(0, 0);
  EXPECT_EQ(s.app->recording.load(), 0);
  // Stopping ends the last pass: the raw group holds all three passes.
  ASSERT_EQ(raw->parts.size(), 1u);
  std::vector<std::shared_ptr<PART>> group = raw->parts[0]->takes;
  group.push_back(raw->parts[0]);
  ASSERT_EQ(group.size(), 3u);
  std::vector<std::vector<float>> contents;
  for (const auto& part : group) contents.push_back(FloatsOf(RawFileOf(part), 0));
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    const int end = pass == 2 ? 2 * kPass + kPass / 2 : (pass + 1) * kPass;
    EXPECT_EQ(std::count(contents.begin(), contents.end(), Studio::Expected(0, pass * kPass, end)), 1);
  }
  ASSERT_EQ(wav->parts.size(), 3u);
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    const std::shared_ptr<PART> part = wav->parts[static_cast<size_t>(pass)];
    EXPECT_EQ(part->name, L"Part");
    EXPECT_EQ(part->pos, kLoopStart);
    const auto file = part->GetFileVideoData();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->fil_name, s.folder.path() + L"\\audio\\Wave-" + std::to_wstring(pass + 1) + L".wav");
    const int end = pass == 2 ? 2 * kPass + kPass / 2 : (pass + 1) * kPass;
    EXPECT_EQ(FloatsOf(file->fil_name, kWavDataOffset), Studio::Expected(1, pass * kPass, end));
  }
  for (const auto& part : group) DeleteFileW(RawFileOf(part).c_str());
}

TEST(LoopRecording, ArmingAndDisarmingWhileRecording) {
  MediaFoundationScope mf;
  ASSERT_HRESULT_SUCCEEDED(mf.started);
  struct Case {
    const char* label;
    GUID format;
    bool recording;
    bool armBefore;  // armed when the recording starts
    // After the change at buffer 2 and two more buffers, then a stop.
    size_t partsWhileRecording;
    bool recordingPartAfterChange;
    const wchar_t* partName;  // the track's only part after the stop; null: none
    int firstFrame;           // the frames its file holds, to frame 4 * kFrames
  };
  const Case cases[] = {
      {"arming a raw track", kRawRecordingFormat, true, false, 1, true, L"Record", 2 * kFrames},
      {"arming a wave track", kPcm, true, false, 1, true, L"Part", 2 * kFrames},
      {"disarming a raw track", kRawRecordingFormat, true, true, 1, false, L"Record", 0},
      {"disarming a wave track", kPcm, true, true, 1, false, L"Part", 0},
      {"arming while only playing", kRawRecordingFormat, false, false, 0, false, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Studio s;
    SetMainThreadId(GetCurrentThreadId());
    auto other = s.Track(L"Other", kRawRecordingFormat, 1);
    if (!c.recording) other->armed = 0;
    auto track = s.Track(L"Armed", c.format, 0);
    track->armed = c.armBefore ? 1 : 0;
    if (c.recording) {
      s.app->Record();
    } else {
      s.app->PrepareTransport();
      s.app->playing.store(true);
    }
    s.RunBuffers(0, 2);
    track->armed = c.armBefore ? 0 : 1;
    s.scene->OnTrackArmChanged(track);
    const uint64_t changedAt = s.app->playPosition;
    EXPECT_EQ(track->parts.size(), c.partsWhileRecording);
    const bool hasRecordingPart = track->recordingState && track->recordingState->part;
    EXPECT_EQ(hasRecordingPart, c.recordingPartAfterChange);
    s.RunBuffers(2, 4);
    s.app->Stop(0, 0);
    ASSERT_EQ(other->parts.size(), c.recording ? 1u : 0u) << "other tracks record on";
    if (!c.partName) {
      EXPECT_TRUE(track->parts.empty());
      continue;
    }
    ASSERT_EQ(track->parts.size(), 1u);
    const std::shared_ptr<PART> part = track->parts[0];
    EXPECT_EQ(part->name, c.partName);
    EXPECT_EQ(part->pos, c.armBefore ? 0u : changedAt);
    const int lastFrame = c.armBefore ? 2 * kFrames : 4 * kFrames;
    const auto file = part->GetFileVideoData();
    const std::vector<float> samples = file ? FloatsOf(file->fil_name, kWavDataOffset) : FloatsOf(RawFileOf(part), 0);
    EXPECT_EQ(samples, Studio::Expected(0, c.firstFrame, lastFrame));
    if (!file) DeleteFileW(RawFileOf(part).c_str());
    DeleteFileW(RawFileOf(other->parts.empty() ? nullptr : other->parts[0]).c_str());
  }
}

TEST(LoopRecording, JumpsWhilePlaying) {
  struct Case {
    const char* label;
    bool withPosition;
    uint8_t restartOnJump;
    bool noSelection;
    bool selection;
    bool playingAfter;
    uint64_t positionAfter;
  };
  constexpr uint64_t kAt = 1000;
  constexpr uint64_t kTo = 30000;
  constexpr uint64_t kSelection = 20000;
  const Case cases[] = {
      {"to a position", true, 0, false, true, true, kTo},
      {"no position stops", false, 0, false, true, false, kAt},
      {"no position restarts at the selection", false, 1, false, true, true, kSelection},
      {"restart without a selection", false, 1, false, false, true, kAt},
      {"restart ignoring the selection", false, 1, true, true, true, kAt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Studio s;
    auto track = AddTrackTo(s.scene);
    auto marker = std::make_shared<MARKER>();
    marker->GoValid = 1;
    marker->pos.n = 1;
    marker->pos.d = 4;
    s.scene->markers.push_back(marker);
    const uint64_t markerAt = s.scene->BeatToSample(s.scene->PositionToBeat(marker->pos));
    if (c.selection) s.scene->selection = {static_cast<int64_t>(kSelection), 4800};
    s.app->restartOnJump = c.restartOnJump;
    s.harness.Start(kAt, false);
    marker->actionCounter = 3;
    s.app->SetPlayPosition(kAt, false);
    const uint64_t to = kTo;
    JumpDuringTransport(*s.app, c.withPosition ? &to : nullptr, c.noSelection);
    EXPECT_EQ(s.app->playing.load(), c.playingAfter);
    EXPECT_EQ(s.app->playPosition, c.positionAfter);
    if (!c.playingAfter) {
      EXPECT_EQ(s.scene->CurrentTimeline()->pos, kAt) << "the cursor takes the play position";
      EXPECT_EQ(marker->actionCounter, 0) << "a stop resets the jump counters";
      EXPECT_EQ(s.app->engine->nextMarkerAction, marker) << "and looks for the next action from 0";
      continue;
    }
    // The jump reset: every channel of the track starts again at the new position.
    const TrackRenderState* render = GetTrackRenderState(*track);
    ASSERT_NE(render, nullptr);
    for (const TRACKCHANNEL& channel : render->channels) EXPECT_EQ(channel.tag, c.positionAfter);
    // The next action marker is looked for from the new position.
    EXPECT_EQ(s.app->engine->nextMarkerAction == marker, c.positionAfter <= markerAt);
  }
}

}  // namespace
