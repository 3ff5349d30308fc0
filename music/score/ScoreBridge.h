#pragma once
// What the part-length rules use of the score subsystem: the length of a score-editor part and the
// timed events of Guido and Byzantine score parts. The score editor's data lives in the MIDI
// payload's score-editor slot as a SCOREEDITORDATA; the score models themselves come with the score
// subsystem.
//
// Threads: the thread that edits or measures the part (no lock; the payload is held still).
#include <windows.h>

#include <cstdint>
#include <vector>

#include "midi/MIDIDATA.h"

// One entry of the score editor's event list, in samples from the part start.
struct SCOREEDITOREVENT {
  uint64_t start = 0;
  uint64_t length = 0;
};

// The score editor's data of a score-editor MIDI payload.
struct SCOREEDITORDATA {
  std::vector<SCOREEDITOREVENT> events;
};

// The score editor's data of the payload, made (empty) when the payload has none yet.
SCOREEDITORDATA& EnsureScoreEditorData(MIDIDATA& payload);

// For a payload linked to the score editor (`moxl`): makes its score-editor data when it has none
// and returns the end (start + length) of the last entry of its event list, 0 when the list is
// empty. 0 for other payloads.
uint64_t ScoreEditorPartLength(MIDIDATA& payload);

// Timed events of a Guido score part and of a Byzantine score part. The score models are not built
// yet: both leave `events` empty and return E_NOTIMPL.
HRESULT CollectScoreMidiEvents(int32_t sampleRate, int32_t numerator, int32_t tempo,
                               std::vector<PR::MIDI::MIDIITEM>& events, MIDIDATA& payload);
namespace BYZ {
HRESULT CollectMidiEvents(MIDIDATA& payload, int32_t sampleRate, std::vector<PR::MIDI::MIDIITEM>& events,
                          int32_t numerator, int32_t tempo);
}
