#include "devices/Mappings.h"

#include "xml3/XmlAttributes.h"

namespace {

// A missing or unparsable value reads as 0.
int32_t ReadInt(XML3::XMLElement& element, const char* name) {
  return xml_attributes::ReadInt(element, name, 0);
}

void ReadTargets(std::vector<AutomationTarget>& targets, XML3::XMLElement& element) {
  targets.clear();
  if (auto list = element.FindElement("autom")) {
    LoadAutomationTargets(targets, *list);
  }
}

}  // namespace

CONTROLLER_MAPPINGS::~CONTROLLER_MAPPINGS() = default;

bool CONTROLLER_MAPPINGS::SaveXml(XML3::XMLElement& element) const {
  element.FindVariable("typ", true)->SetValueInt(static_cast<int32_t>(type));
  element.FindVariable("e", true)->SetValueInt(kind);
  element.FindVariable("d", true)->SetValueInt(driver);
  element.FindVariable("m", true)->SetValueInt(number);
  element.FindVariable("c", true)->SetValueInt(channel);
  element.FindVariable("s", true)->SetValueInt(learning);
  element.FindVariable("dis", true)->SetValueInt(disabled);
  return SaveAutomationTargets(targets, *element.FindElement("autom", true));
}

void CONTROLLER_MAPPINGS::LoadXml(XML3::XMLElement& element) {
  type = static_cast<uint32_t>(ReadInt(element, "typ"));
  kind = static_cast<uint8_t>(ReadInt(element, "e"));
  driver = static_cast<uint8_t>(ReadInt(element, "d"));
  number = static_cast<uint8_t>(ReadInt(element, "m"));
  channel = static_cast<uint8_t>(ReadInt(element, "c"));
  learning = ReadInt(element, "s") != 0 ? 1 : 0;
  disabled = ReadInt(element, "dis") != 0 ? 1 : 0;
  ReadTargets(targets, element);
}

KEYBOARD_MAPPINGS::~KEYBOARD_MAPPINGS() = default;

bool KEYBOARD_MAPPINGS::SaveXml(XML3::XMLElement& element) const {
  element.FindVariable("s", true)->SetValueInt(key);
  return SaveAutomationTargets(targets, *element.FindElement("autom", true));
}

void KEYBOARD_MAPPINGS::LoadXml(XML3::XMLElement& element) {
  key = ReadInt(element, "s");
  ReadTargets(targets, element);
}
