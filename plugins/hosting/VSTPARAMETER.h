#pragma once
// hostralib::VSTPARAMETER: one parameter of a hosted plug-in with its value, as the plug-in host
// reports it and as presets and the project document store it.
//
// XML form (attributes of the element the caller gives): "n" name and "d" display text (UTF-8),
// "v" value and "v2f" default ("%f"), "i" index (decimal), and "v3" (Base64 of the plug-in's
// parameter-information record) only when that record is not empty.
//
// Threads: a plain value; any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "xml3/XML3.h"

namespace hostralib {

struct VSTPARAMETER {
  std::wstring name;
  std::wstring display;
  // Current value and default, normalized (0 to 1).
  double value = 0;
  double defaultValue = 0;
  // The index the host uses for the parameter.
  int32_t index = 0;
  // The plug-in's own description of the parameter; empty when it gives none.
  std::vector<uint8_t> information;

  void SaveXml(XML3::XMLElement& element) const;
  // Reads the attributes back; a missing or unreadable number reads 0; the information is
  // replaced only when "v3" decodes to at least one byte.
  void LoadXml(XML3::XMLElement& element);
};

}  // namespace hostralib
