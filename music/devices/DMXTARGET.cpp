#include "devices/DMXTARGET.h"

void DMXTARGET::SaveXml(XML3::XMLElement& element) const {
  element.FindVariable("t1", true)->SetValueString(address);
  element.FindVariable("t2", true)->SetValueInt(port);
  element.FindVariable("p1", true)->SetValueInt(transport);
  element.FindVariable("p2", true)->SetValueInt(format);
  element.FindVariable("fr", true)->SetValueInt(frequency);
}

void DMXTARGET::LoadXml(XML3::XMLElement& element) {
  auto number = [&](const char* name) {
    auto item = element.GetVariable(name);
    return item ? item->GetValueInt(0) : 0;
  };
  auto text = element.GetVariable("t1");
  address = text ? text->GetValue() : std::string();
  port = number("t2");
  transport = number("p1");
  format = number("p2");
  frequency = number("fr");
}

void SaveDmxTargets(const std::vector<std::shared_ptr<DMXTARGET>>& targets,
                    XML3::XMLElement& element) {
  for (const auto& target : targets) {
    if (target) {
      target->SaveXml(*element.AddElement("trg"));
    }
  }
}

void LoadDmxTargets(std::vector<std::shared_ptr<DMXTARGET>>& targets, XML3::XMLElement& element) {
  targets.clear();
  for (const auto& child : element.GetChildren()) {
    auto target = std::make_shared<DMXTARGET>();
    target->LoadXml(*child);
    targets.push_back(std::move(target));
  }
}
