// Reading aux bus elements (see AuxBusXml.h). The effect readers are handed down from here rather
// than from the scene reader so that every program that reads a bus element through this file gets
// them, whether it reads whole scenes or only root-level buses.
#include "AuxBusXml.h"

#include "model/AE.h"
#include "model/EFFX.h"
#include "model/TRACK.h"
#include "shell/W.h"

namespace {

std::shared_ptr<EFFX> MakeBusEffect(AE* project, XML3::XMLElement& element) {
  if (!project) return nullptr;
  auto effect = project->CreateEffectFromXml(element);
  if (effect) effect->LoadXml(element);
  return effect;
}

void LoadBusStrip(MixerStrip& strip, AE* project, XML3::XMLElement& element) { strip.LoadXml(project, element); }

[[maybe_unused]] const bool kBusReadersHandedDown = [] {
  AUX::xmlReaders = {&MakeBusEffect, &LoadBusStrip};
  return true;
}();

}  // namespace

std::shared_ptr<AUX> ReadAuxBus(AE* scene, XML3::XMLElement& element) {
  AUX::xmlReaders = {&MakeBusEffect, &LoadBusStrip};
  auto bus = MakeAux(1);
  bus->owner = W::GetMain(false).get();
  bus->LoadXml(scene, element);
  return bus;
}

void ReadAuxBuses(AE* scene, XML3::XMLElement& list) {
  if (!scene) return;
  for (const auto& child : list.GetChildren()) {
    if (child) scene->aux.push_back(ReadAuxBus(scene, *child));
  }
}
