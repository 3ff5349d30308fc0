#pragma once
// CONTROLLER_MAPPINGS and KEYBOARD_MAPPINGS: a MIDI message or a computer-keyboard shortcut bound
// to automation targets. The application object keeps one list of each (W::controllerMappings,
// W::keyboardMappings); the project document stores them under "controllermappings" and
// "keyboardmappings", one "m" per mapping, each written by the mapping's own save operation.
//
// XML forms. Controller mapping: "typ", "e", "d", "m", "c", "s", "dis" (decimal) and the child
// "autom" with the targets. Keyboard mapping: "s" (decimal) and the child "autom".
//
// Threads: main (window) thread; the MIDI input handling reads the lists while they are held still.
#include <cstdint>
#include <vector>

#include "automation/AutomationTarget.h"
#include "xml3/XML3.h"

class CONTROLLER_MAPPINGS {
 public:
  CONTROLLER_MAPPINGS() = default;
  CONTROLLER_MAPPINGS(const CONTROLLER_MAPPINGS&) = default;
  CONTROLLER_MAPPINGS& operator=(const CONTROLLER_MAPPINGS&) = default;
  virtual ~CONTROLLER_MAPPINGS();

  // Writes the seven attributes and appends the targets to "autom" (found or created). True when
  // at least one target was written.
  virtual bool SaveXml(XML3::XMLElement& element) const;
  // Reads each attribute with "%i" (missing or unreadable: 0); "e", "d", "m", "c" keep their low 8
  // bits, "s" and "dis" become 1 when not 0; the targets of "autom" replace the list.
  virtual void LoadXml(XML3::XMLElement& element);

  // 0 slider (0-127), 1 slider (pos/neg), 2 key on, 3 MIDI, 4 script.
  uint32_t type = 0;
  // The message kind the mapping was made from (shown only).
  uint8_t kind = 0;
  // Input device index + 1; 0 = any input.
  uint8_t driver = 0;
  // Note or controller number.
  uint8_t number = 0;
  // MIDI channel 1-16; 0 = any channel.
  uint8_t channel = 0;
  // 1 = made by learning.
  uint8_t learning = 0;
  // 1 = never matched.
  uint8_t disabled = 0;
  std::vector<AutomationTarget> targets;
};

class KEYBOARD_MAPPINGS {
 public:
  KEYBOARD_MAPPINGS() = default;
  KEYBOARD_MAPPINGS(const KEYBOARD_MAPPINGS&) = default;
  KEYBOARD_MAPPINGS& operator=(const KEYBOARD_MAPPINGS&) = default;
  virtual ~KEYBOARD_MAPPINGS();

  // Writes "s" and appends the targets to "autom" (found or created). True when at least one
  // target was written.
  virtual bool SaveXml(XML3::XMLElement& element) const;
  // Reads "s" (missing or unreadable: 0); the targets of "autom" replace the list.
  virtual void LoadXml(XML3::XMLElement& element);

  // The shortcut: virtual-key code in bits 0-7, modifier flags in bits 8-15 (0x01 Shift,
  // 0x02 Control, 0x04 Alt, 0x08 extended key).
  int32_t key = 0;
  std::vector<AutomationTarget> targets;
};
