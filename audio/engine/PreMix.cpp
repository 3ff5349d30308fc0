// The pre-mix step at the play position (see PreMix.h) and the ordering of an instance's pending
// MIDI queue.
#include "engine/PreMix.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <span>

#include "engine/EngineState.h"
#include "engine/PartRender.h"
#include "engine/PluginProcessing.h"
#include "engine/TrackChannels.h"
#include "engine/TrackJobs.h"
#include "hosting/VSTEFF.h"
#include "hosting/VV.h"
#include "model/AE.h"
#include "model/EFFX.h"
#include "model/PART.h"
#include "model/TRACK.h"
#include "shell/AppState.h"
#include "shell/W.h"

namespace {

// The host interface of `instance` usable on the calling thread: the one made on the main thread
// for an instance in process or on the main thread, else the one marshalled for this thread
// (empty when there is none).
std::shared_ptr<VSTZ> HostForThread(VV& instance) {
  const DWORD thread = GetCurrentThreadId();
  if (!instance.outOfProcess || thread == GetMainThreadId()) {
    return instance.host;
  }
  const auto found = instance.threadHosts.find(thread);
  return found == instance.threadHosts.end() ? nullptr : found->second;
}

// The second data byte of a packed message.
uint32_t SecondDataByte(uint32_t message) noexcept { return (message >> 16) & 0xFF; }

// Order of the outgoing list: by frame offset (unsigned), at equal offsets events with a zero
// second data byte first.
bool OutgoingOrder(const PluginMidiEvent& a, const PluginMidiEvent& b) noexcept {
  const auto oa = static_cast<uint32_t>(a.offset);
  const auto ob = static_cast<uint32_t>(b.offset);
  if (oa != ob) {
    return oa < ob;
  }
  return SecondDataByte(a.message) == 0 && SecondDataByte(b.message) != 0;
}

// The plug-in instrument that `effect` is when it is one that gets the track's MIDI: not bypassed,
// a plug-in effect whose instance takes MIDI.
std::shared_ptr<VSTEFF> MidiTarget(const std::shared_ptr<EFFX>& effect) {
  if (!effect || effect->bypass) {
    return nullptr;
  }
  auto plugin = std::dynamic_pointer_cast<VSTEFF>(effect);
  if (!plugin || !plugin->instance || plugin->instance->midiInputs == 0) {
    return nullptr;
  }
  return plugin;
}

// Waits for `count` handles (at most MAXIMUM_WAIT_OBJECTS) without a time limit.
void WaitForGroup(const HANDLE* handles, DWORD count) noexcept {
  if (count > 0) {
    WaitForMultipleObjects(count, handles, TRUE, INFINITE);
  }
}

}  // namespace

void VV::SortPendingMidi() noexcept {
  std::sort(pendingMidi.begin(), pendingMidi.end(),
            [](const PluginMidiEvent& a, const PluginMidiEvent& b) { return a.position < b.position; });
  int64_t previous = 0;
  for (PluginMidiEvent& event : pendingMidi) {
    if (event.position == 0) {
      continue;
    }
    const int64_t absolute = event.position - 1;
    event.offset = static_cast<int32_t>(absolute - previous);
    previous = absolute;
  }
}

HRESULT VV::SendMidiPanic(VSTZ* threadHost) {
  std::array<PluginMidiEvent, 16> events{};
  for (uint32_t channel = 0; channel < 16; ++channel) {
    events[channel].message = (0xB0u | channel) | (123u << 8);
  }
  return SendMidi(events.data(), static_cast<uint32_t>(events.size()), threadHost, 0);
}

void TrackMidiWindow::Handle(const std::shared_ptr<VSTEFF>& instrument, const std::shared_ptr<PART>& part) {
  if (!state) {
    return;
  }
  if (part) {
    const uint64_t s = part->pos;
    const std::vector<PR::MIDI::MIDIITEM>& events = part->midiEvents;
    uint64_t& cursor = part->dispatchCursor;
    while (cursor < events.size()) {
      const PR::MIDI::MIDIITEM& item = events[static_cast<size_t>(cursor)];
      const uint64_t t = item.sampleTime + s;
      if (t >= end) {
        break;
      }
      ++cursor;
      if (t < start) {
        continue;
      }
      PluginMidiEvent event;
      event.offset = static_cast<int32_t>(t - start);
      event.word = item.preset;
      event.message = item.message;
      state->outgoingMidi.push_back(event);
    }
    return;
  }
  if (!instrument || !instrument->instance || instrument->bypass) {
    return;
  }
  VV& instance = *instrument->instance;
  const std::shared_ptr<VSTZ> host = HostForThread(instance);
  if (!host || state->outgoingMidi.empty()) {
    return;
  }
  instance.SendMidi(state->outgoingMidi.data(), static_cast<uint32_t>(state->outgoingMidi.size()), host.get(), 0);
}

void W::DispatchTrackMidi(std::shared_ptr<TRACK> track, uint64_t start, uint64_t frames) {
  if (!track || frames == 0) {
    return;
  }
  if (track->IsSilenced(false, false) || (track->bypass & 2) != 0) {
    return;
  }
  TrackRenderState* state = EnsureTrackRenderState(*this, track);
  if (!state) {
    return;
  }
  TrackMidiWindow window{this, track.get(), state, start, start + frames};
  std::vector<PluginMidiEvent>& outgoing = state->outgoingMidi;
  outgoing.clear();
  outgoing.reserve(100);

  for (const std::shared_ptr<PART>& part : track->parts) {
    if (!part || part->muted || !part->GetMidiData()) {
      continue;
    }
    const uint64_t s = part->pos;
    const uint64_t h = part->GetTransitionHalfLength();
    const uint64_t e = part->GetEndPosition(true, 0);
    const uint64_t effectiveStart = s < h ? s : s - h;
    if (effectiveStart <= window.end && e >= start) {
      window.Handle(nullptr, part);
    }
  }
  if (outgoing.empty()) {
    return;
  }
  std::sort(outgoing.begin(), outgoing.end(), OutgoingOrder);
  for (size_t i = outgoing.size(); i-- > 1;) {
    outgoing[i].offset = static_cast<int32_t>(static_cast<uint32_t>(outgoing[i].offset) -
                                              static_cast<uint32_t>(outgoing[i - 1].offset));
  }

  size_t sentTo = 0;
  for (const std::shared_ptr<PART>& part : track->parts) {
    if (!part || part->muted) {
      continue;
    }
    for (const std::shared_ptr<EFFX>& effect : part->effects) {
      if (const std::shared_ptr<VSTEFF> target = MidiTarget(effect)) {
        window.Handle(target, nullptr);
        ++sentTo;
      }
    }
  }
  for (const std::shared_ptr<EFFX>& effect : track->effects) {
    if (const std::shared_ptr<VSTEFF> target = MidiTarget(effect)) {
      window.Handle(target, nullptr);
      ++sentTo;
    }
  }
  if (sentTo == 0 && track->defaultInstrument) {
    window.Handle(track->defaultInstrument, nullptr);
  }
}

void W::DispatchMidiAtPosition(AE& scene, uint64_t position, uint64_t frames) {
  for (const std::shared_ptr<TRACK>& track : scene.tracks) {
    if (!track || track->IsSilenced(false, false) || (track->bypass & 2) != 0) {
      continue;
    }
    const int64_t latency = track->latency;
    if (latency < 1) {
      DispatchTrackMidi(track, position + static_cast<uint64_t>(-latency), frames);
    } else if (position >= static_cast<uint64_t>(latency)) {
      DispatchTrackMidi(track, position - static_cast<uint64_t>(latency), frames);
    }
  }

  std::unique_lock lock(MidiDispatchMutex());
  std::array<HANDLE, MAXIMUM_WAIT_OBJECTS> group{};
  DWORD grouped = 0;
  try {
    for (const std::shared_ptr<VV>& instance : vsts) {
      if (instance) {
        instance->pendingMidi.clear();
        instance->midiProducers.store(0);
      }
    }
    for (const std::shared_ptr<VV>& held : vsts) {
      if (!held || held->midiInputs == 0) {
        continue;
      }
      VV& instance = *held;
      const std::shared_ptr<VSTZ> host = HostForThread(instance);
      if (!instance.pendingMidi.empty()) {
        if (instance.midiProducers.load() > 1) {
          instance.SortPendingMidi();
        }
        instance.SendMidi(instance.pendingMidi.data(), static_cast<uint32_t>(instance.pendingMidi.size()),
                          host.get(), 0);
      }
      if (instance.ownThread != 0 && instance.startEvent && instance.doneEvent) {
        ResetEvent(instance.doneEvent);
        SetEvent(instance.startEvent);
        instance.processed.store(1);
        group[grouped++] = instance.doneEvent;
        if (grouped == group.size()) {
          WaitForGroup(group.data(), grouped);
          grouped = 0;
        }
      } else if (!instance.processed.load() && !instance.hold.load()) {
        ProcessPluginWithTransport(this, host.get(), instance);
        instance.processed.store(1);
      }
    }
    WaitForGroup(group.data(), grouped);
  } catch (...) {
    if (EngineRethrowSwitch.load() == 1) {
      throw;
    }
  }
}

void W::RenderTracksAtPosition() {
  const std::shared_ptr<AE> scene = currentScene;
  if (!scene) {
    return;
  }
  const uint64_t frames = static_cast<uint64_t>(std::max(TrackBlockLength(*this), 0));
  const uint64_t position = playPosition;
  const std::vector<std::shared_ptr<TRACK>>& tracks = scene->tracks;
  TrackEffectsPool* pool = nullptr;
  try {
    if (thread_effects != 0) {
      pool = EnsureTrackEffectsPool(*this);
    }
    for (size_t i = 0; i < tracks.size(); ++i) {
      const std::shared_ptr<TRACK>& track = tracks[i];
      if (!track) {
        continue;
      }
      TrackRenderState* state = pool ? EnsureTrackRenderState(*this, track) : nullptr;
      if (state) {
        TrackJobBlock& job = state->job;
        job.app = this;
        job.track = track.get();
        job.keep = track;
        job.frames = 0;
        job.inputFlag = 0;
        job.index = i;
        job.renderFrames = frames;
        job.position = position;
        if (pool->Submit(job, &TrackEffectsPool::RunJob)) {
          continue;
        }
        job.keep.reset();
      }
      TrackRenderJob(track, static_cast<uint32_t>(frames), i, position);
    }
  } catch (...) {
    if (pool) {
      pool->WaitAll();
    }
    if (EngineRethrowSwitch.load() == 1) {
      throw;
    }
  }
  if (pool) {
    pool->WaitAll();
    for (const std::shared_ptr<TRACK>& track : tracks) {
      if (TrackRenderState* state = track ? GetTrackRenderState(*track) : nullptr) {
        state->job.keep.reset();
      }
    }
  }

  for (const std::shared_ptr<TRACK>& listener : tracks) {
    if (!listener) {
      continue;
    }
    for (const std::shared_ptr<EFFX>& effect : listener->effects) {
      if (!effect) {
        continue;
      }
      for (const std::shared_ptr<TRACK>& source : tracks) {
        if (!source || source == listener || !effect->UsesSideChainFrom(source.get())) {
          continue;
        }
        TrackRenderState* state = GetTrackRenderState(*source);
        if (!state || state->channels.empty()) {
          continue;
        }
        const std::vector<uint8_t>& first = state->channels[0].render;
        const std::span<const float> view =
            first.empty() ? std::span<const float>()
                          : std::span<const float>(reinterpret_cast<const float*>(first.data()),
                                                   first.size() / sizeof(float));
        effect->SetSideChainInput(source.get(), 0, 0, view, false);
      }
    }
  }
}
