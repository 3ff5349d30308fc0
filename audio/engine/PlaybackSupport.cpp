// Playback support operations of W (see PlaybackSupport.h). The presentation cut works on the
// parts' positions and cached lengths only; the transition lengths are unsigned sample counts, so
// the comparisons with them are made in signed 64-bit arithmetic to keep a transition longer than
// its part's start from wrapping around.
#include "engine/PlaybackSupport.h"

#include <algorithm>
#include <any>
#include <mutex>
#include <thread>

#include "automation/CURVE.h"
#include "devices/MidiOutputPort.h"
#include "engine/EngineState.h"
#include "engine/TrackChannels.h"
#include "hosting/VV.h"
#include "model/AE.h"
#include "model/CHANNEL.h"
#include "model/MARKER.h"
#include "model/PART.h"
#include "model/TIMELINE.h"
#include "model/TRACK.h"
#include "operations/CurvePart.h"
#include "shell/W.h"
#include "transitions/TRANSITION.h"

namespace {

// The first transition among `part`'s effects; null when it has none.
const TRANSITION* FirstTransition(const PART& part) {
  for (const auto& effect : part.effects) {
    if (const auto* transition = dynamic_cast<const TRANSITION*>(effect.get())) {
      return transition;
    }
  }
  return nullptr;
}

// The parts of `track` that cover `position` (their start at or before it, their end after it),
// in the track's order.
void CollectPartsAt(TRACK& track, uint64_t position, std::vector<std::shared_ptr<PART>>& out) {
  for (const auto& part : track.parts) {
    if (!part || part->pos > position) {
      continue;
    }
    const uint64_t length = part->GetLength(false, false, true, true);
    if (position - part->pos < length) {
      out.push_back(part);
    }
  }
}

int64_t Signed(uint64_t value) { return static_cast<int64_t>(value); }

// The command that inserts the pitch-bend curve track.
constexpr int32_t kPitchBendTrackCommand = 11511;

}  // namespace

bool IsActionMarker(const MARKER& marker) {
  return marker.GoValid || !marker.guids.empty() || !marker.bld.empty() || !marker.eff.empty() ||
         marker.ToTempo2 != 0 || marker.vstv;
}

void SendAllSoundAndNotesOff(MidiOutputPort& port) {
  for (uint32_t channel = 0; channel < 16; ++channel) {
    port.Send(0xB0u | channel | (120u << 8), 0);
    port.Send(0xB0u | channel | (123u << 8), 0);
  }
}

void SilenceMidiOutputsAndPlugins(W& window) {
  for (const auto& output : window.midiOutputs) {
    if (output) {
      SendAllSoundAndNotesOff(*output);
    }
  }
  for (const auto& instance : window.vsts) {
    if (!instance) {
      continue;
    }
    instance->SendMidiPanic(instance->host.get());
    if (instance->host) {
      instance->host->ClearIn();
      instance->host->ClearOut();
    }
  }
}

uint64_t W::NextPresentationCut(uint64_t position) {
  const std::shared_ptr<AE> scene = currentScene;
  if (!scene || scene->tracks.empty()) {
    return position;
  }
  std::vector<std::shared_ptr<PART>> here;
  for (const auto& track : scene->tracks) {
    if (track && track->armed) {
      CollectPartsAt(*track, position, here);
    }
  }
  std::erase_if(here, [](const std::shared_ptr<PART>& part) { return !part->IsVisual(false); });

  if (here.empty()) {
    uint64_t next = position;
    bool found = false;
    for (const auto& track : scene->tracks) {
      if (!track || !track->armed) {
        continue;
      }
      track->SortParts();
      for (const auto& part : track->parts) {
        if (part && part->pos > position && (!found || part->pos < next)) {
          next = part->pos;
          found = true;
        }
      }
    }
    return next;
  }

  std::shared_ptr<PART> current = here.front();
  std::shared_ptr<PART> next = current->GetAdjacentPart(1, 0);
  if (!next) {
    return position;
  }
  if (const TRANSITION* transition = FirstTransition(*current)) {
    if (Signed(position) >= Signed(next->pos) - Signed(transition->length)) {
      current = next;
      next = current->GetAdjacentPart(1, 0);
      if (!next) {
        return position;
      }
    }
  }
  uint64_t cut = next->pos;
  if (next->GetAdjacentPart(0, 0) == current) {
    if (const TRANSITION* transition = FirstTransition(*current)) {
      const uint64_t half = transition->length / 2;
      if (next->pos > half) {
        cut = next->pos - half;
      }
    }
  }
  if (cut < position) {
    if (const std::shared_ptr<PART> after = next->GetAdjacentPart(1, 0)) {
      cut = after->pos;
    }
  }
  return cut;
}

void W::SetMidiRenderFlag() { midiRenderFlag = 1; }

void ResetAfterJump(W& window, uint64_t position) {
  SilenceMidiOutputsAndPlugins(window);
  const std::shared_ptr<AE> scene = window.currentScene;
  if (!scene) {
    return;
  }
  for (const auto& track : scene->tracks) {
    if (track && GetTrackRenderState(*track)) {
      track->BufferOp(kBufferEmptyAll, std::any());
      track->BufferOp(kBufferResetAt, std::any(position));
    }
  }
}

void ClearAllSolo(AE& scene) {
  for (const auto& track : scene.tracks) {
    if (track) {
      track->SetSolo(false);
    }
  }
}

void ShuttleStep(W& window, int32_t direction, int64_t speed) {
  const std::shared_ptr<AE> scene = window.currentScene;
  if (!scene) {
    return;
  }
  const std::shared_ptr<TIMELINE> timeline = scene->CurrentTimeline();
  if (!timeline) {
    return;
  }
  const uint64_t step = static_cast<uint64_t>(std::max<int64_t>(speed / 20, 0));
  uint64_t position = timeline->pos;
  if (direction == -1) {
    position = position > step ? position - step : 0;
  } else {
    position += step;
  }
  window.playPosition = position;
  timeline->pos = position;
}

void ShuttleLoop(W& window, int32_t direction, int64_t speed) {
  while (!ShuttleStopFlag.load()) {
    Sleep(50);
    if (ShuttleStopFlag.load()) {
      break;
    }
    ShuttleStep(window, direction, speed);
  }
}

void SendMidiMessages(MidiOutputPort& output, const std::vector<uint32_t>& messages) {
  for (const uint32_t message : messages) {
    output.Send(message, 0);
  }
}

HRESULT MidiPartPlaybackStep(MidiPartPlaybackState& state, size_t index, const PR::MIDI::MIDIITEM& event) {
  if (index < state.firstEvent) {
    state.lastTime = event.time;
    return S_OK;
  }
  if (state.window && !state.window->midiPartPlayback.load()) {
    return E_ABORT;
  }
  const int32_t channel = static_cast<int32_t>(event.message & 0x0F);
  if (!state.pending.empty() && (channel != state.lastChannel || event.time != state.lastTime)) {
    if (state.output) {
      SendMidiMessages(*state.output, state.pending);
    }
    state.sent = true;
    state.pending.clear();
  }
  if (event.time != state.lastTime && state.sent && event.time > state.lastTime &&
      state.ticksPerBeat > 0) {
    const uint64_t ms = (event.time - state.lastTime) * static_cast<uint64_t>(state.millisecondsPerBeat) /
                        static_cast<uint64_t>(state.ticksPerBeat);
    Sleep(static_cast<DWORD>(std::min<uint64_t>(ms, 0xFFFFFFFEu)));
  }
  if (event.metaType == 0x51 && event.message == 0 && event.data.size() == 3) {
    const uint32_t microseconds = (uint32_t{event.data[0]} << 16) | (uint32_t{event.data[1]} << 8) | event.data[2];
    if (microseconds != 0) {
      const auto beatsPerMinute = static_cast<int32_t>(60.0 / (microseconds / 1000000.0));
      if (beatsPerMinute > 0) {
        state.beatsPerMinute = beatsPerMinute;
        state.millisecondsPerBeat = 60000 / beatsPerMinute;
      }
    }
  }
  if (event.message != 0) {
    state.pending.push_back(event.message);
    state.lastChannel = channel;
  }
  state.lastTime = event.time;
  return S_OK;
}

bool IsPitchBendCurveTrack(const TRACK& track) {
  if (track.parts.size() != 1 || !track.parts.front()) {
    return false;
  }
  const std::shared_ptr<CURVEDATA> curve = track.parts.front()->GetCurveData();
  return curve && curve->targets.size() == 1 && curve->targets.front().kind == kPitchBendTargetKind &&
         curve->targets.front().index == 0;
}

std::shared_ptr<TRACK> W::GetPitchBendCurveTrack(const std::shared_ptr<AE>& project, uint64_t /*position*/,
                                                 const std::shared_ptr<TRACK>& track) {
  if (!project) {
    return nullptr;
  }
  for (const auto& candidate : project->tracks) {
    if (candidate && IsPitchBendCurveTrack(*candidate)) {
      return candidate;
    }
  }
  const std::vector<std::shared_ptr<TRACK>> made = InsertNewTracks(1, kPitchBendTrackCommand, track);
  if (made.empty() || !made.front()) {
    return nullptr;
  }
  const std::shared_ptr<TRACK>& bendTrack = made.front();
  const uint32_t deviceRate = GetAudioDeviceSampleRate(audioDevice);
  const std::shared_ptr<PART> part = MakeCurvePart(project, deviceRate ? deviceRate : project->GetSampleRate(), 0);
  const std::shared_ptr<CURVEDATA> curve = part ? part->GetCurveData() : nullptr;
  if (!curve) {
    return nullptr;
  }
  AutomationTarget target;
  target.kind = kPitchBendTargetKind;
  target.target = kPitchBendPlaceholderPart;
  target.index = 0;
  target.secondIndex = -1;
  curve->targets.push_back(std::move(target));
  curve->rangeStart = -1.0;
  curve->rangeLength = 2.0;
  curve->points.push_back(CURVE::POINT{0, 50.0f});
  curve->headerFlag = 1;
  {
    std::lock_guard engine(EngineMutex());
    bendTrack->AddPart(bendTrack, part, false);
  }
  part->RecalcLength(project.get());
  return bendTrack;
}
