// Items: values, typed attribute accessors, entity escaping, and the items' own text forms.
#include "xml3/XMLContent.h"

#include "text/Base64.h"
#include "text/TextFormat.h"
#include "text/Utf8Text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace XML3 {

namespace {

bool IsTrimmed(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

std::string TrimLayout(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsTrimmed(s[b])) ++b;
  while (e > b && IsTrimmed(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace

void AppendEncodedEntities(std::string& out, const char* text, size_t length) {
  size_t run = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < length; ++i) {
    const char* rep = nullptr;
    switch (text[i]) {
      case '&':
        if (i + 1 < length && text[i + 1] == '#') continue;
        rep = "&amp;";
        break;
      case '>': rep = "&gt;"; break;
      case '<': rep = "&lt;"; break;
      case '"': rep = "&quot;"; break;
      default: continue;
    }
    out.append(text + run, i - run);
    out.append(rep);
    run = i + 1;
  }
  out.append(text + run, length - run);
}

std::string EncodeEntities(const char* text) {
  std::string out;
  if (text) AppendEncodedEntities(out, text, std::strlen(text));
  return out;
}

std::string DecodeEntities(const std::string& text) {
  if (text.find('&') == std::string::npos) return text;
  static constexpr struct {
    const char* ref;
    size_t len;
    char ch;
  } kRefs[] = {{"&amp;", 5, '&'}, {"&quot;", 6, '"'}, {"&gt;", 4, '>'}, {"&lt;", 4, '<'}};
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '&') {
      bool replaced = false;
      for (const auto& r : kRefs) {
        if (text.compare(i, r.len, r.ref) == 0) {
          out.push_back(r.ch);
          i += r.len;
          replaced = true;
          break;
        }
      }
      if (replaced) continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

std::string DecodeEntities(const char* text) { return text ? DecodeEntities(std::string(text)) : std::string(); }

// --- XMLContent ---

std::string XMLContent::Serialize(const XMLSerialization* options) const {
  if (options && options->raw) return value_;
  std::string out;
  AppendEncodedEntities(out, value_.data(), value_.size());
  return out;
}

std::wstring XMLContent::GetWideValue(unsigned codePage) const { return WideFromMultiByte(value_, codePage); }

// --- XMLVariable ---

XMLVariable::XMLVariable(const char* name, const char* value) : XMLContent(value, -1) {
  name_ = name ? name : "";
}

std::string XMLVariable::Serialize(const XMLSerialization* options) const {
  std::string out;
  out.reserve(name_.size() + value_.size() + 3);
  if (options && options->raw) {
    out.append(name_).append("=\"").append(value_).push_back('"');
  } else {
    AppendEncodedEntities(out, name_.data(), name_.size());
    out.append("=\"");
    AppendEncodedEntities(out, value_.data(), value_.size());
    out.push_back('"');
  }
  return out;
}

void XMLVariable::SetName(const char* name) {
  if (!name) return;
  name_ = name;
  while (!name_.empty() && IsTrimmed(name_.back())) name_.pop_back();
}

void XMLVariable::Clear() {
  name_.clear();
  value_.clear();
}

void XMLVariable::SetValueInt(int32_t v) { SetFormattedValue("%i", static_cast<int>(v)); }
void XMLVariable::SetValueUInt(uint32_t v) { SetFormattedValue("%u", static_cast<unsigned>(v)); }
void XMLVariable::SetValueU64(uint64_t v) { SetFormattedValue("%llu", static_cast<unsigned long long>(v)); }
void XMLVariable::SetValueFloat(float v) { SetFormattedValue("%f", static_cast<double>(v)); }

void XMLVariable::SetFormattedValue(const char* format, ...) {
  va_list args;
  va_start(args, format);
  value_ = FormatStringV(format ? format : "", args);
  va_end(args);
}

void XMLVariable::SetWideValue(const wchar_t* text) { value_ = text ? Utf8Text::FromWide(text).utf8 : std::string(); }
void XMLVariable::SetWideString(const std::wstring& text) { value_ = Utf8FromWide(text); }

void XMLVariable::SetBinaryValue(const void* data, size_t size) {
  if (!data || size == 0) return;
  value_ = Base64Encode(data, size, true);
}

// Scanned by mingw-w64's C99 scanf by name, as the text library formats: "%llu" and "%i" then
// mean the same whatever the C runtime underneath.
int32_t XMLVariable::GetValueInt(int32_t def) const {
  int v = 0;
  return __mingw_sscanf(value_.c_str(), "%i", &v) == 1 ? static_cast<int32_t>(v) : def;
}

// Read with "." as the decimal point whatever the C locale, as the value was written.
float XMLVariable::GetValueFloat(float def) const {
  double v = 0;
  return ScanNumberC(value_.c_str(), v) ? static_cast<float>(v) : def;
}

uint64_t XMLVariable::GetValueU64(uint64_t def) const {
  unsigned long long v = 0;
  return __mingw_sscanf(value_.c_str(), "%llu", &v) == 1 ? static_cast<uint64_t>(v) : def;
}

// --- the other items ---

std::string XMLComment::Serialize(const XMLSerialization* options) const {
  if (options && options->canonical) return "<!-- " + TrimLayout(value_) + " -->";
  return "<!--" + value_ + "-->";
}

std::string XMLCData::Serialize(const XMLSerialization*) const { return "<![CDATA[" + value_ + "]]>"; }

std::string XMLDocType::Serialize(const XMLSerialization*) const { return "<!DOCTYPE " + value_ + ">"; }

}  // namespace XML3

std::vector<unsigned char> Base64Decode(const XML3::XMLContent& item) {
  return Base64DecodeText(item.GetValue().c_str());
}
