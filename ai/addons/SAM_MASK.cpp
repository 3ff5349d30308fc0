#include "addons/SAM_MASK.h"

#include "text/Base64.h"
#include "xml3/XML3.h"
#include "xml3/XmlAttributes.h"

namespace xa = xml_attributes;

SAM_MASK::SAM_MASK() = default;
SAM_MASK::~SAM_MASK() = default;

void SAM_MASK::SaveXml(XML3::XMLElement& element) const {
  xa::WriteInt(element, "format", format);
  if (!data.empty()) {
    element.FindVariable("d", true)->SetValue(Base64Encode(data.data(), data.size(), true).c_str());
  }
  if (!name.empty()) xa::WriteText(element, "n", name);
}

void SAM_MASK::LoadXml(XML3::XMLElement& element) {
  format = xa::ReadInt(element, "format", 1);
  data.clear();
  if (const auto d = element.GetVariable("d")) {
    const std::vector<unsigned char> bytes = Base64DecodeText(d->GetValue().c_str());
    data.assign(bytes.begin(), bytes.end());
  }
  name = xa::ReadText(element, "n");
}
