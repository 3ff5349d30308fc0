// The transport around the engine (see Transport.h).
#include "engine/Transport.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/AsioHost.h"
#include "engine/EngineState.h"
#include "engine/FileAudio.h"
#include "engine/LinkMixing.h"
#include "engine/MidiRender.h"
#include "engine/PartRender.h"
#include "engine/PlaybackSupport.h"
#include "engine/PluginProcessing.h"
#include "engine/RecordWriter.h"
#include "engine/TrackChannels.h"
#include "engine/TrackStretch.h"
#include "hosting/VV.h"
#include "model/AE.h"
#include "model/MARKER.h"
#include "model/PART.h"
#include "model/TRACK.h"
#include "shell/W.h"

void ClearRetiredRecordings(W& app) {
  AcquireSRWLockExclusive(&app.retiredRecordingsLock);
  app.retiredRecordings.clear();
  ReleaseSRWLockExclusive(&app.retiredRecordingsLock);
}

void PrepareEngineBuffers(W& app) {
  AudioEngineState& state = EnsureEngineState(app);
  const EngineDeviceView device = EngineDevice(app);
  if (device.bufferSize <= 0) {
    return;
  }
  std::lock_guard lock(EngineMutex());
  const size_t channels = static_cast<size_t>(device.inputs) + device.outputs;
  state.deviceChannels.resize(channels);
  for (DeviceChannelRecord& record : state.deviceChannels) {
    record.copy32.reserve(static_cast<size_t>(device.bufferSize));
    record.copy64.reserve(static_cast<size_t>(device.bufferSize));
  }
  const size_t bytes = static_cast<size_t>(device.bufferSize) * device.width;
  if (state.channelBuffers.size() != channels) {
    state.channelBuffers.clear();
  }
  for (size_t i = 0; i < channels; ++i) {
    EngineChannelBuffer& entry = state.channelBuffers[static_cast<int32_t>(i)];
    entry.a.assign(bytes, 0);
    entry.b.assign(bytes, 0);
    entry.acc32.buffer = reinterpret_cast<float*>(entry.a.data());
    entry.acc64.buffer = reinterpret_cast<double*>(entry.a.data());
  }
  state.mixScratch.assign(static_cast<size_t>(device.bufferSize) * (device.wide ? 2 : 1), 0.0f);
  state.inputFetched.assign(device.inputs, 0);
  state.outputLinkCounts.reserve(device.outputs);
  if (std::shared_ptr<AE> scene = app.currentScene) {
    for (MixerStrip& strip : scene->masterStrips) {
      strip.buffer.assign(static_cast<size_t>(device.bufferSize) * (device.wide ? 2 : 1), 0.0f);
    }
  }
}

void W::PrepareTransport() {
  if (runningRecordWriters.load() != 0) {
    StopRecordWriter();
  }
  ClearRetiredRecordings(*this);
  // Silences the MIDI outputs and every plug-in instance and empties every track's buffers.
  ResetMidiAndTrackBuffers(true);

  std::shared_ptr<AE> scene = GetCurrentAE();
  const EngineDeviceView device = EngineDevice(*this);
  PrepareEngineBuffers(*this);
  const uint64_t block = static_cast<uint64_t>(std::max<int32_t>(TrackBlockLength(*this), device.bufferSize));
  for (const auto& track : scene->tracks) {
    if (!track) {
      continue;
    }
    ReallocTrackBuffers(track, false);
    PrepareSpeedResampling(*track, static_cast<uint64_t>(TrackBlockLength(*this)),
                           static_cast<uint64_t>(device.bufferSize), device.wide);
    PreparePartRender(*this, track, block);
    PrepareTrackStretch(*this, *track, block);
    for (const auto& part : track->parts) {
      if (part && part->GetFileVideoData()) {
        PrepareFileAudio(part.get(), this, block);
      }
    }
  }
  PrepareMidiRender(*this, scene->tracks, device.sampleRate, static_cast<int32_t>(block));
  PreparePluginsForTransport(*this, device.sampleRate, static_cast<int32_t>(block));

  StartRecordWriter();
  PrepareMetronome();
}

HRESULT W::CloseAudioDevice() {
  IAsioDriver* driver = asioDriver.instance;
  if (!driver) {
    return S_OK;
  }
  driver->stop();
  if (AudioEngineState* state = engine.get()) {
    std::lock_guard lock(EngineMutex());
    state->channelBuffers.clear();
  }
  return driver->disposeBuffers();
}

void W::Stop(int32_t a, int32_t b) {
  (void)a;
  (void)b;
  const bool wasMasterRecording = engine && engine->masterRecording.load();
  if (recording.load() != 0) {
    recordingsToFinish.store(true);
  }
  playing.store(false);
  RequestDravisFlush(*this);
  recording.store(0);
  if (AudioEngineState* state = engine.get()) {
    const uint32_t rate = GetAudioDeviceSampleRate(audioDevice);
    state->afterStopTail.store(static_cast<int64_t>(rate) * 4);
    state->countInRemaining.store(0);
  }
  StopNotificationCountdown.store(3);
  if (recordWriterStop.Valid()) {
    SetEvent(recordWriterStop.Get());
  }
  // The conversion of the master recording waits for a dialog; it must not run inside a buffer.
  if (wasMasterRecording && AudioThreadId.load() != GetCurrentThreadId()) {
    FinishMasterRecording();
  }
  // Finishing the tracks' recordings changes part lists and shows the results; a stop on the audio
  // thread leaves it to the next stop on the main thread, after the writer thread has ended.
  if (AudioThreadId.load() != GetCurrentThreadId() && recordingsToFinish.exchange(false)) {
    // A buffer in progress may be wrapping the recording loop; the next one sees the stop.
    { std::lock_guard engine(EngineMutex()); }
    StopRecordWriter();
    ClearRetiredRecordings(*this);
    FinishRecordings(false);
  }
  FindNextActionMarker(0, true);
}

void W::OnPlayRangeEnd(const uint64_t* target, bool restart) {
  (void)restart;
  if (target) {
    SetPlayPosition(*target, true);
    return;
  }
  AudioEngineState* state = engine.get();
  std::shared_ptr<AE> scene = currentScene;
  if (state && scene && state->loop.load() && scene->range3.length > 0) {
    SetPlayPosition(static_cast<uint64_t>(scene->range3.start), true);
    return;
  }
  Stop(0, 0);
}

void W::SetPlayPosition(uint64_t position, bool notify) {
  playPosition = position;
  if (notify && playing.load()) {
    // Playback restarts at the new position: nothing of the old one may sound on. The emptied
    // track buffers keep their capacity, so the next buffer allocates nothing.
    ResetAfterJump(*this, position);
  }
  FindNextActionMarker(position, false);
}

void W::FindNextActionMarker(uint64_t position, bool reset) {
  AudioEngineState* state = engine.get();
  std::shared_ptr<AE> scene = currentScene;
  if (!state || !scene) {
    return;
  }
  if (reset) {
    for (const auto& marker : scene->markers) {
      if (marker) {
        marker->actionCounter = 0;
      }
    }
  }
  state->nextMarkerAction.reset();
  state->nextMarkerPosition = ~0ull;
  for (const auto& marker : scene->markers) {
    if (!marker || !IsActionMarker(*marker)) {
      continue;
    }
    const uint64_t at = scene->BeatToSample(scene->PositionToBeat(marker->pos));
    if (at >= position) {
      state->nextMarkerAction = marker;
      state->nextMarkerPosition = at;
      return;
    }
  }
}

void W::RequestMidiRecollect() {
  AudioEngineState* state = engine.get();
  if (!state || !playing.load()) {
    return;
  }
  int32_t expected = state->reprepareRequest.load();
  if (expected <= 0) {
    state->reprepareRequest.compare_exchange_strong(expected, 1);
  }
}

void W::SetPlayingSpeed(float speed) {
  if (std::isnan(speed)) {
    speed = 1.0f;
  }
  speed = std::clamp(speed, 0.01f, 2.0f);
  std::shared_ptr<AE> scene = currentScene;
  if (!scene) {
    return;
  }
  {
    std::lock_guard engineLock(EngineMutex());
    std::lock_guard midiLock(MidiDispatchMutex());
    scene->playingmodifier = speed;
  }
  const EngineDeviceView device = EngineDevice(*this);
  for (const auto& track : scene->tracks) {
    if (track) {
      ReallocTrackBuffers(track, false);
      std::lock_guard engineLock(EngineMutex());
      PrepareSpeedResampling(*track, static_cast<uint64_t>(TrackBlockLength(*this)),
                             static_cast<uint64_t>(device.bufferSize), device.wide);
    }
  }
}

void W::ResetMidiAndTrackBuffers(bool controllersOnly) {
  // The instances' panic is "all notes off" on every channel whichever the request.
  (void)controllersOnly;
  SilenceMidiOutputsAndPlugins(*this);
  std::shared_ptr<AE> scene = currentScene;
  if (!scene) {
    return;
  }
  for (const auto& track : scene->tracks) {
    if (track && GetTrackRenderState(*track)) {
      track->BufferOp(kBufferEmptyAll, std::any());
    }
  }
}
