// Reads an XML document file and writes it back in the suite's own text form.
//
//   xml3roundtrip <input.xml> [output.xml]
//
// Prints the parser's result, the number of elements and attributes and the declaration values;
// with an output name the document is saved there (UTF-16 when its declaration says so), and the
// tool tells whether the bytes are the same as the input's.
#include "xml3/XML3.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string ReadAll(const wchar_t* path) {
  std::string s;
  if (FILE* f = _wfopen(path, L"rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: xml3roundtrip <input.xml> [output.xml]\n");
    return 2;
  }
  const std::string input = ReadAll(argv[1]);
  if (input.empty() && GetFileAttributesW(argv[1]) == INVALID_FILE_ATTRIBUTES) {
    std::fprintf(stderr, "cannot read %ls\n", argv[1]);
    return 1;
  }
  XML3::XML doc;
  const int result = doc.LoadFile(_wfopen(argv[1], L"rb"));
  std::vector<std::shared_ptr<XML3::XMLElement>> all;
  doc.GetRootElement()->CollectDescendants(all);
  size_t attributes = doc.GetRootElement()->GetVariableNum();
  for (const auto& e : all) attributes += e->GetVariableNum();
  std::printf("parse result: %d\nroot: <%s>\nelements: %zu\nattributes: %zu\n", result,
              doc.GetRootElement()->GetElementName().c_str(), all.size() + 1, attributes);
  std::printf("declaration: version=%s encoding=%s standalone=%s\n", doc.GetHeader().GetVersion().GetValue().c_str(),
              doc.GetHeader().GetEncoding().GetValue().c_str(), doc.GetHeader().GetStandalone().GetValue().c_str());
  if (argc == 3) {
    if (doc.SaveW(argv[2]) != 0) {
      std::fprintf(stderr, "cannot write %ls\n", argv[2]);
      return 1;
    }
    std::printf("written: %ls (%s the input)\n", argv[2], ReadAll(argv[2]) == input ? "same bytes as" : "differs from");
  }
  return result == 0 ? 0 : 1;
}
