#pragma once
// The pre-mix step at the play position: what the per-buffer handler runs for the current scene
// after its per-buffer preparation and before the mix, always in this order:
//
// 1. W::DispatchMidiAtPosition (shell/W.h): every track that is neither silenced nor has the
//    value-2 bypass bit gets the MIDI events of its parts that fall into the block, delayed by its
//    `latency` (W::DispatchTrackMidi); then, under the MIDI dispatch mutex, every plug-in instance
//    that takes MIDI is started for the buffer (ProcessPluginWithTransport, or the start event of
//    an instance with its own thread), and the step waits for the instances with own threads.
// 2. W::RenderTracksAtPosition (shell/W.h): one render job per track (TrackJobs.h), in sequence on
//    the calling thread when W::thread_effects is 0, else on the TrackEffectsPool, all ended
//    before it returns; then the side-chain feed: every effect that listens to another track gets
//    a view of that track's first render buffer (its bytes as floats: doubles in the 64-bit
//    engine).
//
// The per-track collection (W::DispatchTrackMidi): each part that is not muted, holds MIDI data
// and reaches the window [start, start + frames) (its start moved back by the half length of its
// incoming transition, unless that would pass 0) hands its active list's events in the window to
// the track's outgoing list from its dispatch cursor on (PART::dispatchCursor moves forward only).
// The list is ordered by frame offset, at equal offsets events whose second data byte is 0 first
// (note-offs before note-ons), its offsets are rewritten as deltas, and it goes to every plug-in
// instrument of the track's parts and of the track's chain, or, when there is none, to the track's
// default instrument (TRACK::defaultInstrument, made before playback by its owner).
//
// Events carry the item's `preset` as their second word and no extension block (the event items
// of this program have none).
//
// Left out, no service present: the dynamics processor that reports a side-chain time (its
// listeners always get active = false), the DJ deck service (every track renders).
//
// Threads: the thread that runs the device buffer (driver callback or offline render), holding
// the engine mutex. The MIDI dispatch mutex is taken after it. No allocation in steady state: the
// outgoing list keeps its capacity, instances' queues were reserved at preparation, and waiting
// for instances with own threads uses a fixed array of 64 handles (groups of 64).
#include <cstdint>
#include <memory>

class PART;
class TRACK;
class VSTEFF;
class W;
struct TrackRenderState;

// The worker of W::DispatchTrackMidi, bound to the window [start, end) and the track.
struct TrackMidiWindow {
  W* app = nullptr;
  TRACK* track = nullptr;
  TrackRenderState* state = nullptr;
  uint64_t start = 0;
  uint64_t end = 0;
  // With a part: collects the part's events in the window into the track's outgoing list (from
  // the part's dispatch cursor, which moves past every event before the window's end). With an
  // instrument and no part: sends the outgoing list to the instrument's instance (nothing for a
  // missing instance, a bypassed effect, no interface for this thread or an empty list).
  void Handle(const std::shared_ptr<VSTEFF>& instrument, const std::shared_ptr<PART>& part);
};
