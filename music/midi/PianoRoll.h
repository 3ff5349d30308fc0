#pragma once
// The piano roll: the musical model behind every MIDI payload. Positions are musical (bar plus a
// fraction of a whole note inside the bar); sample times exist only in the events that
// CollectMidiEvents produces. This is the start of the MIDI editing subsystem: it holds the
// notes and the conductor lists and turns them into timed events; editing, drawing, persistence and
// the MIDI file image come with the editor.
//
// Threads: a piano roll belongs to the user-interface thread. CollectMidiEvents may run on an engine
// thread while the caller holds the piano roll still; it writes only the notes' sample caches.
#include <cstdint>
#include <vector>

#include "midi/POSITION.h"

namespace PR {

// Whole beats from bar 0 plus the remainder below one beat (num/den of a whole note, reduced).
struct BEATTIME {
  int64_t beats = 0;
  int64_t num = 0;
  int64_t den = 1;
  // ppq × beats + ppq × 4 × num / den, multiplications before the division.
  int64_t ToTicks(int32_t ppq) const;
};

// Duration of a note in whole notes.
struct DURATION {
  int64_t n = 0;
  int64_t d = 1;
};

// One record of the piano roll: a note, or a short MIDI message when `e` is non-zero, or a raw
// meta event when `f1` is set.
struct NOTE {
  int32_t m = 0;         // MIDI note number
  int32_t selected = 0;
  POSITION pos;
  DURATION dur;
  int32_t v = 127;       // velocity
  int32_t c = 0;         // MIDI channel 0-15
  int32_t pr = 0;        // SoundFont preset index
  int32_t layer = 0;
  int32_t noff = 0;      // 1: the note sends no note-off
  uint64_t startSample = 0;  // written by CollectMidiEvents
  uint64_t endSample = 0;
  uint32_t e = 0;        // packed short message: status, data 1, data 2 in bits 0-23
  uint8_t f1 = 0;        // 1: raw meta event of type f2 with data f3
  uint8_t f2 = 0;
  std::vector<uint8_t> f3;
};

struct TIMEENTRY {
  int64_t atm = 0;  // first bar
  int64_t nb = 4;   // beats per bar
};

struct KEYENTRY {
  int64_t atm = 0;
  int32_t k = 0;  // sharps (positive) or flats (negative)
  int32_t m = 0;  // 0 major, 1 minor
};

struct TEMPOENTRY {
  int64_t atm = 0;
  int32_t bpm = 120;
};

namespace MIDI {
// One timed event for playback. Ordered by `time`; at equal times an item whose second data byte is
// 0 (note-offs, meta events) comes first.
struct MIDIITEM {
  uint64_t noteIndex = 0;   // index of the source note in `notes` (0 for conductor events)
  uint64_t time = 0;        // ticks
  uint64_t sampleTime = 0;  // samples from the part start, when a sample rate was given
  uint32_t message = 0;     // packed short message; 0 for meta events
  int32_t preset = 0;
  uint8_t metaType = 0;     // 0x51 tempo, 0x59 key signature, or a raw note's f2
  std::vector<uint8_t> data;
  NOTE* note = nullptr;     // the source note of a note-on or end item

  void SetTempo(int32_t bpm);
  void SetKeySignature(int32_t k, int32_t m);
};
bool ItemOrder(const MIDIITEM& a, const MIDIITEM& b);
}  // namespace MIDI

class PIANOROLL {
 public:
  PIANOROLL();

  int32_t beatUnit = 4;  // a beat is 1/beatUnit of a whole note
  std::vector<NOTE> notes;
  std::vector<TIMEENTRY> times{TIMEENTRY{}};
  std::vector<KEYENTRY> keys{KEYENTRY{}};
  std::vector<TEMPOENTRY> tempos{TEMPOENTRY{}};

  // Beats from bar 0 to the position through the time-signature list; tempo plays no part.
  BEATTIME PositionToTime(const POSITION& position) const;

  // Appends the piano roll's events to `items`, sorted: the key signatures and the bar-0 tempos
  // (unless noConductor), then per note a note-on and an end item (or its short message / raw
  // event). With sampleRate > 0 every item gets a sample time, walking the items with a tempo that
  // starts at 120 and follows the tempo items, and the notes' startSample/endSample are set.
  void CollectMidiEvents(int32_t ppq, std::vector<MIDI::MIDIITEM>& items, int32_t sampleRate,
                         bool noConductor);
};

}  // namespace PR
