#pragma once
// XML3 items: the text, attribute, comment, CDATA and DOCTYPE objects an element tree holds.
//
// Text is held as byte strings, UTF-8 by convention; names compare byte for byte. Items are always
// created and held through shared pointers of their concrete class and never destroyed through a
// base pointer (the base has no virtual destructor on purpose: one virtual operation, Serialize).
//
// Threads: a tree is used by one thread at a time; different trees on different threads at once.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace XML3 {

// Results of the parser and the writer; also thrown by XMLElement::operator[].
// -3 and -4 each serve two cases, hence the second names.
enum XML_ERROR : int {
  XML_SUCCESS = 0,
  XML_ERROR_SEQUENCE = -2,      // second declaration or DOCTYPE; "?>" with no declaration open
  XML_ERROR_ATTRIBUTE = -3,     // "=" while a name waits for its value; attribute in an open declaration
  XML_ERROR_FILE = -3,          // a document file could not be written or read whole
  XML_ERROR_UNTERMINATED = -4,  // comment or CDATA not closed; CDATA outside any element
  XML_ERROR_NO_CHILD = -4,      // operator[] with a null name on an element without children
  XML_ERROR_NESTING = -5,       // elements nested deeper than MaxNestingDepth
};

// Deepest element nesting the parser accepts. Every consumer of a tree may walk it recursively;
// this bound keeps such walks far inside a thread's stack. The suite's own files nest a few dozen
// levels at most.
inline constexpr int MaxNestingDepth = 1000;

// Options of every text operation; a null pointer means all defaults.
struct XMLSerialization {
  bool raw = false;        // no entity escaping of names, attribute values and text items
  int64_t depth = 0;       // indentation of the element being written, in tabs
  bool compact = false;    // no line ends and no indentation
  bool canonical = false;  // sorted attributes, no self-closing tags, no layout, trimmed comments
  XMLSerialization() = default;
};

// "&" -> "&amp;" (unless followed by "#"), ">" -> "&gt;", "<" -> "&lt;", '"' -> "&quot;".
std::string EncodeEntities(const char* text);
void AppendEncodedEntities(std::string& out, const char* text, size_t length);
// One left-to-right pass over "&amp;", "&quot;", "&gt;", "&lt;" only: "&amp;lt;" gives "&lt;".
std::string DecodeEntities(const char* text);
std::string DecodeEntities(const std::string& text);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// A text item (and the base of the other items).
class XMLContent {
 public:
  XMLContent() = default;
  XMLContent(const char* value, int64_t position) : value_(value ? value : ""), position_(position) {}

  // The item's text form: the value, escaped unless options->raw.
  virtual std::string Serialize(const XMLSerialization* options = nullptr) const;

  const std::string& GetValue() const { return value_; }
  void SetValue(const char* text) { value_ = text ? text : ""; }
  void SetValueString(std::string text) { value_ = std::move(text); }
  // The value converted to UTF-16 from codePage (callers pass CP_UTF8).
  std::wstring GetWideValue(unsigned codePage) const;

  // Index of the child element this item stands in front of; -1 = after the last child.
  int64_t GetPosition() const { return position_; }
  void SetPosition(int64_t position) { position_ = position; }

 protected:
  std::string value_;
  int64_t position_ = -1;
};

// An attribute (or one of the declaration's three values).
class XMLVariable : public XMLContent {
 public:
  XMLVariable() = default;
  XMLVariable(const char* name, const char* value);

  // name="value", both escaped unless options->raw.
  std::string Serialize(const XMLSerialization* options = nullptr) const override;

  const std::string& GetName() const { return name_; }
  // Trailing space, LF, CR and tab are removed; null leaves the name unchanged.
  void SetName(const char* name);
  void Clear();
  uint8_t GetFlag() const { return flag_; }
  void SetFlag(uint8_t flag) { flag_ = flag; }

  void SetValueInt(int32_t v);      // "%i"
  void SetValueUInt(uint32_t v);    // "%u"
  void SetValueU64(uint64_t v);     // "%llu"
  void SetValueFloat(float v);      // "%f" of the value widened to double: six decimals
  void SetFormattedValue(const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
  void SetWideValue(const wchar_t* text);          // stored as UTF-8; null gives empty
  void SetWideString(const std::wstring& text);
  // Base64 with CR LF after every 64 characters; null data or size 0 leave the value unchanged.
  // Read back with Base64Decode(item).
  void SetBinaryValue(const void* data, size_t size);

  // Scanned with "%i" (sign, "0x" hex, leading 0 octal), "%f", "%llu"; `def` when the value does not
  // start with a number.
  int32_t GetValueInt(int32_t def) const;
  float GetValueFloat(float def) const;
  uint64_t GetValueU64(uint64_t def) const;

 private:
  std::string name_ = "v";
  uint8_t flag_ = 0;  // copied with the attribute, never interpreted here
};

class XMLComment : public XMLContent {
 public:
  using XMLContent::XMLContent;
  // "<!--text-->"; canonical: "<!-- text -->" with the text trimmed.
  std::string Serialize(const XMLSerialization* options = nullptr) const override;
};

class XMLCData : public XMLContent {
 public:
  using XMLContent::XMLContent;
  std::string Serialize(const XMLSerialization* options = nullptr) const override;  // "<![CDATA[text]]>"
};

class XMLDocType : public XMLContent {
 public:
  using XMLContent::XMLContent;
  std::string Serialize(const XMLSerialization* options = nullptr) const override;  // "<!DOCTYPE text>"
};

#pragma GCC diagnostic pop

}  // namespace XML3

// The bytes of a Base64 item value (as written by XMLVariable::SetBinaryValue); line breaks are
// accepted; an empty or undecodable value gives an empty list.
std::vector<unsigned char> Base64Decode(const XML3::XMLContent& item);
