#include "model/CHORDDATA.h"

CHORDDATA::CHORDDATA() = default;
CHORDDATA::~CHORDDATA() = default;

bool CHORDDATA::CollectEvents(int32_t, int32_t, int32_t, std::vector<PR::MIDI::MIDIITEM>& events, uint64_t,
                              uint64_t) const {
  events.clear();
  return false;
}

SCALEDATA::SCALEDATA() = default;
SCALEDATA::~SCALEDATA() = default;

bool SCALEDATA::CollectEvents(int32_t, int32_t, int32_t, std::vector<PR::MIDI::MIDIITEM>& events, uint64_t,
                              uint64_t) const {
  events.clear();
  return false;
}
