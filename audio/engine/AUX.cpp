// The aux bus record and its XML form. GUIDs are written in the registry form (upper-case digits
// in braces), the form the project model writes its own GUIDs in.
#include "engine/AUX.h"

#include "text/GuidText.h"
#include "text/Utf8Text.h"

#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

AUX::AUX() { CoCreateGuid(&g); }

void AUX::SaveXml(XML3::XMLElement& element) const {
  element.FindVariable("g", true)->SetValueString(GuidToXmlText(g));
  element.FindVariable("n", true)->SetValueString(Utf8FromWide(name));
  element.FindVariable("ch", true)->SetValueUInt(channels);
  element.FindVariable("v", true)->SetValueFloat(volume);
}

void AUX::LoadXml(AE*, XML3::XMLElement& element) {
  // Text that is not a GUID leaves the bus's own.
  if (const auto v = element.GetVariable("g")) {
    const GUID parsed = GuidFromXmlText(v->GetValue());
    if (!IsEqualGUID(parsed, GUID{})) g = parsed;
  }
  if (const auto v = element.GetVariable("n")) {
    name = WideFromUtf8(v->GetValue());
  }
  if (const auto v = element.GetVariable("ch")) {
    const int32_t count = v->GetValueInt(0);
    if (count >= 1) {
      channels = static_cast<uint32_t>(count);
    }
  }
  if (const auto v = element.GetVariable("v")) {
    volume = v->GetValueFloat(volume);
  }
}

std::shared_ptr<AUX> MakeAux() { return std::make_shared<AUX>(); }
