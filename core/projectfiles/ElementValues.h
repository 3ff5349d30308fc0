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

namespace element_values {

inline bool SameGuid(const GUID& a, const GUID& b) noexcept {
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

inline bool IsNullGuid(const GUID& g) noexcept { return SameGuid(g, GUID{}); }

inline bool Has(const XML3::XMLElement& element, const char* name) {
  return element.GetVariable(name) != nullptr;
}

inline int32_t ReadInt(const XML3::XMLElement& element, const char* name, int32_t def) {
  const auto variable = element.GetVariable(name);
  return variable ? variable->GetValueInt(def) : def;
}

inline int64_t ReadI64(const XML3::XMLElement& element, const char* name, int64_t def) {
  const auto variable = element.GetVariable(name);
  if (!variable) return def;
  const char* text = variable->GetValue().c_str();
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 0);
  return end == text ? def : static_cast<int64_t>(value);
}

inline uint64_t ReadU64(const XML3::XMLElement& element, const char* name, uint64_t def) {
  const auto variable = element.GetVariable(name);
  return variable ? variable->GetValueU64(def) : def;
}

inline float ReadFloat(const XML3::XMLElement& element, const char* name, float def) {
  const auto variable = element.GetVariable(name);
  return variable ? variable->GetValueFloat(def) : def;
}

inline std::wstring ReadText(const XML3::XMLElement& element, const char* name) {
  const auto variable = element.GetVariable(name);
  return variable ? WideFromUtf8(variable->GetValue()) : std::wstring();
}

// The null GUID when the attribute is missing or does not hold a GUID.
inline GUID ReadGuid(const XML3::XMLElement& element, const char* name) {
  const auto variable = element.GetVariable(name);
  return variable ? GuidFromXmlText(variable->GetValue()) : GUID{};
}

inline void WriteInt(XML3::XMLElement& element, const char* name, int32_t value) {
  element.FindVariable(name, true)->SetValueInt(value);
}

inline void WriteUInt(XML3::XMLElement& element, const char* name, uint32_t value) {
  element.FindVariable(name, true)->SetValueUInt(value);
}

inline void WriteI64(XML3::XMLElement& element, const char* name, int64_t value) {
  element.FindVariable(name, true)->SetFormattedValue("%lli", static_cast<long long>(value));
}

inline void WriteU64(XML3::XMLElement& element, const char* name, uint64_t value) {
  element.FindVariable(name, true)->SetValueU64(value);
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
