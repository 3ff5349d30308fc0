#pragma once
// Test support (used only by test executables): what a test reads of a written element.
//
// Threads: the test's thread.
#include <string>
#include <vector>

#include "xml3/XML3.h"

namespace element_test {

// The attribute's text, or "(missing)".
inline std::string Attribute(const XML3::XMLElement& element, const char* name) {
  const auto variable = element.GetVariable(name);
  return variable ? variable->GetValue() : std::string("(missing)");
}

// The names of the element's children, in order.
inline std::vector<std::string> ChildNames(const XML3::XMLElement& element) {
  std::vector<std::string> names;
  for (const auto& child : element.GetChildren()) names.push_back(child->GetElementName());
  return names;
}

// The names of the element's attributes, in order.
inline std::vector<std::string> AttributeNames(const XML3::XMLElement& element) {
  std::vector<std::string> names;
  for (const auto& variable : element.GetVariables()) names.push_back(variable->GetName());
  return names;
}

}  // namespace element_test
