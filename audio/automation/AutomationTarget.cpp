#include "automation/AutomationTarget.h"

#include "text/GuidText.h"
#include "text/Utf8Text.h"

void AutomationTarget::SaveXml(XML3::XMLElement& element) const {
  element.FindVariable("t", true)->SetValueInt(kind);
  element.FindVariable("i", true)->SetValueInt(index);
  element.FindVariable("gi", true)->SetValueInt(secondIndex);
  element.FindVariable("c", true)->SetValueString(GuidToXmlText(target));
  element.FindVariable("c2", true)->SetValueString(GuidToXmlText(parameter));
  element.FindVariable("vp", true)->SetValueInt(parameterNumber);
  element.FindVariable("vu", true)->SetValueInt(unit);
  element.FindVariable("pr", true)->SetWideString(parameterName);
  if (invert != 0) {
    element.FindVariable("rev", true)->SetValueInt(invert);
  }
}

void AutomationTarget::LoadXml(XML3::XMLElement& element) {
  auto number = [&](const char* name, int32_t def) {
    auto item = element.GetVariable(name);
    return item ? item->GetValueInt(def) : def;
  };
  auto guid = [&](const char* name) {
    auto item = element.GetVariable(name);
    return item ? GuidFromXmlText(item->GetValue()) : GUID{};
  };
  kind = number("t", 0);
  index = number("i", 0);
  secondIndex = number("gi", -1);
  target = guid("c");
  parameter = guid("c2");
  parameterNumber = number("vp", 0);
  unit = number("vu", 0);
  auto name = element.GetVariable("pr");
  parameterName = name ? WideFromUtf8(name->GetValue()) : std::wstring();
  invert = number("rev", 0);
  resolved.reset();
}

bool SaveAutomationTargets(const std::vector<AutomationTarget>& targets,
                           XML3::XMLElement& element) {
  for (const auto& target : targets) {
    target.SaveXml(*element.AddElement("a"));
  }
  return !targets.empty();
}

void LoadAutomationTargets(std::vector<AutomationTarget>& targets, XML3::XMLElement& element) {
  for (const auto& child : element.GetChildren()) {
    AutomationTarget target;
    target.LoadXml(*child);
    targets.push_back(std::move(target));
  }
}

HRESULT ResolveControllerMapping(std::vector<AutomationTarget>& targets, AE* /*project*/) {
  return targets.empty() ? S_OK : E_NOTIMPL;
}
