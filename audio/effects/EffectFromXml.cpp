// AE::CreateEffectFromXml: the one way the readers of the project files turn an effect element
// into an effect. The scene's own providers (the catalogues of the views that show it) come
// first; the effect factory stands behind them, so a scene that no view has given providers yet
// still reads every effect the program knows.
//
// The timeline window is not handed on: the scene keeps no window of its own, and the factory
// needs none to make an effect from saved settings.
#include <memory>

#include "effects/EffectFactory.h"
#include "model/AE.h"
#include "model/EFFX.h"
#include "xml3/XML3.h"

std::shared_ptr<EFFX> AE::CreateEffectFromXml(const XML3::XMLElement& element) {
  const uint32_t sampleRate = GetSampleRate();
  for (const auto& provider : effectProviders) {
    if (!provider) continue;
    XML3::XMLElement copy = XML3::XMLElement::DeepCopyConstruct(element);
    if (auto effect = provider(this, copy, sampleRate, nullptr)) return effect;
  }
  XML3::XMLElement copy = XML3::XMLElement::DeepCopyConstruct(element);
  return CreateEffectById(this, nullptr, static_cast<int32_t>(sampleRate), copy, true, {}, nullptr, nullptr, 0);
}
