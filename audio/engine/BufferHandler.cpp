// W::OnAsioBuffer: the engine's single entry for one device buffer, and W::SeekMediaParts.
//
// One call prepares the per-buffer state under the engine mutex, runs the pre-mix step (MIDI
// dispatch, track render jobs) and the mix, then moves the play position and carries out what the
// new position triggers (loop, count-in, marker actions, re-preparation of MIDI).
//
// Real-time notes: everything on the common path reuses buffers sized earlier (the sizes are
// checked and only changed when the device buffer size or channel counts change). Allocation
// happens on size changes, marker actions (link presets, effect states) and when a MIDI
// re-collection thread is started, as the transport requires.
//
// Threads: the driver's callback thread or the offline render thread; the engine mutex serialises
// them with each other and with the change of the playing speed.
#include <windows.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "engine/AUX.h"
#include "engine/FileAudio.h"
#include "engine/LinkOperations.h"
#include "engine/EngineState.h"
#include "engine/PluginProcessing.h"
#include "engine/RecordingParts.h"
#include "engine/TrackChannels.h"
#include "engine/TrackStretch.h"
#include "fxfilters/REBUFFER.h"
#include "hosting/VSTPRESET.h"
#include "hosting/VV.h"
#include "model/AE.h"
#include "model/EFFX.h"
#include "model/LINK.h"
#include "model/MARKER.h"
#include "model/PART.h"
#include "model/TRACK.h"
#include "shell/W.h"
#include "text/GuidText.h"
#include "xml3/XML3.h"

namespace {

// Sizes one channel-buffer entry's vectors to `bytes` and points its accumulators at vector a.
void SizeChannelBuffer(EngineChannelBuffer& entry, size_t bytes) {
  if (entry.a.size() != bytes) {
    entry.a.assign(bytes, 0);
  }
  if (entry.b.size() != bytes) {
    entry.b.assign(bytes, 0);
  }
  entry.acc32.buffer = reinterpret_cast<float*>(entry.a.data());
  entry.acc64.buffer = reinterpret_cast<double*>(entry.a.data());
}

bool SamePosition(const AsioSamples& a, const AsioSamples& b) noexcept {
  return a.hi == b.hi && a.lo == b.lo;
}

// Carries out the marker's GUID list: link presets, plug-in presets, then (effect, state) pairs.
void ApplyMarkerGuids(W& app, AE& scene, MARKER& marker) {
  for (const GUID& g : marker.guids) {
    for (const W::LINKPRESET& preset : app.linkPresets) {
      if (!IsEqualGUID(preset.g, g)) {
        continue;
      }
      std::vector<LINK> copy;
      copy.reserve(preset.links.size());
      for (const auto& link : preset.links) {
        if (link) {
          copy.push_back(*link);
        }
      }
      scene.ModifyLinksNoResult([&copy](std::vector<LINK>& links) { links = std::move(copy); });
      scene.PruneLinks();
      scene.NotifyViews(0);
    }
    for (const auto& instance : app.vsts) {
      if (!instance || !instance->host) {
        continue;
      }
      for (const auto& preset : instance->presets) {
        if (!preset || !IsEqualGUID(preset->g, g)) {
          continue;
        }
        if (!preset->state.empty()) {
          instance->host->PutState(preset->state);
        }
        for (size_t i = 0; i < preset->parameters.size(); ++i) {
          instance->host->SetParameter(static_cast<int32_t>(i), preset->parameters[i].value);
        }
      }
    }
  }
  // Pairs (effect GUID, state GUID); an unpaired last entry is not a pair.
  for (size_t i = 0; i + 1 < marker.guids.size(); i += 2) {
    const GUID& effectGuid = marker.guids[i];
    const GUID& stateGuid = marker.guids[i + 1];
    std::shared_ptr<EFFX> found;
    for (const auto& track : scene.tracks) {
      if (!track || found) {
        continue;
      }
      for (const auto& effect : track->effects) {
        if (effect && IsEqualGUID(effect->clsid, effectGuid)) {
          found = effect;
          break;
        }
      }
      for (const auto& part : track->parts) {
        if (!part || found) {
          continue;
        }
        for (const auto& effect : part->effects) {
          if (effect && IsEqualGUID(effect->clsid, effectGuid)) {
            found = effect;
            break;
          }
        }
      }
    }
    if (!found) {
      continue;
    }
    for (const auto& element : app.effectPresets) {
      if (!element) {
        continue;
      }
      const auto attribute = element->GetVariable("guid");
      if (!attribute || !IsEqualGUID(GuidFromXmlText(attribute->GetValue()), stateGuid)) {
        continue;
      }
      found->LoadXml(*element);
      found->BuildParameterList();
      break;
    }
  }
}

// Step 22 of the handler: the action of the next marker, once the position has reached it.
void RunMarkerAction(W& app, AE& scene, AudioEngineState& state, uint32_t sampleRate) {
  std::shared_ptr<MARKER> marker = state.nextMarkerAction;
  if (!marker) {
    return;
  }
  (void)sampleRate;
  if (!marker->guids.empty() && marker->actionCounter == 0) {
    ApplyMarkerGuids(app, scene, *marker);
    ++marker->actionCounter;
    return;
  }
  if (marker->GoValid) {
    if (marker->actionCounter < marker->NumGoLoops) {
      ++marker->actionCounter;
      const uint64_t target = scene.BeatToSample(scene.PositionToBeat(marker->gopos));
      app.OnPlayRangeEnd(&target, false);
    }
    return;
  }
  // Markers carry no snapshot of their own; the window-message kind posts its address.
  if (marker->ToTempo2 != 0) {
    if (app.hMainWindow) {
      PostMessageW(app.hMainWindow, kMarkerWindowMessage, 0, reinterpret_cast<LPARAM>(marker.get()));
    }
  }
}

}  // namespace

AsioTime* W::OnAsioBuffer(AsioTime* time, int32_t index, int32_t directProcess, bool offline) {
  AudioEngineState* state = engine.get();
  if (!state) {
    return nullptr;
  }
  std::lock_guard lock(EngineMutex());
  const EngineDeviceView device = EngineDevice(*this);
  if (state->inputLatency == 0 && state->outputLatency == 0 && device.driver) {
    long in = 0;
    long out = 0;
    if (device.driver->getLatencies(&in, &out) == ASE_OK) {
      state->inputLatency = static_cast<int32_t>(in);
      state->outputLatency = static_cast<int32_t>(out);
    }
  }
  AudioThreadId.store(GetCurrentThreadId());

  const bool isPlaying = offline || playing.load();
  std::shared_ptr<AE> scene = currentScene;
  if (!scene || device.bufferSize <= 0) {
    return &state->currentTime;
  }
  const size_t channelCount = static_cast<size_t>(device.inputs) + device.outputs;
  try {
    if (state->deviceChannels.size() != channelCount) {
      state->deviceChannels.resize(channelCount);
    }
    const float speed = scene->playingmodifier;
    uint64_t blockLength = static_cast<uint64_t>(device.bufferSize);
    if (std::fabs(speed - 1.0f) >= 0.001f) {
      blockLength = static_cast<uint64_t>(static_cast<float>(device.bufferSize) * speed);
    }

    // Channel FIFOs hold only what a recording still has to write.
    scene->links->ReadLocked(PrepareTrackBuffers{this});

    // Master strip buffers and the feeds that point at them; the buses' inputs are emptied.
    const size_t feedFloats = static_cast<size_t>(device.bufferSize) * (device.wide ? 2 : 1);
    for (MixerStrip& strip : scene->masterStrips) {
      if (strip.buffer.size() != feedFloats) {
        strip.buffer.resize(feedFloats, 0.0f);
      }
    }
    for (const auto& bus : scene->aux) {
      if (bus) {
        bus->ClearInputs();
      }
    }
    state->outputFeed32.buffer = scene->masterStrips[0].buffer.data();
    state->outputFeed64.buffer = reinterpret_cast<double*>(scene->masterStrips[0].buffer.data());
    state->inputFeed32.buffer = scene->masterStrips[1].buffer.data();
    state->inputFeed64.buffer = reinterpret_cast<double*>(scene->masterStrips[1].buffer.data());

    ClearPluginProcessedFlags(*this);
    for (const auto& track : scene->tracks) {
      if (!track) {
        continue;
      }
      for (const auto& effect : track->effects) {
        if (effect) {
          effect->processed = 0;
        }
      }
      for (const auto& part : track->parts) {
        if (!part) {
          continue;
        }
        for (const auto& effect : part->effects) {
          if (effect) {
            effect->processed = 0;
          }
        }
      }
    }

    // End of the play range.
    const uint64_t stopAt = state->stopPosition.load();
    if (state->countInRemaining.load() == 0 && stopAt != 0 && playPosition >= stopAt && playing.load()) {
      const SAMPLERANGE range = scene->range3;
      if (state->loop.load() && static_cast<int64_t>(device.sampleRate / 8) < range.length) {
        const uint64_t target = static_cast<uint64_t>(range.start);
        OnPlayRangeEnd(&target, false);
      } else {
        OnPlayRangeEnd(nullptr, true);
      }
    }

    if (time) {
      std::memcpy(&state->currentTime, time, sizeof(AsioTime));
    }

    const size_t scratchFloats = static_cast<size_t>(device.bufferSize) * (device.wide ? 2 : 1);
    if (state->mixScratch.size() != scratchFloats) {
      state->mixScratch.assign(scratchFloats, 0.0f);
    }
    const size_t channelBytes = static_cast<size_t>(device.bufferSize) * device.width;
    if (state->channelBuffers.size() != channelCount) {
      state->channelBuffers.clear();
      for (size_t i = 0; i < channelCount; ++i) {
        state->channelBuffers[static_cast<int32_t>(i)];
      }
    }
    for (auto& [key, entry] : state->channelBuffers) {
      SizeChannelBuffer(entry, channelBytes);
    }
    if (state->inputFetched.size() != device.inputs) {
      state->inputFetched.resize(device.inputs);
    }

    if (offlineRender.load() && !offline) {
      state->previousTime = state->currentTime;
      return &state->currentTime;
    }

    for (auto& [key, entry] : state->channelBuffers) {
      std::memset(entry.a.data(), 0, channelBytes);
      entry.acc32.count = 0;
      entry.acc64.count = 0;
    }
    std::fill(state->inputFetched.begin(), state->inputFetched.end(), 0);

    const bool countIn = state->countInRemaining.load() != 0;
    if (isPlaying && !countIn) {
      try {
        DispatchMidiAtPosition(*scene, playPosition, blockLength);
      } catch (...) {
        if (EngineRethrowSwitch.load() == 1) {
          throw;
        }
      }
      RenderTracksAtPosition();
    }

    int32_t inputUsed = 0;
    RunMix(time, index, directProcess, &inputUsed, offline);

    if (inputUsed && recording.load() != 0 && state->countInRemaining.load() == 0 && !offline &&
        recordWriterWake.Valid()) {
      SetEvent(recordWriterWake.Get());
    }

    if (isPlaying) {
      const AsioSamples& now = state->currentTime.timeInfo.samplePosition;
      const AsioSamples& before = state->previousTime.timeInfo.samplePosition;
      uint64_t advance = static_cast<uint64_t>(device.bufferSize);
      if (!SamePosition(now, before)) {
        advance = static_cast<uint32_t>(static_cast<uint32_t>(now.lo) - static_cast<uint32_t>(before.lo));
      }
      if (std::fabs(speed - 1.0f) >= 0.001f) {
        advance = static_cast<uint64_t>(static_cast<float>(advance) * speed);
      }
      if (reversePlay.load()) {
        if (playPosition > advance) {
          playPosition -= advance;
        } else {
          playPosition = 0;
          Stop(0, 0);
        }
      } else {
        playPosition += advance;
      }
      const SAMPLERANGE range = scene->range3;
      const uint64_t loopEnd = static_cast<uint64_t>(range.start) + static_cast<uint64_t>(range.length);
      if (state->loop.load() && recording.load() != 0 && range.length > 0 && playPosition >= loopEnd) {
        // The pass ends as a take of the next one (file work on this thread; no dialog, no wait
        // for the main thread).
        WrapLoopRecording(*this, static_cast<uint64_t>(range.start));
      }
      const int64_t remaining = state->countInRemaining.load();
      if (remaining < device.bufferSize) {
        if (remaining != 0) {
          playPosition = state->countInReturn.load();
        }
        state->countInRemaining.store(0);
      } else {
        const int64_t left = remaining - device.bufferSize;
        state->countInRemaining.store(left);
        if (left == 0) {
          playPosition = state->countInReturn.load();
        }
      }
    }

    state->previousTime = state->currentTime;

    const int64_t tail = state->afterStopTail.load();
    if (tail != 0) {
      state->afterStopTail.store(std::max<int64_t>(0, tail - device.bufferSize));
    }

    if (isPlaying && recording.load() == 0 && state->nextMarkerAction &&
        playPosition >= state->nextMarkerPosition && state->countInRemaining.load() == 0) {
      RunMarkerAction(*this, *scene, *state, device.sampleRate);
    }

    const int32_t request = state->reprepareRequest.load();
    if (request == 1) {
      state->reprepareRequest.store(0);
      const uint64_t at = playPosition;
      std::thread([this, at] { CollectPlaybackMidi(at, 1); }).detach();
    } else if (request == 2) {
      state->reprepareRequest.store(0);
      for (const auto& instance : vsts) {
        if (instance) {
          instance->SendMidiPanic(instance->host.get());
        }
      }
      CollectPlaybackMidi(playPosition, 2);
    }

    if (device.driver) {
      device.driver->outputReady();
    }
    if (state->renderWaitState.load() == 2 && state->renderWaitEvent) {
      SetEvent(state->renderWaitEvent);
    }
    if (HANDLE done = BufferDoneEvent.load()) {
      SetEvent(done);
    }
  } catch (...) {
    if (EngineRethrowSwitch.load() == 1) {
      throw;
    }
  }
  return &state->currentTime;
}

void W::SeekMediaParts(uint64_t position, std::shared_ptr<TRACK> onlyTrack, std::shared_ptr<PART> onlyPart,
                       int32_t flag) {
  (void)flag;
  const uint32_t rate = GetAudioDeviceSampleRate(audioDevice);
  std::shared_ptr<AE> scene = currentScene;
  if (!scene) {
    return;
  }
  for (const auto& track : scene->tracks) {
    if (!track || (onlyTrack && track != onlyTrack)) {
      continue;
    }
    // Tracks have no start offset of their own: the track-relative position is the position.
    const uint64_t relative = position;
    for (const auto& part : track->parts) {
      if (!part || (onlyPart && part != onlyPart)) {
        continue;
      }
      // The part-relative position; a part that starts later is read from its beginning.
      const uint64_t partOffset = relative > part->pos ? relative - part->pos : 0;
      SeekFileAudio(*part, partOffset, rate);
    }
  }
}
