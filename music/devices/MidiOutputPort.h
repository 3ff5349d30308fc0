#pragma once
// MidiOutputPort: one opened MIDI output port as the audio engine plays MIDI parts into it, and
// SendPartEventsToPort, which hands a port the events of a part that fall into one engine block.
// The system's output ports implement the interface with the device; tests use objects of their
// own.
//
// A part's events carry sample times from the part start; the port gets each event's packed short
// message with its frame offset inside the block, in time order. Meta events (message 0) are not
// MIDI messages and are never sent.
//
// Header-only, so that the engine can call it without this library seeing the project model: the
// part is given by its start position.
//
// Threads: Send and SendPartEventsToPort run on the engine thread that renders the part; a port is
// used by one thread at a time. They must not allocate or block for long.
#include <windows.h>

#include <cstdint>
#include <span>

#include "midi/PianoRoll.h"

class MidiOutputPort {
 public:
  MidiOutputPort() = default;
  MidiOutputPort(const MidiOutputPort&) = delete;
  MidiOutputPort& operator=(const MidiOutputPort&) = delete;
  virtual ~MidiOutputPort() = default;

  // Sends one packed short message (status in bits 0-7, data 1 in bits 8-15, data 2 in bits
  // 16-23) due `frameOffset` frames after the start of the current engine block. S_OK when the
  // port took it.
  virtual HRESULT Send(uint32_t message, uint64_t frameOffset) noexcept = 0;
};

// Sends to `port` the events of `events` (ordered by time) whose absolute time, `partStart` + the
// event's sample time, lies in [blockStart, blockStart + length); the walk ends at the first event
// at or after the block's end. Returns the number of events the port took. Events before the block
// are passed over, meta events and events the port refuses are not counted.
inline uint64_t SendPartEventsToPort(MidiOutputPort& port, std::span<const PR::MIDI::MIDIITEM> events,
                                     uint64_t blockStart, uint64_t length, uint64_t partStart) noexcept {
  const uint64_t end = blockStart + length;
  uint64_t sent = 0;
  for (const auto& event : events) {
    const uint64_t time = partStart + event.sampleTime;
    if (time >= end) {
      break;
    }
    if (time < blockStart || event.message == 0) {
      continue;
    }
    if (port.Send(event.message, time - blockStart) == S_OK) {
      ++sent;
    }
  }
  return sent;
}
