#pragma once
// PARTTRANSFORMSTRUCT: the record of an external transformation applied to a part's media (the
// tool's command line and the range of the part it was run on), kept with the part in its
// type-erased slot PART::parttransformdata so that the transformation can be repeated or undone
// by the packaging tools. This holds what the part element stores; running the tool comes with the
// packaging tools.
//
// XML form (the part's child "parttransformdata"): from, to ("%i"), cmdline (UTF-8).
//
// Header-only, so that the part reader can use it without linking the packaging library.
// Threads: main (window) thread.
#include <any>
#include <cstdint>
#include <string>

#include "xml3/XML3.h"
#include "xml3/XmlAttributes.h"

struct PARTTRANSFORMSTRUCT {
  int32_t from = 0;
  int32_t to = 0;
  std::wstring cmdline;
};

// Writes the record held in `holder` into `element`; false (nothing written) when the holder does
// not hold a PARTTRANSFORMSTRUCT.
inline bool SavePartTransform(const std::any& holder, XML3::XMLElement& element) {
  const auto* record = std::any_cast<PARTTRANSFORMSTRUCT>(&holder);
  if (!record) return false;
  xml_attributes::WriteInt(element, "from", record->from);
  xml_attributes::WriteInt(element, "to", record->to);
  xml_attributes::WriteText(element, "cmdline", record->cmdline);
  return true;
}

// Replaces `holder` by a new record read from `element` (missing or unparsable values read 0 and
// empty).
inline void LoadPartTransform(std::any& holder, const XML3::XMLElement& element) {
  PARTTRANSFORMSTRUCT record;
  record.from = xml_attributes::ReadInt(element, "from", 0);
  record.to = xml_attributes::ReadInt(element, "to", 0);
  record.cmdline = xml_attributes::ReadText(element, "cmdline");
  holder = std::move(record);
}
