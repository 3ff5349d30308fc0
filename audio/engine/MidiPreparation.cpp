// MIDI event preparation for playback (see MidiPreparation.h) and the list steps of PART that it
// applies.
#include "engine/MidiPreparation.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "engine/EngineState.h"
#include "engine/PartRender.h"
#include "engine/TrackChannels.h"
#include "hosting/VV.h"
#include "midi/MIDIDATA.h"
#include "model/AE.h"
#include "model/CHORDDATA.h"
#include "model/PART.h"
#include "model/TRACK.h"
#include "score/ScoreBridge.h"
#include "shell/W.h"

namespace {

// Set while a collection runs (tested and set in one atomic step).
std::atomic_flag collectionBusy = ATOMIC_FLAG_INIT;

// Room for pending events per plug-in instance, and for merged events per track.
constexpr size_t kPendingMidiRoom = 10000;
constexpr size_t kMergedMidiRoom = 1000;

uint32_t Status(const PR::MIDI::MIDIITEM& item) noexcept { return item.message & 0xFF; }
uint32_t Key(const PR::MIDI::MIDIITEM& item) noexcept { return (item.message >> 8) & 0x7F; }
uint32_t Velocity(const PR::MIDI::MIDIITEM& item) noexcept { return (item.message >> 16) & 0xFF; }

bool IsNoteOn(const PR::MIDI::MIDIITEM& item) noexcept {
  return (Status(item) & 0xF0) == 0x90 && Velocity(item) != 0;
}
bool IsNoteOff(const PR::MIDI::MIDIITEM& item) noexcept {
  const uint32_t kind = Status(item) & 0xF0;
  return kind == 0x80 || (kind == 0x90 && Velocity(item) == 0);
}

// Whether the part produces MIDI for playback (MIDI, chord or raw score data).
bool ProducesMidi(const PART& part) {
  return part.GetMidiData() || part.GetChordData() || part.GetRawGuidoData();
}

// Replaces `events` with the part's events from the first source that applies.
void FillFromSource(PART& part, AE& scene, uint32_t rate, std::vector<PR::MIDI::MIDIITEM>& events) {
  const auto sampleRate = static_cast<int32_t>(rate);
  const int32_t numerator = static_cast<int32_t>(scene.TimeSignatureAt(part.pos).numerator);
  const int32_t tempo = scene.TempoAt(part.pos);
  const uint64_t length = part.GetLength(false, false, false, true);
  events.clear();
  if (const auto scale = part.GetScaleData()) {
    scale->CollectEvents(sampleRate, tempo, numerator, events, 0, length);
    return;
  }
  if (const auto chord = part.GetChordData()) {
    chord->CollectEvents(sampleRate, tempo, numerator, events, 0, length);
    return;
  }
  const auto midi = part.GetMidiData();
  if (!midi) {
    return;
  }
  if (midi->guido) {
    if (!midi->moxl) {
      CollectScoreMidiEvents(sampleRate, numerator, tempo, events, *midi);
    }
    return;
  }
  if (midi->byz) {
    BYZ::CollectMidiEvents(*midi, sampleRate, events, numerator, tempo);
    return;
  }
  if (midi->drumloop || midi->styleplayer) {
    return;
  }
  midi->CollectMidiEvents(960, events, sampleRate, false);
}

// The number of leading events whose timeline time (part start + sample time) lies before p.
uint64_t CursorAt(const PART& part, const std::vector<PR::MIDI::MIDIITEM>& events, uint64_t p) {
  uint64_t i = 0;
  while (i < events.size() && part.pos + events[static_cast<size_t>(i)].sampleTime < p) {
    ++i;
  }
  return i;
}

}  // namespace

bool TryMarkMidiCollectionBusy() noexcept { return !collectionBusy.test_and_set(); }

void ClearMidiCollectionBusy() noexcept { collectionBusy.clear(); }

void PART::ApplyLegatoOrder(std::vector<PR::MIDI::MIDIITEM>& events) const {
  for (size_t i = 0; i + 1 < events.size(); ++i) {
    PR::MIDI::MIDIITEM& e = events[i];
    PR::MIDI::MIDIITEM& n = events[i + 1];
    if (e.time == n.time && IsNoteOff(e) && IsNoteOn(n) && Key(e) != Key(n)) {
      std::swap(e, n);
    }
  }
}

void PART::ChaseNotesAt(std::vector<PR::MIDI::MIDIITEM>& events, uint64_t position) {
  if (!(pos < position && position < GetEndPosition(true, 0))) {
    return;
  }
  const uint64_t at = position - pos;
  for (size_t i = 0; i < events.size(); ++i) {
    PR::MIDI::MIDIITEM& on = events[i];
    if (!IsNoteOn(on) || on.sampleTime >= at) {
      continue;
    }
    for (size_t j = i + 1; j < events.size(); ++j) {
      const PR::MIDI::MIDIITEM& off = events[j];
      if (IsNoteOff(off) && Key(off) == Key(on) && (Status(off) & 0x0F) == (Status(on) & 0x0F)) {
        if (at < off.sampleTime) {
          on.sampleTime = at;
        }
        break;
      }
    }
  }
}

void PART::ApplyChannelOverride(std::vector<PR::MIDI::MIDIITEM>& events) const {
  const std::shared_ptr<TRACK> track = ownerTrack.lock();
  if (!track || track->mco < 1 || track->mco > 16) {
    return;
  }
  const auto channel = static_cast<uint32_t>(track->mco - 1);
  for (PR::MIDI::MIDIITEM& item : events) {
    // Channel messages only: meta items (message 0) and system messages carry no channel, and a
    // meta item with a status would no longer be told apart from a channel message.
    const uint32_t status = Status(item);
    if (status >= 0x80 && status < 0xF0) {
      item.message = (item.message & ~0x0Fu) | channel;
    }
  }
}

void MergeTrackMidi(AE& scene) {
  for (const std::shared_ptr<TRACK>& track : scene.tracks) {
    TrackRenderState* state = track ? GetTrackRenderState(*track) : nullptr;
    if (!state) {
      continue;
    }
    std::vector<PR::MIDI::MIDIITEM>& merged = state->mergedMidi;
    merged.clear();
    merged.reserve(kMergedMidiRoom);
    for (const std::shared_ptr<PART>& part : track->parts) {
      if (!part) {
        continue;
      }
      for (const PR::MIDI::MIDIITEM& item : part->midiEvents) {
        merged.push_back(item);
        merged.back().sampleTime += part->pos;
      }
    }
    std::stable_sort(merged.begin(), merged.end(), [](const PR::MIDI::MIDIITEM& a, const PR::MIDI::MIDIITEM& b) {
      return a.sampleTime < b.sampleTime;
    });
    state->mergedCursor = ~0ull;
  }
}

void W::CollectPlaybackMidi(uint64_t position, int32_t mode) {
  if (!TryMarkMidiCollectionBusy()) {
    return;
  }
  const std::shared_ptr<AE> scene = currentScene;
  bool staged = false;
  try {
    if (scene && mode == 2) {
      for (const std::shared_ptr<TRACK>& track : scene->tracks) {
        for (const std::shared_ptr<PART>& part : track ? track->parts : std::vector<std::shared_ptr<PART>>{}) {
          if (!part || !ProducesMidi(*part)) {
            continue;
          }
          std::swap(part->midiEvents, part->stagedMidiEvents);
          part->dispatchCursor = part->stagedDispatchCursor;
          part->instrumentCursor = part->stagedSecondCursor;
          part->portCursor = part->stagedSecondCursor;
        }
      }
    } else if (scene) {
      const int32_t frames = std::max(TrackBlockLength(*this), 0);
      uint32_t rate = GetAudioDeviceSampleRate(audioDevice);
      if (rate == 0) {
        rate = scene->GetSampleRate();
      }
      if (mode == 0) {
        SeekMediaParts(position, nullptr, nullptr, 0);
        for (const std::shared_ptr<VV>& instance : vsts) {
          if (instance) {
            instance->pendingMidi.clear();
            instance->pendingMidi.reserve(kPendingMidiRoom);
          }
        }
      }
      for (const std::shared_ptr<TRACK>& track : scene->tracks) {
        if (!track) {
          continue;
        }
        for (const std::shared_ptr<PART>& part : track->parts) {
          if (!part || !ProducesMidi(*part)) {
            continue;
          }
          if (mode == 0) {
            EnsureTrackRenderState(*this, track);
          }
          part->ResizeRenderBuffers(static_cast<uint64_t>(frames) * 4, partChannelBufferCount, true);
          std::vector<PR::MIDI::MIDIITEM>& events = mode == 0 ? part->midiEvents : part->stagedMidiEvents;
          FillFromSource(*part, *scene, rate, events);
          part->ChaseNotesAt(events, position);
          part->ApplyChannelOverride(events);
          const uint64_t cursor = CursorAt(*part, events, position);
          if (mode == 0) {
            part->dispatchCursor = cursor;
            part->instrumentCursor = cursor;
            part->portCursor = cursor;
          } else {
            part->stagedDispatchCursor = cursor;
            part->stagedSecondCursor = cursor;
          }
        }
      }
      staged = mode == 1;
    }
  } catch (...) {
    staged = false;
  }
  ClearMidiCollectionBusy();
  if (staged) {
    if (AudioEngineState* state = GetEngineState(*this)) {
      state->reprepareRequest.store(2);
    }
    return;
  }
  if (scene && mode != 1) {
    MergeTrackMidi(*scene);
  }
}
