#pragma once
// Typed reading and writing of one attribute, in the encodings the suite's documents use:
// integers "%i" / "%u" / "%llu" / "%lli", floats "%f", text as UTF-8, GUIDs in the braced
// upper-case registry form. A reader never adds the attribute: a missing or unparsable value gives
// the default. A writer adds the attribute when missing and replaces its value.
//
// Threads: any thread, on elements no other thread changes.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/GuidText.h"
#include "text/Utf8Text.h"
#include "xml3/XML3.h"

namespace xml_attributes {

inline bool Has(const XML3::XMLElement& element, const char* name) {
  return element.GetVariable(name) != nullptr;
}

inline int32_t ReadInt(const XML3::XMLElement& element, const char* name, int32_t def) {
  const auto variable = element.GetVariable(name);
  return variable ? variable->GetValueInt(def) : def;
}

inline uint64_t ReadU64(const XML3::XMLElement& element, const char* name, uint64_t def) {
  const auto variable = element.GetVariable(name);
  return variable ? variable->GetValueU64(def) : def;
}

inline uint32_t ReadU32(const XML3::XMLElement& element, const char* name, uint32_t def) {
  return static_cast<uint32_t>(ReadU64(element, name, def));
}

// Decimal only: a value written with leading zeros is not taken as octal.
inline int64_t ReadI64(const XML3::XMLElement& element, const char* name, int64_t def) {
  const auto variable = element.GetVariable(name);
  if (!variable) return def;
  const char* text = variable->GetValue().c_str();
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  return end == text ? def : static_cast<int64_t>(value);
}

inline float ReadFloat(const XML3::XMLElement& element, const char* name, float def) {
  const auto variable = element.GetVariable(name);
  return variable ? variable->GetValueFloat(def) : def;
}

inline std::wstring ReadText(const XML3::XMLElement& element, const char* name,
                             const std::wstring& def = {}) {
  const auto variable = element.GetVariable(name);
  return variable ? WideFromUtf8(variable->GetValue()) : def;
}

// `def` when the attribute is missing; the null GUID when it does not hold a GUID.
inline GUID ReadGuid(const XML3::XMLElement& element, const char* name, const GUID& def = {}) {
  const auto variable = element.GetVariable(name);
  return variable ? GuidFromXmlText(variable->GetValue()) : def;
}

inline void WriteInt(XML3::XMLElement& element, const char* name, int32_t value) {
  element.FindVariable(name, true)->SetValueInt(value);
}

inline void WriteUInt(XML3::XMLElement& element, const char* name, uint32_t value) {
  element.FindVariable(name, true)->SetValueUInt(value);
}

inline void WriteU64(XML3::XMLElement& element, const char* name, uint64_t value) {
  element.FindVariable(name, true)->SetValueU64(value);
}

inline void WriteI64(XML3::XMLElement& element, const char* name, int64_t value) {
  element.FindVariable(name, true)->SetFormattedValue("%lli", static_cast<long long>(value));
}

inline void WriteFloat(XML3::XMLElement& element, const char* name, float value) {
  element.FindVariable(name, true)->SetValueFloat(value);
}

inline void WriteText(XML3::XMLElement& element, const char* name, const std::wstring& value) {
  element.FindVariable(name, true)->SetWideString(value);
}

inline void WriteGuid(XML3::XMLElement& element, const char* name, const GUID& value) {
  element.FindVariable(name, true)->SetValue(GuidToXmlText(value).c_str());
}

}  // namespace xml_attributes
