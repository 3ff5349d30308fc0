#include "clipfx/TRANSFORMINGTRACK.h"

#include <cstdint>

#include "model/TRACK.h"

void TRANSFORMINGTRACK::SaveXml(XML3::XMLElement& target) const {
  for (const auto& variable : element.GetVariables()) {
    if (variable) {
      target.FindVariable(variable->GetName().c_str(), true)
          ->SetValue(variable->GetValue().c_str());
    }
  }
  for (const auto& content : element.GetContents()) {
    if (content) target.AddContent(content->GetValue().c_str(), content->GetPosition());
  }
  for (const auto& cdata : element.GetCDatas()) {
    if (cdata) target.AddCData(cdata->GetValue().c_str(), cdata->GetPosition());
  }
  for (const auto& child : element.GetChildren()) {
    if (child) target.InsertElement(SIZE_MAX, *child);
  }
}

std::shared_ptr<TRANSFORMINGTRACK> GetTransformingTrack(const TRACK& track) {
  return std::static_pointer_cast<TRANSFORMINGTRACK>(track.transformingTrack);
}

void LoadTransformingTrack(TRACK& track, const XML3::XMLElement& element) {
  auto data = std::make_shared<TRANSFORMINGTRACK>();
  data->element = XML3::XMLElement::DeepCopyConstruct(element);
  data->element.SetElementName("transformingtrack");
  track.transformingTrack = std::move(data);
}
