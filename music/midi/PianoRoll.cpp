// Event generation of the piano roll. Tick times come from PositionToTime and ToTicks; sample times
// from the tempo items met while walking the sorted events (a tempo of 120 until the first one).
#include "midi/PianoRoll.h"

#include <algorithm>
#include <map>
#include <numeric>

namespace PR {
namespace {

void ReduceFraction(int64_t& n, int64_t& d) {
  if (d < 0) {
    n = -n;
    d = -d;
  }
  if (n == 0) {
    d = 1;
    return;
  }
  const int64_t g = std::gcd(n, d);
  if (g > 1) {
    n /= g;
    d /= g;
  }
}

int64_t BeatsPerBar(const std::vector<TIMEENTRY>& times, uint64_t bar) {
  int64_t nb = 4;
  for (const auto& t : times)
    if (t.atm <= static_cast<int64_t>(bar)) nb = t.nb;
  return nb;
}

}  // namespace

int64_t BEATTIME::ToTicks(int32_t ppq) const {
  if (den == 0) return static_cast<int64_t>(ppq) * beats;
  return static_cast<int64_t>(ppq) * beats + static_cast<int64_t>(ppq) * 4 * num / den;
}

PIANOROLL::PIANOROLL() = default;

BEATTIME PIANOROLL::PositionToTime(const POSITION& position) const {
  BEATTIME r;
  if (position.m == ~0ull) return r;
  for (uint64_t b = 0; b < position.m; ++b) r.beats += BeatsPerBar(times, b);
  int64_t n = position.n;
  int64_t d = position.d == 0 ? 1 : position.d;
  ReduceFraction(n, d);
  // One beat is 1/beatUnit of a whole note: n/d >= 1/beatUnit  <=>  n × beatUnit >= d.
  const int64_t unit = beatUnit == 0 ? 1 : beatUnit;
  if (n > 0) {
    const int64_t whole = n * unit / d;
    r.beats += whole;
    n = n * unit - whole * d;  // remainder in units of 1/(d × unit)
    d = d * unit;
    ReduceFraction(n, d);
  }
  r.num = n;
  r.den = d;
  return r;
}

namespace MIDI {

void MIDIITEM::SetTempo(int32_t bpm) {
  message = 0;
  metaType = 0x51;
  const uint32_t us = bpm > 0 ? 60000000u / static_cast<uint32_t>(bpm) : 0;
  data = {static_cast<uint8_t>(us >> 16), static_cast<uint8_t>(us >> 8), static_cast<uint8_t>(us)};
}

void MIDIITEM::SetKeySignature(int32_t k, int32_t m) {
  message = 0;
  metaType = 0x59;
  data = {static_cast<uint8_t>(k), static_cast<uint8_t>(m)};
}

bool ItemOrder(const MIDIITEM& a, const MIDIITEM& b) {
  if (a.time != b.time) return a.time < b.time;
  const bool aBytes = ((a.message >> 16) & 0xFF) != 0;
  const bool bBytes = ((b.message >> 16) & 0xFF) != 0;
  return !aBytes && bBytes;
}

}  // namespace MIDI

void PIANOROLL::CollectMidiEvents(int32_t ppq, std::vector<MIDI::MIDIITEM>& items, int32_t sampleRate,
                                  bool noConductor) {
  // Group 0: conductor events; group layer + 1: the notes of that layer. With a sample rate every
  // item goes to group 0 so that the tempo items time all of them.
  std::map<int32_t, std::vector<MIDI::MIDIITEM>> groups;
  auto ticksAt = [&](const POSITION& p) {
    return static_cast<uint64_t>(std::max<int64_t>(0, PositionToTime(p).ToTicks(ppq)));
  };
  auto barStart = [](int64_t atm) {
    POSITION p;
    p.m = static_cast<uint64_t>(std::max<int64_t>(0, atm));
    return p;
  };
  if (!noConductor) {
    for (const auto& k : keys) {
      MIDI::MIDIITEM it;
      it.time = ticksAt(barStart(k.atm));
      it.SetKeySignature(k.k, k.m);
      groups[0].push_back(std::move(it));
    }
    for (const auto& t : tempos) {
      if (t.atm != 0) continue;  // only the tempo of bar 0 is emitted
      MIDI::MIDIITEM it;
      it.SetTempo(t.bpm);
      groups[0].push_back(std::move(it));
    }
  }
  for (size_t i = 0; i < notes.size(); ++i) {
    NOTE& note = notes[i];
    const int32_t g = sampleRate > 0 ? 0 : note.layer + 1;
    MIDI::MIDIITEM it;
    it.noteIndex = i;
    it.preset = note.pr;
    it.time = ticksAt(note.pos);
    if (note.f1) {
      it.metaType = note.f2;
      it.data = note.f3;
      groups[g].push_back(std::move(it));
      continue;
    }
    if (note.e != 0) {
      it.message = note.e;
      groups[g].push_back(std::move(it));
      continue;
    }
    note.startSample = 0;
    note.endSample = 0;
    const uint32_t status = 0x90u | (static_cast<uint32_t>(note.c) & 0x0F);
    const uint32_t key = static_cast<uint32_t>(note.m) & 0x7F;
    it.note = &note;
    it.message = status | (key << 8) | ((static_cast<uint32_t>(note.v) & 0x7F) << 16);
    MIDI::MIDIITEM end = it;
    // The end: the duration is added to the position's fraction, the bar stays.
    POSITION endPos = note.pos;
    const int64_t d1 = endPos.d == 0 ? 1 : endPos.d;
    const int64_t d2 = note.dur.d == 0 ? 1 : note.dur.d;
    endPos.n = endPos.n * d2 + note.dur.n * d1;
    endPos.d = d1 * d2;
    ReduceFraction(endPos.n, endPos.d);
    end.time = ticksAt(endPos);
    end.message = note.noff == 1 ? 0 : (status | (key << 8));
    groups[g].push_back(std::move(it));
    groups[g].push_back(std::move(end));
  }
  for (auto& [key, list] : groups) {
    std::sort(list.begin(), list.end(), MIDI::ItemOrder);
    if (sampleRate > 0) {
      double tempo = 120.0;
      for (auto& it : list) {
        it.sampleTime = it.time == 0 || ppq <= 0 || tempo <= 0
                            ? 0
                            : static_cast<uint64_t>(static_cast<double>(sampleRate) * static_cast<double>(it.time) /
                                                    (static_cast<double>(ppq) * tempo / 60.0));
        if (it.metaType == 0x51 && it.data.size() == 3) {
          const uint32_t us = (uint32_t{it.data[0]} << 16) | (uint32_t{it.data[1]} << 8) | it.data[2];
          if (us != 0) tempo = static_cast<double>(static_cast<int64_t>(60.0 / (us / 1000000.0)));
        }
      }
    }
    for (auto& it : list) {
      if (it.note == nullptr) continue;
      const bool noteOn = (it.message & 0xF0) == 0x90 && ((it.message >> 16) & 0x7F) != 0;
      if (noteOn && it.note->startSample == 0)
        it.note->startSample = it.sampleTime;
      else
        it.note->endSample = it.sampleTime;
    }
    items.insert(items.end(), list.begin(), list.end());
  }
  std::sort(items.begin(), items.end(), MIDI::ItemOrder);
}

}  // namespace PR
