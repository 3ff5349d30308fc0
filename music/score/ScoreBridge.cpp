#include "score/ScoreBridge.h"

SCOREEDITORDATA& EnsureScoreEditorData(MIDIDATA& payload) {
  if (auto* data = std::any_cast<SCOREEDITORDATA>(&payload.scoreEditorData)) return *data;
  return payload.scoreEditorData.emplace<SCOREEDITORDATA>();
}

uint64_t ScoreEditorPartLength(MIDIDATA& payload) {
  if (!payload.moxl) return 0;
  const auto& events = EnsureScoreEditorData(payload).events;
  if (events.empty()) return 0;
  return events.back().start + events.back().length;
}

HRESULT CollectScoreMidiEvents(int32_t, int32_t, int32_t, std::vector<PR::MIDI::MIDIITEM>& events, MIDIDATA&) {
  events.clear();
  return E_NOTIMPL;
}

namespace BYZ {
HRESULT CollectMidiEvents(MIDIDATA&, int32_t, std::vector<PR::MIDI::MIDIITEM>& events, int32_t, int32_t) {
  events.clear();
  return E_NOTIMPL;
}
}  // namespace BYZ
