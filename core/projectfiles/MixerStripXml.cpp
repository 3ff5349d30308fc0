// The mixer strip element: MixerStrip::SaveXml and MixerStrip::LoadXml. Tracks embed it as "live",
// the scene's master strips as "m0" / "m1" under "mastermixer", the device channels as "a<n>"
// under the root's "asiomixer".
//
// Design notes:
// - The writer leaves out values within 0.001 of their defaults (fader 1.0, gain 0.0) and the
//   "effects" child for an empty chain, and reports whether it wrote anything, so that owners can
//   drop an element that stayed empty.
// - The reader replaces the whole strip: a missing element or value resets it to the defaults.
//   A fader or gain that reads as NaN or infinity is taken as the default, so that no
//   non-finite factor reaches the mix.
// - Effects are made by the scene (AE::CreateEffectFromXml) and then read their own settings from
//   the same child; a child that no factory knows is dropped. Without a scene no effect can be
//   made and the chain stays empty.
//
// Threads: main thread; the strip is not being mixed while it is read.
#include <cmath>

#include "ElementValues.h"
#include "model/AE.h"
#include "model/EFFX.h"
#include "model/TRACK.h"

using namespace element_values;

namespace {

bool NotNear(float value, float reference) { return std::fabs(value - reference) >= 0.001f; }

float FiniteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

bool MixerStrip::SaveXml(XML3::XMLElement& element) const {
  bool wrote = false;
  if (NotNear(fader, 1.0f)) {
    WriteFloat(element, "fader", fader);
    wrote = true;
  }
  if (NotNear(gain, 0.0f)) {
    WriteFloat(element, "gain", gain);
    wrote = true;
  }
  if (!effects.empty()) {
    XML3::XMLElement* list = element.AddElement("effects");
    for (const auto& effect : effects) {
      if (effect) effect->SaveXml(*list->AddElement("e"));
    }
    wrote = true;
  }
  return wrote;
}

void MixerStrip::LoadXml(AE* scene, XML3::XMLElement& element) {
  effects.clear();
  fader = FiniteOr(ReadFloat(element, "fader", 1.0f), 1.0f);
  gain = FiniteOr(ReadFloat(element, "gain", 0.0f), 0.0f);
  if (!scene) return;
  for (const auto& child : ChildrenOf(element, "effects")) {
    if (!child) continue;
    auto effect = scene->CreateEffectFromXml(*child);
    if (!effect) continue;
    effect->LoadXml(*child);
    effects.push_back(std::move(effect));
  }
}
