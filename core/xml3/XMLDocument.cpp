// Documents: the declaration record, construction, and document files (byte-order marks, UTF-16).
#include "xml3/XML.h"

#include "text/Utf8Text.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

namespace XML3 {

namespace {

void SetHeaderValue(XMLVariable& v, const char* name, const char* value) {
  v.SetName(name);
  v.SetValue(value);
}

// Writes the document text with its byte-order mark and closes the file; XML_ERROR_FILE unless
// every byte reached the file.
int WriteDocument(FILE* f, const XML& doc, const XMLSerialization* options) {
  const std::string text = doc.SerializeToString(options);
  bool ok;
  if (doc.GetHeader().GetEncoding().GetValue() == "UTF-16") {
    static const unsigned char kMark[2] = {0xFF, 0xFE};
    const std::wstring wide = WideFromUtf8(text);
    ok = std::fwrite(kMark, 1, 2, f) == 2;
    const size_t bytes = wide.size() * sizeof(wchar_t);
    ok = std::fwrite(wide.data(), 1, bytes, f) == bytes && ok;
  } else {
    static const unsigned char kMark[3] = {0xEF, 0xBB, 0xBF};
    ok = std::fwrite(kMark, 1, 3, f) == 3;
    ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && ok;
  }
  // A full disk may show only when the buffered tail is flushed.
  ok = std::fclose(f) == 0 && ok;
  return ok ? XML_SUCCESS : XML_ERROR_FILE;
}

}  // namespace

XMLHeader::XMLHeader()
    : version_(std::make_shared<XMLVariable>()),
      encoding_(std::make_shared<XMLVariable>()),
      standalone_(std::make_shared<XMLVariable>()) {
  SetDefaults();
}

void XMLHeader::SetDefaults() {
  SetHeaderValue(*version_, "version", "1.0");
  SetHeaderValue(*encoding_, "encoding", "UTF-8");
  SetHeaderValue(*standalone_, "standalone", "yes");
}

XML::XML() = default;

XML XML::XMLFromText(const char* text, size_t length) {
  XML doc;
  doc.Parse(text, length);
  return doc;
}

XML XML::XMLFromFile(const wchar_t* fileName) {
  XML doc;
  doc.wideName_ = 1;
  if (!fileName) return doc;
  doc.fileName_ = Utf8FromWide(fileName);
  if (FILE* f = _wfopen(fileName, L"rb")) doc.LoadFile(f);
  return doc;
}

int XML::LoadFile(FILE* file) {
  if (!file) return XML_ERROR_FILE;
  // Lengths are 32-bit signed positions: 2 GiB and more is refused rather than misread.
  if (_fseeki64(file, 0, SEEK_END) != 0) {
    std::fclose(file);
    return XML_ERROR_FILE;
  }
  const long long size = _ftelli64(file);
  if (size < 0 || size >= 0x80000000LL || _fseeki64(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return XML_ERROR_FILE;
  }
  std::string data(static_cast<size_t>(size) + 1, '\0');
  const size_t got = std::fread(data.data(), 1, static_cast<size_t>(size), file);
  std::fclose(file);
  data.resize(got);

  std::string utf8;
  const char* text = data.c_str();
  if (got >= 2 && static_cast<unsigned char>(data[0]) == 0xFF && static_cast<unsigned char>(data[1]) == 0xFE) {
    std::wstring units((got - 2) / 2, L'\0');
    std::memcpy(units.data(), data.data() + 2, units.size() * sizeof(wchar_t));
    units.resize(std::wcslen(units.c_str()));
    utf8 = Utf8FromWide(units);
    text = utf8.c_str();
  } else if (got >= 3 && static_cast<unsigned char>(data[0]) == 0xEF && static_cast<unsigned char>(data[1]) == 0xBB &&
             static_cast<unsigned char>(data[2]) == 0xBF) {
    text += 3;
  }
  return Parse(text, std::strlen(text));
}

int XML::SaveA(const char* fileName, const XMLSerialization* options) const {
  const char* name = fileName ? fileName : fileName_.c_str();
  FILE* f = std::fopen(name, "wb");
  if (!f) return XML_ERROR_FILE;
  return WriteDocument(f, *this, options);
}

int XML::SaveW(const wchar_t* fileName, const XMLSerialization* options) const {
  std::wstring own;
  if (!fileName) {
    own = WideFromUtf8(fileName_);
    fileName = own.c_str();
  }
  FILE* f = _wfopen(fileName, L"wb");
  if (!f) return XML_ERROR_FILE;
  return WriteDocument(f, *this, options);
}

int XML::Save() const { return wideName_ ? SaveW(nullptr, nullptr) : SaveA(nullptr, nullptr); }

std::shared_ptr<XML> MakeXmlFromFile(const wchar_t* fileName) {
  return std::make_shared<XML>(XML::XMLFromFile(fileName));
}

}  // namespace XML3
