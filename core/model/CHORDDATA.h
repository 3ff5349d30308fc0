#pragma once
// CHORDDATA and SCALEDATA: the payloads of a chord part and of a scale part, stating one chord or
// one scale for the part's time span. So far the values and the event collection that the part
// length needs; the edit dialogs and the project-file form come with their own Part of the model.
//
// Threads: main thread; the part-length rules and the engine read them while they are held still.
#include <cstdint>
#include <string>
#include <vector>

#include "midi/PianoRoll.h"

class CHORDDATA {
 public:
  CHORDDATA();
  ~CHORDDATA();

  std::wstring text;
  int32_t rootNote = 0;
  int32_t bassNote = 0;
  int32_t chordType = 0;    // 0 None, 1 Major, 2 Minor
  uint64_t length = 48000;  // samples

  // Clears `events` and puts in the chord as timed events over `partLength` samples from `offset`.
  // The chord voicing belongs to the instruments that read the payload and is not built yet: the
  // list stays empty and the result is false.
  bool CollectEvents(int32_t rate, int32_t tempo, int32_t numerator, std::vector<PR::MIDI::MIDIITEM>& events,
                     uint64_t offset, uint64_t partLength) const;
};

class SCALEDATA {
 public:
  SCALEDATA();
  ~SCALEDATA();

  std::wstring text;
  int32_t rootNote = 0;
  int32_t scaleType = 0;    // 0 None, 1 Major, 2 Minor
  uint64_t length = 48000;  // samples

  // As CHORDDATA::CollectEvents, for the scale.
  bool CollectEvents(int32_t rate, int32_t tempo, int32_t numerator, std::vector<PR::MIDI::MIDIITEM>& events,
                     uint64_t offset, uint64_t partLength) const;
};
