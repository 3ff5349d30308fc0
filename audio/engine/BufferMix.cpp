// W::RunMix and W::MixBuffer: one device buffer of the current scene mixed from its tracks, buses,
// inputs and links into the device outputs, in a fixed order of stages. Every stage lives with
// its own subject (DeviceInputs, TrackJobs, StoppedInstances, LinkMixing, AuxBus, Metronome,
// OutputStage); this file only holds the order and the small stages in between.
//
// Threads: the thread that runs the device buffer, under the engine mutex and the shared lock of
// the scene's links for the whole mix (link edits wait for the end of the buffer). Only the track
// effects jobs run on other threads (pool modes).
#include <windows.h>

#include <cmath>

#include "engine/AUX.h"
#include "engine/AuxBus.h"
#include "engine/EngineState.h"
#include "hosting/VV.h"
#include "mixer/LINKDEVICE.h"
#include "model/AE.h"
#include "model/LINK.h"
#include "model/TRACK.h"
#include "shell/W.h"

namespace {

// Stage 2: per device output, the links that end at it; and how many outputs have any.
void CountOutputLinkTargets(const std::vector<LINK>& links, AudioEngineState& state) {
  std::fill(state.outputLinkCounts.begin(), state.outputLinkCounts.end(), 0);
  for (const LINK& link : links) {
    const auto& device = link.to.device;
    const auto& port = link.to.port;
    if (!device || !port || device->kind != kLinkDeviceAudio) {
      continue;
    }
    const size_t channel = static_cast<size_t>(port->index);
    if (channel >= state.outputLinkCounts.size()) {
      state.outputLinkCounts.resize(channel + 1, 0);
    }
    ++state.outputLinkCounts[channel];
  }
  size_t used = 0;
  for (const int32_t count : state.outputLinkCounts) {
    if (count > 0) {
      ++used;
    }
  }
  state.linkedOutputs = used;
}

bool BusFeedsTrack(const std::vector<LINK>& links) {
  for (const LINK& link : links) {
    if (link.to.track && link.from.device && link.from.device->kind == kLinkDeviceAux) {
      return true;
    }
  }
  return false;
}

}  // namespace

void W::RunMix(AsioTime* time, int32_t index, int32_t directProcess, int32_t* inputUsed, bool offline) {
  AudioEngineState* state = engine.get();
  std::shared_ptr<AE> scene = currentScene;
  if (!state || !scene) {
    return;
  }
  const EngineDeviceView device = EngineDevice(*this);
  const size_t channels = static_cast<size_t>(device.inputs) + device.outputs;
  if (state->deviceChannels.size() != channels) {
    state->deviceChannels.resize(channels);
  }
  auto links = scene->links->Read();
  MixBuffer(*links, time, index, directProcess, inputUsed, offline);
}

void W::MixBuffer(const std::vector<LINK>& links, AsioTime* time, int32_t index, int32_t directProcess,
                  int32_t* inputUsed, bool offline) {
  (void)time;
  (void)directProcess;
  AudioEngineState* state = engine.get();
  std::shared_ptr<AE> scene = currentScene;
  if (!state || !scene || !inputUsed) {
    return;
  }
  const EngineDeviceView device = EngineDevice(*this);
  const bool isPlaying = playing.load();
  const DWORD tickCount = GetTickCount();
  auto countIn = [state] { return state->countInRemaining.load() != 0; };

  CountOutputLinkTargets(links, *state);
  FetchLinkedInputs(links, true, index, inputUsed);
  UpdateBusSoloReach(*scene, links);
  if (!*inputUsed && !countIn() && BusFeedsTrack(links)) {
    *inputUsed = 1;
  }
  SizeLinkedTrackChannels(links);

  int32_t blockLength = device.bufferSize;
  const float speed = scene->playingmodifier;
  if (std::fabs(speed - 1.0f) >= 0.001f) {
    blockLength = static_cast<int32_t>(static_cast<float>(device.bufferSize) * speed);
  }
  if (!countIn()) {
    RunTrackEffectJobs(links, blockLength);
  }
  RunSharedEffects(blockLength);

  // Stop notifications: the main window hears of the stop on the next buffers.
  const int32_t notifications = StopNotificationCountdown.load();
  if (notifications > 0) {
    if (isPlaying) {
      StopNotificationCountdown.store(0);
    } else {
      if (hMainWindow) {
        PostMessageW(hMainWindow, kStopNotificationMessage, 0, 0);
      }
      StopNotificationCountdown.store(notifications - 1);
    }
  }

  for (const auto& track : scene->tracks) {
    if (track) {
      track->level = 0.0f;
    }
  }

  // While stopped: live instruments and live input through the effect chains.
  if (!isPlaying && !offlineRender.load()) {
    for (const auto& instance : vsts) {
      ProcessStoppedInstance(links, instance, nullptr, true);
    }
    for (const auto& track : scene->tracks) {
      TrackEffectsJob(track.get(), device.bufferSize, false, nullptr, 1, 0);
    }
  }

  MixLinks(links, static_cast<uint64_t>(blockLength), tickCount);

  if (recording.load() != 0) {
    for (const auto& track : scene->tracks) {
      TrackEffectsJob(track.get(), device.bufferSize, true, nullptr, 0, 0);
    }
  }

  MonitorArmedTracks(links);
  MixAuxBuses(*this, *scene, links);
  ClearAuxFillCounts(*scene);

  const ClickSlice click = ComputeClickSlice();
  OutputStage(index, click, offline);

  if (device.wide) {
    state->inputFeed64.count = 0;
  } else {
    state->inputFeed32.count = 0;
  }
  FeedRecordingQueues(links);
}
