#include "hosting/VSTPRESET.h"

#include <objbase.h>

#include "text/GuidText.h"
#include "text/Utf8Text.h"

VSTPRESET::VSTPRESET() { CoCreateGuid(&g); }

VSTPRESET::~VSTPRESET() = default;

void VSTPRESET::SaveXml(XML3::XMLElement& element) const {
  element.FindVariable("p", true)->SetValueInt(program);
  element.FindVariable("u", true)->SetValueInt(unit);
  element.FindVariable("n", true)->SetWideString(name);
  element.FindVariable("g", true)->SetValueString(GuidToXmlText(g));
  auto chunk = element.FindVariable("ch", true);
  chunk->SetValue("");
  chunk->SetBinaryValue(state.data(), state.size());
  auto list = element.FindElement("params", true);
  for (const auto& parameter : parameters) {
    parameter.SaveXml(*list->AddElement("p"));
  }
}

void VSTPRESET::LoadXml(XML3::XMLElement& element) {
  auto number = [&](const char* key) {
    auto item = element.GetVariable(key);
    return item ? item->GetValueInt(-1) : -1;
  };
  program = number("p");
  unit = number("u");
  auto nameItem = element.GetVariable("n");
  name = nameItem ? WideFromUtf8(nameItem->GetValue()) : std::wstring();
  auto id = element.GetVariable("g");
  g = GuidFromXmlText(id ? id->GetValue() : std::string());
  auto chunk = element.GetVariable("ch");
  if (chunk) {
    auto bytes = Base64Decode(*chunk);
    state.assign(bytes.begin(), bytes.end());
  } else {
    state.clear();
  }
  if (auto list = element.FindElement("params")) {
    for (const auto& child : list->GetChildren()) {
      hostralib::VSTPARAMETER parameter;
      parameter.LoadXml(*child);
      parameters.push_back(std::move(parameter));
    }
  }
}
