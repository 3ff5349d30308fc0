// The record writer thread and its drain (see RecordWriter.h).
//
// Lock order: the track's record mutex (writer thread only), then the drain mutex (try_lock), then
// one FIFO mutex at a time (inside REBUFFER::Read); W::peakListLock is taken alone, after the FIFO
// mutexes have been released. W::recordingLock (inside W::GetRecordingPart) is taken and released
// before any of them.
#include "engine/RecordWriter.h"

#include <mfapi.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "fxfilters/REBUFFER.h"
#include "dispatch/FileWrite.h"
#include "engine/NonLinearSum.h"
#include "engine/TrackChannels.h"
#include "model/AE.h"
#include "model/TRACK.h"
#include "paths/Paths.h"
#include "shell/W.h"

std::atomic<DWORD> RecordWriterThreadId{0};

RECORDINGTAKE::~RECORDINGTAKE() {
  for (Channel& channel : channels) {
    if (channel.file != INVALID_HANDLE_VALUE) {
      CloseHandle(channel.file);
    }
  }
}

std::shared_ptr<RECORDINGTAKE> OpenRecordingTake(const std::vector<std::wstring>& paths) {
  auto take = std::make_shared<RECORDINGTAKE>();
  take->channels.resize(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    take->channels[i].path = paths[i];
    take->channels[i].file = CreateFileW(paths[i].c_str(), GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  return take;
}

std::shared_ptr<TrackRecording> MakeTrackRecording(size_t channels, std::shared_ptr<RECORDINGTAKE> take) {
  auto state = std::make_shared<TrackRecording>();
  state->take = std::move(take);
  state->drainBuffers.assign(channels, std::vector<uint8_t>(kRecordDrainBytes));
  return state;
}

namespace {

// The number of channel records of `track` (0 before its engine state is made).
uint64_t ChannelRecordCount(TRACK& track) {
  const TrackRenderState* state = GetTrackRenderState(track);
  return state ? state->channels.size() : 0;
}

// The FIFO of channel record `channel` (which must exist); may be null.
std::shared_ptr<REBUFFER> ChannelFifo(TRACK& track, uint64_t channel) {
  TrackRenderState* state = GetTrackRenderState(track);
  return state && channel < state->channels.size() ? state->channels[channel].fifo : nullptr;
}

// The largest magnitude of `frames` samples of width `sampleBytes`, as a float.
float BlockPeak(const uint8_t* block, uint64_t frames, uint32_t sampleBytes) {
  if (sampleBytes == 8) {
    return static_cast<float>(PeakMagnitude(reinterpret_cast<const double*>(block), frames));
  }
  return PeakMagnitude(reinterpret_cast<const float*>(block), frames);
}

// Writes one interleaved block of `channels` drain buffers of `bytes` bytes each to `writer`.
// Answers the first failing media call's result.
HRESULT WriteInterleaved(IMFSinkWriter* writer, DWORD stream, const std::vector<std::vector<uint8_t>>& buffers,
                         uint64_t channels, uint64_t bytes, uint32_t sampleBytes, int64_t time,
                         int64_t duration) {
  const DWORD total = static_cast<DWORD>(bytes * channels);
  Microsoft::WRL::ComPtr<IMFMediaBuffer> buffer;
  HRESULT hr = MFCreateMemoryBuffer(total, &buffer);
  if (FAILED(hr)) {
    return hr;
  }
  BYTE* out = nullptr;
  hr = buffer->Lock(&out, nullptr, nullptr);
  if (FAILED(hr)) {
    return hr;
  }
  if (channels == 1) {
    std::memcpy(out, buffers[0].data(), static_cast<size_t>(bytes));
  } else {
    const uint64_t frames = bytes / sampleBytes;
    for (uint64_t i = 0; i < frames; ++i) {
      for (uint64_t j = 0; j < channels; ++j) {
        std::memcpy(out + (i * channels + j) * sampleBytes, buffers[j].data() + i * sampleBytes,
                    sampleBytes);
      }
    }
  }
  buffer->Unlock();
  if (FAILED(hr = buffer->SetCurrentLength(total))) {
    return hr;
  }
  Microsoft::WRL::ComPtr<IMFSample> sample;
  if (FAILED(hr = MFCreateSample(&sample)) || FAILED(hr = sample->AddBuffer(buffer.Get())) ||
      FAILED(hr = sample->SetSampleTime(time)) || FAILED(hr = sample->SetSampleDuration(duration))) {
    return hr;
  }
  return writer->WriteSample(stream, sample.Get());
}

}  // namespace

void W::WriteRecordedChannel(std::shared_ptr<TRACK> track, uint64_t channel) {
  const std::shared_ptr<TRACK> held = std::move(track);
  if (!held) {
    return;
  }
  const uint32_t rate = GetAudioDeviceSampleRate(audioDevice);
  if (!GetRecordingPart(rate, held, false)) {
    return;
  }
  const std::shared_ptr<TrackRecording> recordingState = held->recordingState;
  const std::shared_ptr<RECORDINGTAKE> take = recordingState ? recordingState->take : nullptr;
  if (!take) {
    return;
  }
  TrackRecording& state = *recordingState;
  if (channel >= ChannelRecordCount(*held)) {
    return;
  }
  std::shared_ptr<REBUFFER> fifo = ChannelFifo(*held, channel);
  if (!fifo) {
    ReallocTrackBuffers(held, false);
    if (channel >= ChannelRecordCount(*held) || !(fifo = ChannelFifo(*held, channel))) {
      return;
    }
  }
  if (state.alternateCapture) {
    return;
  }
  Microsoft::WRL::ComPtr<IMFSinkWriter> writer = state.sinkWriter;
  DWORD stream = state.streamIndex;
  if (state.videoArmed && state.videoCaptureWriter) {
    writer = state.videoCaptureWriter;
    stream = state.videoCaptureStreamIndex;
  }
  if (writer && channel != 0) {
    return;
  }
  if (!writer && (channel >= take->channels.size() ||
                  take->channels[channel].file == INVALID_HANDLE_VALUE)) {
    return;
  }
  std::unique_lock drain(state.drainMutex, std::try_to_lock);
  if (!drain.owns_lock() || channel >= state.drainBuffers.size()) {
    return;
  }
  std::vector<uint8_t>& block = state.drainBuffers[channel];
  const uint64_t d = fifo->Read(block.data(), std::min<size_t>(kRecordDrainBytes, block.size()), 0, 0);
  if (d == 0) {
    return;
  }
  const uint32_t sampleBytes = sampleFormat == 1 ? 8 : 4;
  const uint64_t frames = d / sampleBytes;
  int64_t peakPosition = 0;
  if (writer) {
    const uint64_t n = std::min<uint64_t>(held->GetChannelCount(true), state.drainBuffers.size());
    for (uint64_t m = 1; m < n; ++m) {
      std::vector<uint8_t>& other = state.drainBuffers[m];
      const std::shared_ptr<REBUFFER> otherFifo = ChannelFifo(*held, m);
      const size_t taken = otherFifo ? otherFifo->Read(other.data(), static_cast<size_t>(d), 0, 0) : 0;
      std::memset(other.data() + taken, 0, static_cast<size_t>(d - taken));
    }
    // Times come from the frame count, so that truncated block durations never add up to drift.
    const uint64_t after = state.writtenFrames + frames;
    const auto time = static_cast<int64_t>(SamplesToHns(state.writtenFrames, rate));
    const auto end = static_cast<int64_t>(SamplesToHns(after, rate));
    if (FAILED(WriteInterleaved(writer.Get(), stream, state.drainBuffers, std::max<uint64_t>(n, 1), d,
                                sampleBytes, time, end - time))) {
      return;
    }
    state.writtenFrames = after;
    state.writtenDuration = end;
    peakPosition = static_cast<int64_t>(after);
  } else {
    HANDLE file = take->channels[channel].file;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
      return;
    }
    peakPosition = size.QuadPart / sampleBytes;
    LARGE_INTEGER end{};
    if (!SetFilePointerEx(file, end, nullptr, FILE_END) || WriteFileFully(file, block.data(), d) != d) {
      return;
    }
  }
  if (channel >= take->channels.size()) {
    return;
  }
  const float peak = BlockPeak(block.data(), frames, sampleBytes);
  AcquireSRWLockExclusive(&peakListLock);
  auto& peaks = take->channels[channel].peaks;
  if (peaks.capacity() < 30000) {
    peaks.reserve(30000);
  }
  peaks.emplace_back(peakPosition, peak);
  ReleaseSRWLockExclusive(&peakListLock);
}

void DrainRecordedTrack(W& app, const std::shared_ptr<TRACK>& track) {
  if (!track || !track->recordingState) {
    return;
  }
  const uint64_t channels = ChannelRecordCount(*track);
  auto queued = [&] {
    uint64_t bytes = 0;
    for (uint64_t c = 0; c < channels; ++c) {
      const std::shared_ptr<REBUFFER> fifo = ChannelFifo(*track, c);
      bytes += fifo ? fifo->Size() : 0;
    }
    return bytes;
  };
  // Channel 0 drains every channel on the sink-writer road; a pass that moves nothing ends it.
  for (uint64_t before = queued(); before != 0;) {
    for (uint64_t c = 0; c < channels; ++c) {
      app.WriteRecordedChannel(track, c);
    }
    const uint64_t after = queued();
    if (after >= before) {
      return;
    }
    before = after;
  }
}

int W::RecordWriterThread() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
  RecordWriterThreadId.store(GetCurrentThreadId());
  const HANDLE events[2] = {recordWriterWake.Get(), recordWriterStop.Get()};
  DWORD result = WaitForMultipleObjects(2, events, FALSE, INFINITE);
  while (result == WAIT_OBJECT_0) {
    std::shared_ptr<AE> project = currentScene;
    if (project) {
      for (const std::shared_ptr<TRACK>& track : project->tracks) {
        if (!recording.load() || !track || !track->armed) {
          continue;
        }
        // One read of the state: the main thread or a loop wrap may replace it meanwhile, and the
        // local reference keeps the locked state alive until the drain is done.
        const std::shared_ptr<TrackRecording> state = track->recordingState;
        if (!state) {
          continue;
        }
        std::lock_guard lock(state->recordMutex);
        const uint64_t channels = track->GetChannelCount(true);
        for (uint64_t c = 0; c < channels; ++c) {
          WriteRecordedChannel(track, c);
        }
      }
    }
    result = WaitForMultipleObjects(2, events, FALSE, INFINITE);
  }
  RecordWriterThreadId.store(0);
  runningRecordWriters.fetch_sub(1);
  return static_cast<int>(result);
}

void W::StartRecordWriter() {
  StopRecordWriter();
  if (!recordWriterWake.Valid()) {
    recordWriterWake.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  }
  if (!recordWriterStop.Valid()) {
    recordWriterStop.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  }
  ResetEvent(recordWriterWake.Get());
  ResetEvent(recordWriterStop.Get());
  runningRecordWriters.fetch_add(1);
  std::thread([this] { RecordWriterThread(); }).detach();
}

void W::StopRecordWriter() {
  if (recordWriterStop.Valid()) {
    SetEvent(recordWriterStop.Get());
  }
  while (runningRecordWriters.load() != 0) {
    Sleep(100);
  }
}
