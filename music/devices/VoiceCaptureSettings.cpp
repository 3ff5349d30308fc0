#include "devices/VoiceCaptureSettings.h"

#include "xml3/XmlAttributes.h"

namespace {

struct SettingName {
  int32_t VoiceCaptureSettings::*member;
  const char* name;
};

constexpr SettingName kSettings[] = {{&VoiceCaptureSettings::aec, "aec"},
                                     {&VoiceCaptureSettings::acg, "acg"},
                                     {&VoiceCaptureSettings::cclp, "cclp"},
                                     {&VoiceCaptureSettings::nfl, "nfl"},
                                     {&VoiceCaptureSettings::ns, "ns"}};

}  // namespace

bool VoiceCaptureSettings::AnySet() const noexcept {
  for (const auto& setting : kSettings) {
    if (this->*setting.member != 0) return true;
  }
  return false;
}

void VoiceCaptureSettings::SaveXml(XML3::XMLElement& element) const {
  for (const auto& setting : kSettings) {
    if (this->*setting.member != 0) {
      xml_attributes::WriteInt(element, setting.name, this->*setting.member);
    }
  }
}

void VoiceCaptureSettings::LoadXml(const XML3::XMLElement& element) {
  for (const auto& setting : kSettings) {
    this->*setting.member = xml_attributes::ReadInt(element, setting.name, 0);
  }
}

HRESULT VoiceCaptureSettings::Setup(uint32_t rate) noexcept {
  if (rate == 0) return E_INVALIDARG;
  sampleRate = rate;
  return E_NOTIMPL;
}
