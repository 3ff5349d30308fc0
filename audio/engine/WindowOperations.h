#pragma once
// Small operations of the main window object W that need the engine's, the model's or the plug-in
// host's types: the solo-play record, keeping the computer awake while the transport runs, the
// lookups of an orchestra plug-in instance, of an unmuted aux bus and of an open MIDI input, and
// the two routing-link visitors that the window's MIDI input handler gives to AE::ReadLinks.
//
// - SoloPlay(parts, count): for each part in order, its own track (PART::GetTrack without
//   following links); a track that exists and is not soloed gets solo on and the part is recorded
//   in `parts`. A part whose track is already soloed (also by an earlier part) is not recorded.
// - SetPlaybackExecutionState(previous): while W::GetMain(false) plays or records, the calling
//   thread asks the system to stay awake with the display on (ES_CONTINUOUS, ES_AWAYMODE_REQUIRED,
//   ES_DISPLAY_REQUIRED, ES_SYSTEM_REQUIRED); otherwise ES_CONTINUOUS alone, which clears an earlier
//   request. `previous` (may be null) receives the system's answer (the previous state).
// - W::FindOrchestraPlugin(type, n): the n-th (from 0) instance of W::vsts whose orchestra number
//   is above 0 and whose orchestra type is `type`; empty when there are fewer.
// - W::FindUnmutedAux(id): empty for a null id; else the first bus, over W::scenes in order and
//   each scene's aux buses in order, that is not muted and has the GUID *id.
// - W::FindOpenMidiInput(deviceId): the handle of the first open input of W::midiInputs with that
//   device id; null when none.
// - FindArmedLinkedTrack / SetLinkedChannelValue: see below.
//
// Threads: SoloPlay, FindOrchestraPlugin, FindOpenMidiInput: main thread. SetPlaybackExecutionState
// acts for the calling thread (the transport calls it on the main thread). FindUnmutedAux: the
// thread that runs the device buffer, with the scenes held still. The visitors run under the
// scene's shared link lock (AE::ReadLinks) on the thread where MIDI input arrives.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class PART;
class TRACK;
struct LINK;

struct SoloPlay {
  SoloPlay(const std::shared_ptr<PART>* parts, size_t count);
  // The parts for whose tracks solo was switched on, in order.
  std::vector<std::shared_ptr<PART>> parts;
};

void SetPlaybackExecutionState(EXECUTION_STATE* previous);

// A link "matches" when its target track exists and is armed, its source device's GUID equals
// `device` (all 16 bytes) and its channel index is below the track's number of input-channel
// records (TRACK::inputChannels).
//
// Stores in `*track` the target track of the first matching link (left as it is when none).
struct FindArmedLinkedTrack {
  GUID device{};
  std::shared_ptr<TRACK>* track = nullptr;
  void operator()(const std::vector<LINK>& links) const;
};
// Sets the controller value of the input-channel record named by every matching link to
// value / 127. The caller gives it note messages while nothing records.
struct SetLinkedChannelValue {
  GUID device{};
  uint8_t value = 0;
  void operator()(const std::vector<LINK>& links) const;
};
