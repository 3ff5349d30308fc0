#include "effects/Transform2DEffect.h"

#include "effects/EffectFactory.h"
#include "model/EFFX.h"
#include "xml3/XML3.h"

std::shared_ptr<EFFX> CreateTransform2DEffect() {
  XML3::XMLElement element("e");
  element.FindVariable("n", true)->SetValue("transform2d");
  // A fresh effect: no project, no owner window, no editor; the factory runs its first-use steps
  // (the parameter list among them).
  return CreateEffectById(nullptr, nullptr, 48000, element, false, {}, nullptr, nullptr, 0);
}
