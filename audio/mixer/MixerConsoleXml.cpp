#include "mixer/MixerConsoleXml.h"

void MixerConsoleSaveXml(const MIXER3&, XML3::XMLElement&) {}

void LoadMixerConsoles(std::vector<std::shared_ptr<MIXER3>>& consoles,
                       const XML3::XMLElement& element) {
  for (const auto& child : element.GetChildren()) {
    if (child) consoles.push_back(MakeMixer3());
  }
  if (consoles.empty()) consoles.push_back(MakeMixer3());
}
