#pragma once
// VSTPRESET: a state preset of one plug-in instance (VV): the plug-in's state chunk, a program and
// unit to select and a list of parameter values. An instance keeps its presets in a list of shared
// pointers; the project document stores those that hold data inside the instance's element.
//
// XML form (attributes of the preset's own element, UTF-8): "p" program and "u" unit ("%i"), "n"
// name, "g" id (registry form with braces), "ch" state chunk (Base64; empty text for none), and a
// child "params" with one "p" per parameter (VSTPARAMETER form).
//
// Threads: main (window) thread.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hosting/VSTPARAMETER.h"
#include "xml3/XML3.h"

class VSTPRESET {
 public:
  // A new id (CoCreateGuid); program and unit -1 (none); no name, state or parameters.
  VSTPRESET();
  VSTPRESET(const VSTPRESET&) = default;
  VSTPRESET& operator=(const VSTPRESET&) = default;
  virtual ~VSTPRESET();

  // Writes the attributes (created when missing) and appends one "p" per parameter to the
  // "params" child (found or created).
  virtual void SaveXml(XML3::XMLElement& element) const;
  // Reads "p" and "u" (-1 when missing, empty or not a number), "n", "g", "ch", and appends one
  // parameter per child of "params", whatever its name.
  virtual void LoadXml(XML3::XMLElement& element);

  // True when the preset has a state chunk or at least one parameter; only such presets are
  // worth keeping.
  bool HoldsData() const { return !state.empty() || !parameters.empty(); }

  std::vector<hostralib::VSTPARAMETER> parameters;
  std::vector<uint8_t> state;
  std::wstring name;
  int32_t program = -1;
  int32_t unit = -1;
  GUID g{};
};
