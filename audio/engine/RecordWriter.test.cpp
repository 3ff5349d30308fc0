// The record writer as the transport and the render job use it: captured samples appended to a
// track's channel FIFOs end up in the take's files or in the track's sink writer (our WAV writer),
// with one peak entry per drained block; the writer thread drains on its wake event and ends on
// its stop event.
#include "engine/RecordWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "engine/EngineTestSupport.h"
#include "engine/TrackChannels.h"
#include "fxfilters/REBUFFER.h"
#include "media/WavSinkWriter.h"
#include "model/TRACK.h"
#include "paths/Paths.h"
#include "shell/W.h"
#include "files/Files.h"

namespace {

constexpr uint32_t kRate = 48000;
// The byte offset of the data chunk in a file of the WAV sink writer.
constexpr size_t kWavDataOffset = 58;

// The whole file; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::wstring& path) {
  std::vector<unsigned char> bytes;
  if (!ReadFileToBuffer(path.c_str(), bytes)) bytes.clear();
  return bytes;
}

template <typename T>
std::vector<T> AsSamples(const std::vector<uint8_t>& bytes, size_t from = 0) {
  std::vector<T> out(bytes.size() > from ? (bytes.size() - from) / sizeof(T) : 0);
  if (!out.empty()) {
    std::memcpy(out.data(), bytes.data() + from, out.size() * sizeof(T));
  }
  return out;
}

// A registered window with one armed track of `channels` channels, its channel records made, and
// a recording state whose take writes one raw file per channel.
struct RecordingTrack {
  explicit RecordingTrack(uint32_t channels, int32_t format = 0) {
    scene = std::make_shared<AE>();
    app = RegisterWindowWith(scene);
    app->audioDevice.sampleRate = kRate;
    app->sampleFormat = format;
    track = AddTrackTo(scene);
    track->forcedChannelCount = static_cast<int32_t>(channels);
    track->armed = 1;
    app->ReallocTrackBuffers(track, true);
    std::vector<std::wstring> paths;
    for (uint32_t c = 0; c < channels; ++c) {
      files.push_back(std::make_unique<TempWavFile>());
      paths.push_back(files.back()->path);
    }
    track->recordingState = MakeTrackRecording(channels, OpenRecordingTake(paths));
    track->recordingState->part = AddPartAt(track, 0);
  }

  REBUFFER& Fifo(size_t channel) { return *GetTrackRenderState(*track)->channels[channel].fifo; }

  template <typename T>
  void Capture(size_t channel, const std::vector<T>& samples) {
    Fifo(channel).Append(reinterpret_cast<const float*>(samples.data()), samples.size() * sizeof(T),
                         nullptr, 1.0f);
  }

  std::vector<std::pair<int64_t, float>> Peaks(size_t channel) {
    return track->recordingState->take->channels[channel].peaks;
  }

  // Closes the take's files and the sink writers, so the files can be read back.
  void Close() { track->recordingState.reset(); }

  ModelStateGuard guard;
  std::shared_ptr<AE> scene;
  std::shared_ptr<W> app;
  std::shared_ptr<TRACK> track;
  std::vector<std::unique_ptr<TempWavFile>> files;
};

using Peak = std::pair<int64_t, float>;

TEST(RecordWriter, FileRoadAppendsEachDrainedBlockAndItsPeak) {
  RecordingTrack t(2);
  t.Capture<float>(0, {0.25f, -0.5f, 0.125f});
  t.Capture<float>(1, {0.75f});
  t.app->WriteRecordedChannel(t.track, 0);
  t.app->WriteRecordedChannel(t.track, 1);
  t.Capture<float>(0, {0.0625f, -0.1875f});
  t.app->WriteRecordedChannel(t.track, 0);

  EXPECT_EQ(t.Fifo(0).Size(), 0u);
  EXPECT_FALSE(t.Fifo(0).DataSignalled());
  EXPECT_EQ(t.Peaks(0), (std::vector<Peak>{{0, 0.5f}, {3, 0.1875f}}));
  EXPECT_EQ(t.Peaks(1), (std::vector<Peak>{{0, 0.75f}}));
  t.Close();
  EXPECT_EQ(AsSamples<float>(ReadFileBytes(t.files[0]->path)),
            (std::vector<float>{0.25f, -0.5f, 0.125f, 0.0625f, -0.1875f}));
  EXPECT_EQ(AsSamples<float>(ReadFileBytes(t.files[1]->path)), (std::vector<float>{0.75f}));
}

TEST(RecordWriter, OneCallDrainsAtMost40960Bytes) {
  RecordingTrack t(1);
  t.Capture(0, std::vector<float>(10240 + 100, 0.5f));
  t.app->WriteRecordedChannel(t.track, 0);
  EXPECT_EQ(t.Fifo(0).Size(), 400u);
  t.app->WriteRecordedChannel(t.track, 0);
  EXPECT_EQ(t.Fifo(0).Size(), 0u);
  EXPECT_EQ(t.Peaks(0), (std::vector<Peak>{{0, 0.5f}, {10240, 0.5f}}));
}

TEST(RecordWriter, NothingIsWrittenWhileAnotherCaptureTakesTheTrackOrWithoutTake) {
  for (const bool alternate : {true, false}) {
    SCOPED_TRACE(alternate ? "alternate capture" : "no take");
    RecordingTrack t(1);
    if (alternate) {
      t.track->recordingState->alternateCapture = std::make_shared<int>(1);
    } else {
      t.track->recordingState->take.reset();
    }
    t.Capture<float>(0, {0.5f});
    t.app->WriteRecordedChannel(t.track, 0);
    EXPECT_EQ(t.Fifo(0).Size(), 4u);
    t.Close();
    EXPECT_TRUE(ReadFileBytes(t.files[0]->path).empty());
  }
}

// The sink writer road: channel 0 drains every channel and writes one interleaved block; a channel
// with fewer captured samples is filled up with silence (not with what its drain buffer held).
template <typename T>
void CheckSinkWriterRoad(int32_t format) {
  RecordingTrack t(2, format);
  TempWavFile wav;
  ASSERT_HRESULT_SUCCEEDED(CreateWavSinkWriter(wav.path.c_str(), kRate, 2, sizeof(T) * 8,
                                               t.track->recordingState->sinkWriter.GetAddressOf()));
  std::fill(t.track->recordingState->drainBuffers[1].begin(), t.track->recordingState->drainBuffers[1].end(),
            uint8_t{0x3f});
  t.Capture<T>(0, {T(0.5), T(-0.25), T(0.125), T(-0.75)});
  t.Capture<T>(1, {T(0.375), T(-0.625)});
  t.app->WriteRecordedChannel(t.track, 1);
  EXPECT_EQ(t.Fifo(1).Size(), 2 * sizeof(T)) << "channel 1 waits for channel 0's call";
  t.app->WriteRecordedChannel(t.track, 0);

  EXPECT_EQ(t.Fifo(0).Size(), 0u);
  EXPECT_EQ(t.Fifo(1).Size(), 0u);
  EXPECT_EQ(t.track->recordingState->writtenDuration, static_cast<int64_t>(SamplesToHns(4, kRate)));
  EXPECT_EQ(t.Peaks(0), (std::vector<Peak>{{4, 0.75f}}));
  t.Close();
  EXPECT_EQ(AsSamples<T>(ReadFileBytes(wav.path), kWavDataOffset),
            (std::vector<T>{T(0.5), T(0.375), T(-0.25), T(-0.625), T(0.125), 0, T(-0.75), 0}));
  EXPECT_TRUE(ReadFileBytes(t.files[0]->path).empty());
}

TEST(RecordWriter, SinkWriterRoadInterleavesFloatFramesAndFillsShortChannelsWithSilence) {
  CheckSinkWriterRoad<float>(0);
}

TEST(RecordWriter, SinkWriterRoadIn64BitModeWritesEightBytesPerSample) {
  CheckSinkWriterRoad<double>(1);
}

TEST(RecordWriter, SinkWriterTimesFollowTheFrameCountWithoutDrift) {
  RecordingTrack t(1);
  TempWavFile wav;
  ASSERT_HRESULT_SUCCEEDED(
      CreateWavSinkWriter(wav.path.c_str(), kRate, 1, 32, t.track->recordingState->sinkWriter.GetAddressOf()));
  for (int block = 0; block < 3; ++block) {
    t.Capture<float>(0, {0.5f});
    t.app->WriteRecordedChannel(t.track, 0);
  }
  // One frame lasts 208.33 units: three truncated durations would add up to 624.
  EXPECT_EQ(t.track->recordingState->writtenDuration, 625);
  EXPECT_EQ(t.Peaks(0), (std::vector<Peak>{{1, 0.5f}, {2, 0.5f}, {3, 0.5f}}));
}

TEST(RecordWriter, VideoArmedTrackWritesIntoTheVideoCaptureWriter) {
  RecordingTrack t(1);
  TempWavFile own;
  TempWavFile video;
  TrackRecording& state = *t.track->recordingState;
  ASSERT_HRESULT_SUCCEEDED(CreateWavSinkWriter(own.path.c_str(), kRate, 1, 32, state.sinkWriter.GetAddressOf()));
  ASSERT_HRESULT_SUCCEEDED(
      CreateWavSinkWriter(video.path.c_str(), kRate, 1, 32, state.videoCaptureWriter.GetAddressOf()));
  state.videoArmed = 1;
  t.Capture<float>(0, {0.5f, 0.25f});
  t.app->WriteRecordedChannel(t.track, 0);
  t.Close();
  EXPECT_EQ(AsSamples<float>(ReadFileBytes(video.path), kWavDataOffset), (std::vector<float>{0.5f, 0.25f}));
  EXPECT_TRUE(AsSamples<float>(ReadFileBytes(own.path), kWavDataOffset).empty());
}

bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 500 && !done(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

TEST(RecordWriter, ThreadDrainsArmedTracksOnWakeAndEndsOnStop) {
  RecordingTrack t(1);
  auto idle = AddTrackTo(t.scene);
  idle->forcedChannelCount = 1;
  t.app->ReallocTrackBuffers(idle, true);
  TempWavFile idleFile;
  idle->recordingState = MakeTrackRecording(1, OpenRecordingTake({idleFile.path}));
  idle->recordingState->part = AddPartAt(idle, 0);
  auto& idleFifo = *GetTrackRenderState(*idle)->channels[0].fifo;

  t.app->recording = 1;
  t.app->StartRecordWriter();
  EXPECT_EQ(t.app->runningRecordWriters.load(), 1u);
  t.Capture<float>(0, {0.5f, -0.25f});
  idleFifo.Append(std::vector<float>{0.125f}.data(), 4, nullptr, 1.0f);
  SetEvent(t.app->recordWriterWake.Get());
  EXPECT_TRUE(WaitUntil([&] { return t.Fifo(0).Size() == 0; }));
  EXPECT_EQ(idleFifo.Size(), 4u) << "a track that is not armed is not drained";

  SetEvent(t.app->recordWriterWake.Get());
  t.app->StopRecordWriter();
  EXPECT_EQ(t.app->runningRecordWriters.load(), 0u);
  EXPECT_EQ(RecordWriterThreadId.load(), 0u);
  t.Close();
  EXPECT_EQ(AsSamples<float>(ReadFileBytes(t.files[0]->path)), (std::vector<float>{0.5f, -0.25f}));
}

TEST(RecordWriter, StopRightAfterStartWaitsForTheThread) {
  RecordingTrack t(1);
  for (int i = 0; i < 3; ++i) {
    t.app->StartRecordWriter();
    t.app->StopRecordWriter();
    EXPECT_EQ(t.app->runningRecordWriters.load(), 0u);
  }
}

}  // namespace
