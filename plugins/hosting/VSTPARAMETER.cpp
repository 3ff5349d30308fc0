#include "hosting/VSTPARAMETER.h"

#include "text/TextFormat.h"
#include "text/Utf8Text.h"

namespace hostralib {

namespace {

double ReadDouble(XML3::XMLElement& element, const char* name) {
  auto item = element.GetVariable(name);
  if (!item) {
    return 0;
  }
  const std::string& text = item->GetValue();
  double value = 0;
  return ScanNumberC(text.c_str(), value) ? value : 0;
}

}  // namespace

void VSTPARAMETER::SaveXml(XML3::XMLElement& element) const {
  element.FindVariable("n", true)->SetWideString(name);
  element.FindVariable("d", true)->SetWideString(display);
  element.FindVariable("v", true)->SetFormattedValue("%f", value);
  element.FindVariable("v2f", true)->SetFormattedValue("%f", defaultValue);
  element.FindVariable("i", true)->SetValueInt(index);
  if (!information.empty()) {
    element.FindVariable("v3", true)->SetBinaryValue(information.data(), information.size());
  }
}

void VSTPARAMETER::LoadXml(XML3::XMLElement& element) {
  auto text = [&](const char* key) {
    auto item = element.GetVariable(key);
    return item ? WideFromUtf8(item->GetValue()) : std::wstring();
  };
  name = text("n");
  display = text("d");
  auto indexItem = element.GetVariable("i");
  index = indexItem ? indexItem->GetValueInt(0) : 0;
  value = ReadDouble(element, "v");
  defaultValue = ReadDouble(element, "v2f");
  if (auto info = element.GetVariable("v3")) {
    auto bytes = Base64Decode(*info);
    if (!bytes.empty()) {
      information.assign(bytes.begin(), bytes.end());
    }
  }
}

}  // namespace hostralib
