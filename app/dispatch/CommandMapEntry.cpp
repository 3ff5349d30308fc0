#include "dispatch/CommandMapEntry.h"

#include "xml3/XmlAttributes.h"

namespace {

// A missing or unparsable value reads as 0.
int32_t ReadInt(XML3::XMLElement& element, const char* name) {
  return xml_attributes::ReadInt(element, name, 0);
}

}  // namespace

void CommandMapEntry::SaveXml(XML3::XMLElement& element) const {
  element.FindVariable("wv", true)->SetValueInt(wv);
  element.FindVariable("midi", true)->SetValueInt(midi);
  element.FindVariable("a", true)->SetValueInt(a ? 1 : 0);
  element.FindVariable("s", true)->SetValueInt(s ? 1 : 0);
  element.FindVariable("c", true)->SetValueInt(c ? 1 : 0);
  element.FindVariable("cmd", true)->SetValueInt(cmd);
}

void CommandMapEntry::LoadXml(XML3::XMLElement& element) {
  cmd = ReadInt(element, "cmd");
  midi = ReadInt(element, "midi");
  wv = ReadInt(element, "wv");
  a = ReadInt(element, "a") != 0 ? 1 : 0;
  s = ReadInt(element, "s") != 0 ? 1 : 0;
  c = ReadInt(element, "c") != 0 ? 1 : 0;
}
