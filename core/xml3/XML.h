#pragma once
// XML3::XML: a document (declaration values, DOCTYPE, comments outside the root, the root element)
// with the parser, the document text form and the document files.
//
// Text form of every XML file the suite writes: UTF-8 mark EF BB BF (or FF FE and UTF-16LE when the
// declaration's encoding is exactly "UTF-16"), the declaration line, tab indentation, CR LF line
// ends, " />" for an empty element and "/>" straight after the last attribute otherwise.
//
// The parser is lenient by design: one forward byte scan that accepts the suite's own output and
// common hand-written XML and never rejects a construct it does not know (such text ends up in
// names or text items). It reports only the few sequence errors of XML_ERROR, and refuses nesting
// deeper than MaxNestingDepth. What was read before an error stays in the document.
//
// Threads: a document is used by one thread at a time; documents on different threads are
// independent.
#include "xml3/XMLContent.h"
#include "xml3/XMLElement.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace XML3 {

// The declaration's three values, in order version, encoding, standalone.
class XMLHeader {
 public:
  XMLHeader();
  // Names "version", "encoding", "standalone"; values "1.0", "UTF-8", "yes".
  void SetDefaults();
  XMLVariable& GetVersion() { return *version_; }
  XMLVariable& GetEncoding() { return *encoding_; }
  XMLVariable& GetStandalone() { return *standalone_; }
  const XMLVariable& GetVersion() const { return *version_; }
  const XMLVariable& GetEncoding() const { return *encoding_; }
  const XMLVariable& GetStandalone() const { return *standalone_; }

 private:
  std::shared_ptr<XMLVariable> version_, encoding_, standalone_;
};

class XML {
 public:
  // Default header, empty DOCTYPE, empty prolog, default root.
  XML();
  // A default document given `text` through Parse; the result code is not kept.
  static XML XMLFromText(const char* text, size_t length);
  // Default document, wide-name flag 1, file name = UTF-8 of `fileName`; the file is read with
  // LoadFile when it opens. A file that does not open leaves the default document.
  static XML XMLFromFile(const wchar_t* fileName);

  // Parses `length` bytes of `text` (zero-terminated) into this document, which is reset first.
  // Returns XML_SUCCESS or a negative XML_ERROR.
  int Parse(const char* text, size_t length);

  // Reads the whole open file (closing it), handles its byte-order mark and parses it. Files of
  // 2 GiB or more are refused with XML_ERROR_FILE.
  int LoadFile(FILE* file);

  // The whole document as text (null options = defaults; the root is written at depth 0).
  std::string SerializeToString(const XMLSerialization* options = nullptr) const;
  // Writes the document to a file named in the system code page (null: the document's own name).
  // Returns XML_SUCCESS or XML_ERROR_FILE (not created, or not all bytes written and flushed).
  int SaveA(const char* fileName = nullptr, const XMLSerialization* options = nullptr) const;
  // The same with a UTF-16 name (null: the document's name converted from UTF-8).
  int SaveW(const wchar_t* fileName = nullptr, const XMLSerialization* options = nullptr) const;
  // SaveW or SaveA under the document's own name, as it was loaded; default options.
  int Save() const;

  XMLElement* GetRootElement() { return &root_; }
  const XMLElement* GetRootElement() const { return &root_; }
  XMLHeader& GetHeader() { return header_; }
  const XMLHeader& GetHeader() const { return header_; }
  XMLDocType& GetDocType() { return doctype_; }
  const XMLDocType& GetDocType() const { return doctype_; }
  std::vector<std::shared_ptr<XMLComment>>& GetProlog() { return prolog_; }
  const std::vector<std::shared_ptr<XMLComment>>& GetProlog() const { return prolog_; }
  const std::string& GetFileName() const { return fileName_; }
  bool HasWideName() const { return wideName_ != 0; }

 private:
  friend class Parser;
  friend class XMLElement;
  int wideName_ = 0;
  std::string fileName_;
  XMLHeader header_;
  XMLDocType doctype_;
  std::vector<std::shared_ptr<XMLComment>> prolog_;
  XMLElement root_;
};

// A shared pointer to a document made by XML::XMLFromFile.
std::shared_ptr<XML> MakeXmlFromFile(const wchar_t* fileName);

}  // namespace XML3
