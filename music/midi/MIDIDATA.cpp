#include "midi/MIDIDATA.h"

MIDIDATA::MIDIDATA() = default;

uint64_t DrumEditor::LoopLength(uint32_t rate, int32_t tempo) const {
  if (instruments.empty() || tempo <= 0 || bs <= 0) return 0;
  const int32_t step = ((static_cast<int32_t>(rate) * 60) / tempo * 4) / bs;
  const int64_t length = static_cast<int64_t>(step) * static_cast<int64_t>(instruments.front().beats.size()) * num;
  return length > 0 ? static_cast<uint64_t>(length) : 0;
}
