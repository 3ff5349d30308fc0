#pragma once
// MIDIDMXMAP: the saved form of one open MIDI input with its roles and its MIDI-to-DMX mappings,
// kept in the application object's list (W::midiDmxMaps) and stored under the project root's
// "mididmx" element, one "m" each. The main window reads the list back after the project is loaded.
//
// XML form of one input: "idx" device index ("%llu"), "name" device name (UTF-8), "port" ("%i"),
// "t1" to "t6" role flags ("%llu"), and a child "m2d" with one "e" per mapping (absent when there
// is none). A mapping: "mc", "n", "t", "t1", "t1l", "ch", "u" (decimal).
//
// Threads: main (window) thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xml3/XML3.h"

// One mapping from a MIDI message to a DMX channel.
struct MIDI_DMX_MAPPING {
  // 0 = every channel, 1-16 = that channel only.
  int32_t midiChannel = 0;
  // Note or controller number (data byte 1).
  int32_t number = 0;
  // 0 fader, 1 right-left knob, 2 note.
  int32_t type = 0;
  // The stored value of a right-left knob (0-127).
  int32_t currentValue = 0;
  // 1 = a right-left knob wraps past its ends.
  int32_t loopAround = 0;
  // DMX channel index (0-511) and universe.
  int32_t dmxChannel = 0;
  int32_t universe = 0;

  void SaveXml(XML3::XMLElement& element) const;
  // A missing or unreadable attribute reads 0.
  void LoadXml(XML3::XMLElement& element);
};

struct MIDIDMXMAP {
  // The device index of the input.
  uint64_t deviceIndex = 0;
  std::wstring name;
  int32_t port = 0;
  // Role flags t1 to t6 (0 or 1).
  int32_t roles[6] = {0, 0, 0, 0, 0, 0};
  std::vector<MIDI_DMX_MAPPING> mappings;

  void SaveXml(XML3::XMLElement& element) const;
  // Reads the attributes (missing or unreadable: 0) and replaces the mappings by the children of
  // "m2d", whatever their names.
  void LoadXml(XML3::XMLElement& element);
};

// Appends one "m" child per entry, in list order.
void SaveMidiDmxMaps(const std::vector<std::shared_ptr<MIDIDMXMAP>>& maps,
                     XML3::XMLElement& element);
// Appends one entry per child of `element`, whatever its name.
void LoadMidiDmxMaps(std::vector<std::shared_ptr<MIDIDMXMAP>>& maps, XML3::XMLElement& element);
