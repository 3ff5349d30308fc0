// Transitions made from effects and the shader cross transitions. VE_CROSS is a template over the
// row number; its members are defined here and instantiated for its three rows only, so every row
// check happens at compile time.
#include "transitions/TransitionFromEffect.h"

#include <utility>

#include "xml3/XML3.h"

TransitionFromEffect::TransitionFromEffect(std::shared_ptr<EFFX> owner, std::string name, RenderCallback render,
                                           ProgressCallback progress, void* data, int32_t value)
    : effect(std::move(owner)),
      name(std::move(name)),
      render(render),
      progress(progress),
      data(data),
      value(value),
      defaultEasing(DefaultEasingForTransitionName(this->name)) {}

TransitionFromEffect::~TransitionFromEffect() = default;

std::shared_ptr<EFFX> TransitionFromEffect::Clone() const { return std::make_shared<TransitionFromEffect>(*this); }

template <size_t Row>
VE_CROSS<Row>::~VE_CROSS() = default;

template <size_t Row>
std::wstring VE_CROSS<Row>::DisplayName(int32_t option) const {
  return NamesItself() ? VIDEOEFFECT::DisplayName(option) : TransitionShaderTable[Row].name;
}

template <size_t Row>
std::wstring VE_CROSS<Row>::SecondText(int32_t option) const {
  return NamesItself() ? VIDEOEFFECT::SecondText(option) : TransitionShaderTable[Row].code;
}

template <size_t Row>
std::shared_ptr<EFFX> VE_CROSS<Row>::Clone() const {
  return std::make_shared<VE_CROSS<Row>>(*this);
}

template <size_t Row>
void VE_CROSS<Row>::SaveXml(XML3::XMLElement& element) {
  VIDEOEFFECT::SaveXml(element);
  element.FindVariable("n", true)->SetValueString(std::string("c_") + TransitionShaderTable[Row].key);
}

template class VE_CROSS<0>;
template class VE_CROSS<23>;
template class VE_CROSS<24>;
