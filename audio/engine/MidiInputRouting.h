#pragma once
// The MIDI inputs of the main window object W and the way incoming MIDI reaches armed tracks.
//
// - OpenMidiInputs(window, ids) opens the listed system MIDI input devices for the window (its
//   main window receives their messages), adds each opened input to W::midiInputs with a record
//   of the same name and identity in W::midiInputRecords, and then rebuilds the routing devices
//   once (W::BuildRoutingDevices), so that every open input is a routing device of kind 4 that
//   links can name. A device that is already open for the window is passed over and the later
//   ones are still opened; the rebuild runs even when nothing was opened.
// - RouteMidiInToArmedTracks is the function object that the window's handler of incoming MIDI
//   hands to AE::ReadLinks with the input's routing id and the message: every link from that
//   routing device to an armed track's input channel that has a record (TRACK::inputChannels)
//   gives the channel the note's velocity as its controller value (note-on and note-off only)
//   and stores the message in the channel's timed input store at W::playPosition, under the
//   process-wide MIDI lock (MidiDispatchMutex). A track that captures MIDI (TRACK::midiCapture)
//   sets the caller's recorded flag.
//
// Threads: OpenMidiInputs on the main thread. RouteMidiInToArmedTracks on the main thread (where
// the input's messages arrive) under the scene's shared link lock; it takes the MIDI lock, which
// is taken after the link lock everywhere, and never the engine mutex.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class W;
struct LINK;

// Opens the MIDI input devices `deviceIds` (indexes of the system's MIDI input list) in order for
// `window` (see the header comment). An input whose name equals that of an input already open gets
// the identity MidiInputGuid(name, number of open inputs of that name), so that two devices of one
// name stay apart. Returns the number of inputs opened.
size_t OpenMidiInputs(W& window, const std::vector<UINT>& deviceIds);

struct RouteMidiInToArmedTracks {
  // The routing id of the input the message came from (its record's W::MIDIPORTRECORD::routingId):
  // links whose from-device has this identifier (all 16 bytes) are followed.
  GUID source{};
  // The message's status byte (with its channel) and its data 2 byte (the velocity of a note).
  uint8_t status = 0;
  uint8_t velocity = 0;
  // Set to true when a capturing track received the message; may be null.
  bool* recorded = nullptr;
  // The window whose play position keys the stored message; null: nothing is routed.
  W* window = nullptr;
  // The packed short message (status in bits 0-7, data 1 in bits 8-15, data 2 in bits 16-23).
  uint32_t message = 0;

  void operator()(const std::vector<LINK>& links) const;
};
