#pragma once
// Test helpers: a one-line dump of a tree for table-driven comparisons.
#include "xml3/XML3.h"

#include <string>

namespace xmltest {

// name[attr=value;...](t"text"@pos c"comment"@pos d"cdata"@pos){child,child}
inline std::string Dump(const XML3::XMLElement& e) {
  std::string s = e.GetElementName();
  if (!e.GetVariables().empty()) {
    s += '[';
    for (size_t i = 0; i < e.GetVariables().size(); ++i) {
      if (i) s += ';';
      s += e.GetVariables()[i]->GetName() + "=" + e.GetVariables()[i]->GetValue();
    }
    s += ']';
  }
  std::string items;
  auto add = [&](char kind, const XML3::XMLContent& c) {
    if (!items.empty()) items += ' ';
    items += kind;
    items += '"' + c.GetValue() + "\"@" + std::to_string(c.GetPosition());
  };
  for (const auto& c : e.GetContents()) add('t', *c);
  for (const auto& c : e.GetComments()) add('c', *c);
  for (const auto& c : e.GetCDatas()) add('d', *c);
  if (!items.empty()) s += '(' + items + ')';
  if (!e.GetChildren().empty()) {
    s += '{';
    for (size_t i = 0; i < e.GetChildren().size(); ++i) {
      if (i) s += ',';
      s += Dump(*e.GetChildren()[i]);
    }
    s += '}';
  }
  return s;
}

}  // namespace xmltest
