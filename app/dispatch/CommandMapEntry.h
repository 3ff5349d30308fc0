#pragma once
// CommandMapEntry: the binding of a key (with Shift, Alt and Control) or a MIDI note to a command
// id. The application object keeps the project's command map (W::commandMap), which the project
// document stores under "commandmap", one "cm" per entry.
//
// XML form: "wv", "midi", "a", "s", "c", "cmd" (decimal, always all six, in this order; "a", "s",
// "c" as 0 or 1). Reading takes a missing or unreadable value as 0; "a", "s" and "c" become 1 for
// any value that is not 0. The key message data is never stored.
//
// Threads: a plain record; the lists that hold entries belong to the main (window) thread.
#include <cstdint>

#include "xml3/XML3.h"

struct CommandMapEntry {
  // Windows virtual-key code; 0 = no key.
  int32_t wv = 0;
  // The key message's lParam at capture; names the key while learning; not stored.
  int32_t keyData = 0;
  // MIDI note number; 0 = no note.
  int32_t midi = 0;
  // 1 = Shift, Alt, Control must be held.
  uint8_t s = 0;
  uint8_t a = 0;
  uint8_t c = 0;
  // The command id delivered when the entry fires.
  int32_t cmd = 0;

  void SaveXml(XML3::XMLElement& element) const;
  void LoadXml(XML3::XMLElement& element);
};
