#include "devices/MIDIDMXMAP.h"

#include "text/Utf8Text.h"
#include "xml3/XmlAttributes.h"

namespace {

// A missing or unparsable value reads as 0.
int32_t ReadInt(XML3::XMLElement& element, const char* name) {
  return xml_attributes::ReadInt(element, name, 0);
}

const char* const kMappingKeys[] = {"mc", "n", "t", "t1", "t1l", "ch", "u"};
const char* const kRoleKeys[] = {"t1", "t2", "t3", "t4", "t5", "t6"};

}  // namespace

void MIDI_DMX_MAPPING::SaveXml(XML3::XMLElement& element) const {
  const int32_t values[] = {midiChannel, number,     type,    currentValue,
                            loopAround,  dmxChannel, universe};
  for (size_t i = 0; i < 7; i++) {
    element.FindVariable(kMappingKeys[i], true)->SetValueInt(values[i]);
  }
}

void MIDI_DMX_MAPPING::LoadXml(XML3::XMLElement& element) {
  int32_t* fields[] = {&midiChannel, &number,     &type,    &currentValue,
                       &loopAround,  &dmxChannel, &universe};
  for (size_t i = 0; i < 7; i++) {
    *fields[i] = ReadInt(element, kMappingKeys[i]);
  }
}

void MIDIDMXMAP::SaveXml(XML3::XMLElement& element) const {
  element.FindVariable("idx", true)->SetValueU64(deviceIndex);
  element.FindVariable("name", true)->SetWideString(name);
  element.FindVariable("port", true)->SetValueInt(port);
  for (size_t i = 0; i < 6; i++) {
    // The flags are kept as unsigned 64-bit texts; a negative flag keeps its bits.
    element.FindVariable(kRoleKeys[i], true)
        ->SetValueU64(static_cast<uint64_t>(static_cast<int64_t>(roles[i])));
  }
  if (!mappings.empty()) {
    auto list = element.FindElement("m2d", true);
    for (const auto& mapping : mappings) {
      mapping.SaveXml(*list->AddElement("e"));
    }
  }
}

void MIDIDMXMAP::LoadXml(XML3::XMLElement& element) {
  auto index = element.GetVariable("idx");
  deviceIndex = index ? index->GetValueU64(0) : 0;
  auto text = element.GetVariable("name");
  name = text ? WideFromUtf8(text->GetValue()) : std::wstring();
  port = ReadInt(element, "port");
  for (size_t i = 0; i < 6; i++) {
    auto item = element.GetVariable(kRoleKeys[i]);
    roles[i] = item ? static_cast<int32_t>(item->GetValueU64(0)) : 0;
  }
  mappings.clear();
  if (auto list = element.FindElement("m2d")) {
    for (const auto& child : list->GetChildren()) {
      MIDI_DMX_MAPPING mapping;
      mapping.LoadXml(*child);
      mappings.push_back(mapping);
    }
  }
}

void SaveMidiDmxMaps(const std::vector<std::shared_ptr<MIDIDMXMAP>>& maps,
                     XML3::XMLElement& element) {
  for (const auto& map : maps) {
    if (map) {
      map->SaveXml(*element.AddElement("m"));
    }
  }
}

void LoadMidiDmxMaps(std::vector<std::shared_ptr<MIDIDMXMAP>>& maps, XML3::XMLElement& element) {
  for (const auto& child : element.GetChildren()) {
    auto map = std::make_shared<MIDIDMXMAP>();
    map->LoadXml(*child);
    maps.push_back(std::move(map));
  }
}
