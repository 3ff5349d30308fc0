// The writer and document files: exact bytes written, read back, and file errors.
#include "xml3/XML3.h"
#include "xml3/XmlTestUtil.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

using namespace XML3;
using xmltest::Dump;

namespace {

std::string Write(const XMLElement& e, XMLSerialization o = XMLSerialization()) { return e.ToString(&o); }

XMLSerialization Options(bool raw, bool compact, bool canonical, int64_t depth = 0) {
  XMLSerialization o;
  o.raw = raw;
  o.compact = compact;
  o.canonical = canonical;
  o.depth = depth;
  return o;
}

// A scratch folder of the test's own under the system temporary folder.
std::wstring TempPath(const wchar_t* name) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  std::wstring folder = std::wstring(dir) + L"orbelle-xml3-tests\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder + name;
}

std::string ReadBytes(const std::wstring& path) {
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f) return "<missing>";
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  FILE* f = _wfopen(path.c_str(), L"wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

TEST(Xml3Writer, ElementForms) {
  struct {
    const char* label;
    const char* tree;  // parsed into an element
    XMLSerialization options;
    const char* text;
  } const cases[] = {
      {"attribute only", "<x a=\"1\"/>", Options(false, false, false), "<x a=\"1\"/>\r\n"},
      {"empty", "<x/>", Options(false, false, false), "<x />\r\n"},
      {"canonical attribute only", "<x a=\"1\"/>", Options(false, false, true), "<x a=\"1\"></x>"},
      {"canonical empty", "<x/>", Options(false, false, true), "<x></x>"},
      {"compact empty", "<x/>", Options(false, true, false), "<x />"},
      {"text at depth 1", "<x>t</x>", Options(false, false, false, 1), "\t<x>t</x>\r\n"},
      {"children indented", "<r a=\"1\"><c/></r>", Options(false, false, false), "<r a=\"1\">\r\n\t<c />\r\n</r>\r\n"},
      {"nested depth", "<r><c><d k=\"v\"/></c></r>", Options(false, false, false),
       "<r>\r\n\t<c>\r\n\t\t<d k=\"v\"/>\r\n\t</c>\r\n</r>\r\n"},
      {"text before a child on its own line", "<r>lead<c/></r>", Options(false, false, false),
       "<r>\r\nlead\r\n\t<c />\r\n</r>\r\n"},
      {"compact children", "<r><c/><d a=\"1\"/></r>", Options(false, true, false), "<r><c /><d a=\"1\"/></r>"},
      {"canonical sorted attributes", "<x b=\"1\" xmlns:q=\"u\" a=\"2\"/>", Options(false, false, true),
       "<x xmlns:q=\"u\" a=\"2\" b=\"1\"></x>"},
      {"comment as written", "<x><!--  x  --></x>", Options(false, false, false), "<x><!--  x  --></x>\r\n"},
      {"canonical comment trimmed", "<x><!--  x  --></x>", Options(false, false, true), "<x><!-- x --></x>"},
      {"cdata", "<x><![CDATA[a<b]]></x>", Options(false, false, false), "<x><![CDATA[a<b]]></x>\r\n"},
      {"trailing comment after children", "<r><c/><!--z--></r>", Options(false, false, false),
       "<r>\r\n\t<c />\r\n<!--z--></r>\r\n"},
  };
  for (const auto& c : cases) {
    XMLElement e(c.tree);
    EXPECT_EQ(Write(e, c.options), c.text) << c.label;
  }
}

TEST(Xml3Writer, Escaping) {
  XMLElement e("x");
  e.AddContent("a<b & c", -1);
  EXPECT_EQ(Write(e), "<x>a&lt;b &amp; c</x>\r\n");
  EXPECT_EQ(Write(e, Options(true, false, false)), "<x>a<b & c</x>\r\n");

  XMLElement n("x");
  n.AddContent("&#169; \"q\" 'a' >", -1);
  EXPECT_EQ(Write(n), "<x>&#169; &quot;q&quot; 'a' &gt;</x>\r\n");

  XMLElement attr("x");
  attr.AddVariable("v", "1 < 2 & \"3\"");
  EXPECT_EQ(Write(attr), "<x v=\"1 &lt; 2 &amp; &quot;3&quot;\"/>\r\n");
  EXPECT_EQ(EncodeEntities(nullptr), "");
  EXPECT_EQ(DecodeEntities("&amp;lt;"), "&lt;");
}

TEST(Xml3Writer, DocumentLayout) {
  XML doc;
  XMLElement* r = doc.GetRootElement();
  r->SetElementName("r");
  r->AddVariable("a", "1");
  r->AddElement("c");
  EXPECT_EQ(doc.SerializeToString(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n<r a=\"1\">\r\n\t<c />\r\n</r>\r\n");
  const XMLSerialization compact = Options(false, true, false);
  EXPECT_EQ(doc.SerializeToString(&compact),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?><r a=\"1\"><c /></r>");
  // The root is always written at depth 0.
  const XMLSerialization deep = Options(false, false, false, 3);
  EXPECT_EQ(doc.SerializeToString(&deep), doc.SerializeToString());
}

TEST(Xml3Writer, ItemsBeyondTheChildCountAreKept) {
  XMLElement e("<r>one<a/>two<b/>three</r>");
  e.RemoveElement(e.GetChildren()[1].get());  // "two" now stands at position 1 = the child count
  e.RemoveElement(e.GetChildren()[0].get());  // ... and beyond it
  const std::string text = Write(e);
  EXPECT_NE(text.find("one"), std::string::npos) << text;
  EXPECT_NE(text.find("two"), std::string::npos) << text;
  EXPECT_NE(text.find("three"), std::string::npos) << text;
}

TEST(Xml3Writer, ParsedAndWrittenBackByteForByte) {
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n"
      "<!DOCTYPE project>\r\n"
      "<!--saved by Orbelle-->\r\n"
      "<e version=\"841\" name=\"Song &amp; &quot;Dance&quot;\">\r\n"
      "\t<tracks>\r\n"
      "\t\t<track n=\"Vocals\" gain=\"0.500000\">\r\n"
      "\t\t\t<part pos=\"48000\" len=\"96000\"/>\r\n"
      "\t\t\t<note>a &lt; b &amp; c</note>\r\n"
      "\t\t\t<blob v=\"QUJDREVG\r\n\"/>\r\n"
      "\t\t</track>\r\n"
      "\t\t<track />\r\n"
      "\t</tracks>\r\n"
      // Without text items the end tag is indented, even after a CDATA section.
      "\t<comment><![CDATA[raw <b>]]>\t</comment>\r\n"
      "\t<empty />\r\n"
      "</e>\r\n";
  XML doc = XML::XMLFromText(text.c_str(), text.size());
  EXPECT_EQ(doc.SerializeToString(), text);
  // Values are the decoded texts.
  XMLElement* note = doc.GetRootElement()->FindElement("tracks")->FindElement("track")->FindElement("note").get();
  EXPECT_EQ(note->GetContent(), "a < b & c");
  // Twice round makes no difference.
  const std::string again = doc.SerializeToString();
  XML doc2 = XML::XMLFromText(again.c_str(), again.size());
  EXPECT_EQ(doc2.SerializeToString(), text);
}

TEST(Xml3Files, Utf8AndUtf16FilesReadToTheSameTree) {
  XML doc;
  doc.GetRootElement()->SetElementName("r");
  doc.GetRootElement()->AddVariable("name", "Caf\xC3\xA9 \xF0\x9F\x8E\xB5");
  doc.GetRootElement()->AddElement("<c>text</c>");

  const std::wstring utf8Path = TempPath(L"utf8.xml");
  ASSERT_EQ(doc.SaveW(utf8Path.c_str()), 0);
  const std::string utf8Bytes = ReadBytes(utf8Path);
  EXPECT_EQ(utf8Bytes.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(utf8Bytes.substr(3), doc.SerializeToString());

  doc.GetHeader().GetEncoding().SetValue("UTF-16");
  const std::wstring utf16Path = TempPath(L"utf16.xml");
  ASSERT_EQ(doc.SaveW(utf16Path.c_str()), 0);
  const std::string utf16Bytes = ReadBytes(utf16Path);
  ASSERT_GE(utf16Bytes.size(), 4u);
  EXPECT_EQ(utf16Bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(utf16Bytes.substr(2, 4), std::string("<\0?\0", 4));

  XML a = XML::XMLFromFile(utf8Path.c_str());
  XML b = XML::XMLFromFile(utf16Path.c_str());
  EXPECT_EQ(Dump(*a.GetRootElement()), Dump(*doc.GetRootElement()));
  EXPECT_EQ(Dump(*b.GetRootElement()), Dump(*doc.GetRootElement()));
  EXPECT_EQ(b.GetHeader().GetEncoding().GetValue(), "UTF-16");
  EXPECT_TRUE(a.HasWideName());

  // Without the UTF-8 mark the file reads the same.
  const std::wstring bare = TempPath(L"bare.xml");
  WriteBytes(bare, utf8Bytes.substr(3));
  EXPECT_EQ(Dump(*XML::XMLFromFile(bare.c_str()).GetRootElement()), Dump(*doc.GetRootElement()));

  // Save() writes back under the name it was read from.
  a.GetRootElement()->AddVariable("extra", "1");
  ASSERT_EQ(a.Save(), 0);
  EXPECT_NE(ReadBytes(utf8Path).find("extra=\"1\""), std::string::npos);
  auto shared = MakeXmlFromFile(utf8Path.c_str());
  EXPECT_EQ(shared->GetRootElement()->GetVariable("extra")->GetValue(), "1");
}

TEST(Xml3Files, MissingEmptyAndUnwritableFiles) {
  XML missing = XML::XMLFromFile(TempPath(L"does-not-exist.xml").c_str());
  EXPECT_EQ(Dump(*missing.GetRootElement()), "e");

  const std::wstring empty = TempPath(L"empty.xml");
  WriteBytes(empty, "");
  XML doc;
  EXPECT_EQ(doc.LoadFile(_wfopen(empty.c_str(), L"rb")), 0);
  EXPECT_EQ(Dump(*doc.GetRootElement()), "e");
  EXPECT_EQ(doc.LoadFile(nullptr), XML_ERROR_FILE);

  EXPECT_EQ(doc.SaveA("Z:\\no\\such\\folder\\x.xml"), XML_ERROR_FILE);
  EXPECT_EQ(doc.SaveW(L"C:\\no-such-folder-orbelle\\x.xml"), XML_ERROR_FILE);

  // SaveA takes a name in the system code page.
  const std::wstring wide = TempPath(L"narrow.xml");
  const std::string narrow(wide.begin(), wide.end());
  EXPECT_EQ(doc.SaveA(narrow.c_str()), 0);
  EXPECT_EQ(ReadBytes(wide).substr(3), doc.SerializeToString());
}

TEST(Xml3Files, FileWithEmbeddedZeroIsReadUpToIt) {
  const std::wstring path = TempPath(L"zero.xml");
  WriteBytes(path, std::string("<a x=\"1\"/>\0<b/>", 15));
  EXPECT_EQ(Dump(*XML::XMLFromFile(path.c_str()).GetRootElement()), "a[x=1]");
}
