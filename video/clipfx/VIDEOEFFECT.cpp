// The video effect base: its name, the copy of its settings, its common parameters and its
// element form. The operations themselves are defined in the header (the class keeps no key
// function); the bodies that need more than a line live here as private helpers.
//
// The makers of effects that blend records and picture masks use (BlendSettings::effectMaker,
// BITMAPMASK::transformOperations) are handed down by the effect framework, which sits above this
// library (audio/effects/EffectFromXml.cpp).
#include "clipfx/VIDEOEFFECT.h"

#include <cmath>
#include <utility>

#include "clipfx/CommonVideoParameters.h"
#include "localization/LocalizedStrings.h"
#include "xml3/XmlAttributes.h"

namespace {

using namespace common_video_parameters;

// The blend record of a video effect; null for any other effect.
BlendSettings* VideoEffectBlend(EFFX* effect) {
  auto* video = dynamic_cast<VIDEOEFFECT*>(effect);
  return video ? &video->blend : nullptr;
}

// "Progress Speed" or "Time shift": a number held in `Member` of a video effect, colour class 4,
// colour B. The getter answers E_FAIL for an effect that is not a video effect; the setter takes
// a float (another type throws std::bad_any_cast) and answers E_FAIL for such an effect.
template <float VIDEOEFFECT::*Member>
EFFXAUTOMATION TimeParameter(int32_t id, std::wstring name, std::wstring description, double minimum,
                             double maximum, double defaultValue) {
  EFFXAUTOMATION parameter = MakeParameter(1, id, std::move(name));
  parameter.minimum = minimum;
  parameter.maximum = maximum;
  parameter.defaultValue = defaultValue;
  parameter.description = std::move(description);
  parameter.colorKind = 4;
  parameter.color = EFFX::kCommonColorB;
  parameter.get = +[](EFFXAUTOMATION*, EFFX* effect, std::any& out) -> int32_t {
    const auto* video = dynamic_cast<const VIDEOEFFECT*>(effect);
    if (!video) {
      return E_FAIL;
    }
    out = video->*Member;
    return S_OK;
  };
  parameter.set = +[](EFFXAUTOMATION*, EFFX* effect, std::any value) -> int32_t {
    const float number = std::any_cast<float>(value);
    auto* video = dynamic_cast<VIDEOEFFECT*>(effect);
    if (!video) {
      return E_FAIL;
    }
    video->*Member = number;
    return S_OK;
  };
  return parameter;
}

float FiniteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

std::wstring VIDEOEFFECT::VideoEffectName() { return GetLocalizedString(2437); }

bool VIDEOEFFECT::CopyVideoSettingsFrom(const EFFX* other) {
  if (!other) {
    return false;
  }
  if (other == this) {
    return true;
  }
  if (const auto* video = dynamic_cast<const VIDEOEFFECT*>(other)) {
    *this = *video;
    return true;
  }
  return EFFX::CopySettingsFrom(other);
}

HRESULT VIDEOEFFECT::BuildVideoCommonParameters(std::shared_ptr<EFFX> self) {
  const HRESULT base = EFFX::BuildCommonParameterList(std::move(self));
  if (noCommonParameters) {
    return base;
  }
  const bool simpleVideo = SimpleVideoPreferred();
  const bool oldSystem = OldSystem();
  if (!oldSystem && !simpleVideo) {
    parameters.push_back(BlendParameter<&VideoEffectBlend>());
  }
  // Video effects always offer their masks, except on an old system.
  const bool maskSwitch = !oldSystem;
  if (maskSwitch && !simpleVideo) {
    AppendOpacities<&VideoEffectBlend>(parameters);
  }
  if (IsTimeBased() != 0 && !simpleVideo) {
    parameters.push_back(TimeParameter<&VIDEOEFFECT::progressSpeed>(
        27, Text(0, L"Progress Speed"), Text(0, L"Speed for time-based effects"), 0.0, 100.0, 1.0));
    EFFXAUTOMATION shift = TimeParameter<&VIDEOEFFECT::timeShift>(
        28, Text(0, L"Time shift"), Text(0, L"Time shift for time-based effects"), -10.0, 10.0, 0.0);
    shift.centred = 1;
    parameters.push_back(std::move(shift));
  }
  AppendMaskParameter(maskSwitch);
  return base;
}

void VIDEOEFFECT::SaveVideoXml(XML3::XMLElement& element) {
  EFFX::SaveXml(element);
  blend.SaveXml(*element.FindElement("bie", true));
  if (std::fabs(progressSpeed - 1.0f) >= 0.001f) xml_attributes::WriteFloat(element, "pspeed", progressSpeed);
  if (std::fabs(timeShift) >= 0.001f) xml_attributes::WriteFloat(element, "tshift", timeShift);
  if (!keyedRects.empty()) {
    const auto rectmap = element.FindElement("rectmap", true);
    while (rectmap->GetChildrenNum() > 0) rectmap->RemoveElement(rectmap->GetChildren().back().get());
    for (const auto& [key, r] : keyedRects) {
      XML3::XMLElement* m = rectmap->AddElement("m");
      xml_attributes::WriteU64(*m, "s", key);
      xml_attributes::WriteFloat(*m, "r1", r[0]);
      xml_attributes::WriteFloat(*m, "r2", r[1]);
      xml_attributes::WriteFloat(*m, "r3", r[2]);
      xml_attributes::WriteFloat(*m, "r4", r[3]);
    }
  }
}

void VIDEOEFFECT::LoadVideoXml(XML3::XMLElement& element) {
  EFFX::LoadXml(element);
  progressSpeed = FiniteOr(xml_attributes::ReadFloat(element, "pspeed", 1.0f), 1.0f);
  timeShift = FiniteOr(xml_attributes::ReadFloat(element, "tshift", 0.0f), 0.0f);
  blend.LoadXmlForApplications(element.FindElement("bie"));
  keyedRects.clear();
  if (const auto rectmap = element.FindElement("rectmap")) {
    for (const auto& m : rectmap->GetChildren()) {
      std::array<float, 4>& r = keyedRects[xml_attributes::ReadU64(*m, "s", 0)];
      r[0] = FiniteOr(xml_attributes::ReadFloat(*m, "r1", 0.0f), 0.0f);
      r[1] = FiniteOr(xml_attributes::ReadFloat(*m, "r2", 0.0f), 0.0f);
      r[2] = FiniteOr(xml_attributes::ReadFloat(*m, "r3", 0.0f), 0.0f);
      r[3] = FiniteOr(xml_attributes::ReadFloat(*m, "r4", 0.0f), 0.0f);
    }
  }
}
