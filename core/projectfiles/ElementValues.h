#pragma once
// Attribute and child access shared by the scene, marker and link element readers and writers.
//
// Encodings: 32-bit integers "%i", 64-bit integers "%lli" / "%llu", floats "%f", GUIDs in the
// braced upper-case registry form, texts UTF-8. A 64-bit value that fits 32 bits is written with
// the same text "%i" gives, so elements whose format says "%i" for a value the model keeps in 64
// bits read back whole instead of being cut.
//
// Readers never change the element they read: a missing attribute gives the caller's default, and
// a missing child is handed out as a new empty element that is not inserted. Numbers scan as
// printf-style "%i" does (sign, "0x" hex, leading-0 octal); text that does not start with a number
// gives the default.
//
// Threads: any thread; nothing is shared.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "text/GuidText.h"
#include "text/Utf8Text.h"
#include "xml3/XML3.h"
#include "xml3/XmlAttributes.h"

namespace element_values {

inline bool SameGuid(const GUID& a, const GUID& b) noexcept {
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

inline bool IsNullGuid(const GUID& g) noexcept { return SameGuid(g, GUID{}); }

// The typed attribute readers and writers of the XML library, under the names this library's
// element code uses.
using xml_attributes::Has;
using xml_attributes::ReadFloat;
using xml_attributes::ReadGuid;
using xml_attributes::ReadI64;
using xml_attributes::ReadInt;
using xml_attributes::ReadText;
using xml_attributes::ReadU64;
using xml_attributes::WriteFloat;
using xml_attributes::WriteGuid;
using xml_attributes::WriteI64;
using xml_attributes::WriteInt;
using xml_attributes::WriteText;
using xml_attributes::WriteU64;
using xml_attributes::WriteUInt;

// The children of the child `name` of `element`, in order; none when that child is missing.
inline std::vector<std::shared_ptr<XML3::XMLElement>> ChildrenOf(XML3::XMLElement& element,
                                                                 const char* name) {
  const auto list = element.FindElement(name, false);
  return list ? list->GetChildren() : std::vector<std::shared_ptr<XML3::XMLElement>>{};
}

// The first child named `name`, or a new empty element of that name that `element` does not hold.
inline std::shared_ptr<XML3::XMLElement> ChildOrEmpty(XML3::XMLElement& element, const char* name) {
  if (auto child = element.FindElement(name)) return child;
  auto empty = std::make_shared<XML3::XMLElement>();
  empty->SetElementName(name);
  return empty;
}

}  // namespace element_values
