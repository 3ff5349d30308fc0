// The aux bus record and its XML form. GUIDs are written in the registry form of StringFromGUID2
// (upper-case digits in braces), the form the project model writes its own GUIDs in.
#include "engine/AUX.h"

#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) {
    return std::string();
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::wstring Wide(const std::string& text) {
  if (text.empty()) {
    return std::wstring();
  }
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string GuidText(const GUID& guid) {
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return Utf8(text);
}

// False (and `out` unchanged) when the text is not a GUID in registry form.
bool ParseGuid(const std::string& text, GUID& out) {
  std::wstring wide = Wide(text);
  if (!wide.empty() && wide.front() != L'{') {
    wide = L"{" + wide + L"}";
  }
  GUID parsed{};
  if (FAILED(CLSIDFromString(wide.c_str(), &parsed))) {
    return false;
  }
  out = parsed;
  return true;
}

}  // namespace

AUX::AUX() { CoCreateGuid(&g); }

void AUX::SaveXml(XML3::XMLElement& element) const {
  element.FindVariable("g", true)->SetValueString(GuidText(g));
  element.FindVariable("n", true)->SetValueString(Utf8(name));
  element.FindVariable("ch", true)->SetValueUInt(channels);
  element.FindVariable("v", true)->SetValueFloat(volume);
}

void AUX::LoadXml(AE*, XML3::XMLElement& element) {
  if (const auto v = element.GetVariable("g")) {
    ParseGuid(v->GetValue(), g);
  }
  if (const auto v = element.GetVariable("n")) {
    name = Wide(v->GetValue());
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
