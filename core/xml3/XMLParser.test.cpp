// The parser as a caller sees it: text in, tree and result code out.
#include "xml3/XML3.h"
#include "xml3/XmlTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace XML3;
using xmltest::Dump;

namespace {

struct ParseCase {
  const char* label;
  const char* text;
  int result;
  const char* tree;  // Dump of the root
};

const ParseCase kCases[] = {
    {"self-closing root", "<a/>", 0, "a"},
    {"children, attribute, text", "<a><b/><c x=\"1\">t</c></a>", 0, "a{b,c[x=1](t\"t\"@-1)}"},
    {"text before and after a child", "<a>hello<b/>world</a>", 0, "a(t\"hello\"@0 t\"world\"@-1){b}"},
    {"text and comment at one position", "<a>hello<!--c--></a>", 0, "a(t\"hello\"@0 c\"c\"@0)"},
    {"one decoding pass", "<a v=\"&amp;lt;\"/>", 0, "a[v=&lt;]"},
    {"only the four references", "<a v=\"&apos;&#10;&quot;&gt;\"/>", 0, "a[v=&apos;&#10;\">]"},
    {"cdata kept as it stands", "<a><![CDATA[x & y]]></a>", 0, "a(d\"x & y\"@0)"},
    {"unterminated cdata", "<a><![CDATA[x", -4, "a"},
    {"unterminated comment keeps what came before", "<a><b/><!-- open", -4, "a{b}"},
    {"unquoted value runs on to the next =", "<a b=1 c=\"2\"/>", -3, "a"},
    {"end tags are not matched by name", "<a><b></x><c/></a>", 0, "a{b,c}"},
    {"missing end tag leaves elements open", "<a><b></a>", 0, "a{b}"},
    {"leading white space of values dropped", "<a v=\"  x \"/>", 0, "a[v=x ]"},
    {"leading white space of text dropped, inner kept", "<a>  x  y\r\n</a>", 0, "a(t\"x  y\r\n\"@-1)"},
    {"text items decoded", "<a>x &lt; y &amp;&amp; z</a>", 0, "a(t\"x < y && z\"@-1)"},
    {"processing instruction inside the root", "<a><?pi data?><b/></a>", 0, "a(t\"data\"@1){pi,b}"},
    {"a further element reopens the root", "<a x=\"1\"/><b y=\"2\"><c/></b>", 0, "b[x=1;y=2]{c}"},
    {"comment inside counts children so far", "<a><b/><b/><!--z--><c/></a>", 0, "a(c\"z\"@2){b,b,c}"},
    {"cdata outside any element", "<![CDATA[x]]><a/>", -4, "e"},
    {"second declaration", "<?xml version=\"1.0\"?><?xml version=\"1.0\"?><a/>", -2, "e"},
    {"stray ?> with no declaration", "?><a/>", -2, "e"},
    {"second doctype", "<!DOCTYPE a><!DOCTYPE b><a/>", -2, "e"},
    {"attribute while the declaration is open", "<?xml version=\"1.0\" <a b=\"1\"/>", -3, "a"},
    {"name at tab", "<a\tb=\"1\"/>", 0, "a[b=1]"},
    {"empty input", "", 0, "e"},
    {"only white space", " \r\n\t ", 0, "e"},
    // "/>" in text closes the element; the stray end tag then opens the root again by a new name.
    {"/> inside text closes the element", "<a>x/>y</a>", 0, "xy/a"},
    {"attribute names trimmed at the end", "<a b =\"1\"/>", 0, "a[b=1]"},
    {"multi-line base64 value kept", "<a v=\"QUJD\r\nREVG\r\n\"/>", 0, "a[v=QUJD\r\nREVG\r\n]"},
};

}  // namespace

TEST(Xml3Parser, Table) {
  for (const auto& c : kCases) {
    XML doc;
    EXPECT_EQ(doc.Parse(c.text, std::strlen(c.text)), c.result) << c.label;
    EXPECT_EQ(Dump(*doc.GetRootElement()), c.tree) << c.label;
  }
}

TEST(Xml3Parser, Declaration) {
  struct {
    const char* text;
    const char* version;
    const char* encoding;
    const char* standalone;
  } const cases[] = {
      {"<?xml version=\"1.1\" encoding=\"UTF-16\" standalone=\"no\" ?><r/>", "1.1", "UTF-16", "no"},
      {"<?XML version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>", "1.0", "ISO-8859-1", "yes"},
      {"<?xml other=\"x\" encoding=\"UTF-16\"?><r/>", "1.0", "UTF-16", "yes"},
      {"<r/>", "1.0", "UTF-8", "yes"},
      // A UTF-8 mark handed straight to the parser ends up in the first name, which is ignored.
      {"\xEF\xBB\xBF<?xml version=\"2.0\" encoding=\"UTF-16\"?><r/>", "1.0", "UTF-16", "yes"},
  };
  for (const auto& c : cases) {
    XML doc;
    EXPECT_EQ(doc.Parse(c.text, std::strlen(c.text)), 0) << c.text;
    EXPECT_EQ(doc.GetHeader().GetVersion().GetValue(), c.version) << c.text;
    EXPECT_EQ(doc.GetHeader().GetEncoding().GetValue(), c.encoding) << c.text;
    EXPECT_EQ(doc.GetHeader().GetStandalone().GetValue(), c.standalone) << c.text;
    EXPECT_EQ(doc.GetRootElement()->GetElementName(), "r") << c.text;
  }
}

TEST(Xml3Parser, PrologDoctypeAndParentLinks) {
  const char* text =
      "<?xml version=\"1.0\"?>\r\n<!DOCTYPE project SYSTEM \"p.dtd\">\r\n<!--before-->\r\n"
      "<r><a><b/></a><!--inside--></r>";
  XML doc = XML::XMLFromText(text, std::strlen(text));
  EXPECT_EQ(doc.GetDocType().GetValue(), "project SYSTEM \"p.dtd\"");
  ASSERT_EQ(doc.GetProlog().size(), 1u);
  EXPECT_EQ(doc.GetProlog()[0]->GetValue(), "before");
  XMLElement* r = doc.GetRootElement();
  EXPECT_EQ(Dump(*r), "r(c\"inside\"@1){a{b}}");
  XMLElement* a = r->GetChildren()[0].get();
  XMLElement* b = a->GetChildren()[0].get();
  EXPECT_EQ(a->GetParent(r), r);
  EXPECT_EQ(b->GetParent(r), a);
  EXPECT_EQ(r->GetParent(r), nullptr);
}

TEST(Xml3Parser, ReparseResetsTheDocument) {
  XML doc;
  const char* first = "<?xml version=\"1.1\"?><!DOCTYPE x><!--p--><a k=\"v\"><b/></a>";
  ASSERT_EQ(doc.Parse(first, std::strlen(first)), 0);
  ASSERT_EQ(doc.Parse("<z/>", 4), 0);
  EXPECT_EQ(Dump(*doc.GetRootElement()), "z");
  EXPECT_TRUE(doc.GetProlog().empty());
  EXPECT_EQ(doc.GetDocType().GetValue(), "");
  EXPECT_EQ(doc.GetHeader().GetVersion().GetValue(), "1.0");
}

TEST(Xml3Parser, NestingDeeperThanTheLimitIsRefused) {
  auto nested = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<n>";
    for (int i = 0; i < depth; ++i) s += "</n>";
    return s;
  };
  const std::string ok = nested(MaxNestingDepth);
  XML doc;
  EXPECT_EQ(doc.Parse(ok.c_str(), ok.size()), 0);
  const std::string deep = nested(MaxNestingDepth + 1);
  EXPECT_EQ(doc.Parse(deep.c_str(), deep.size()), XML_ERROR_NESTING);
  // Far deeper than any stack could take as recursion: refused, no crash.
  const std::string hostile = nested(2000000);
  EXPECT_EQ(doc.Parse(hostile.c_str(), hostile.size()), XML_ERROR_NESTING);
  // Siblings do not count as depth.
  std::string wide = "<r>";
  for (int i = 0; i < 5000; ++i) wide += "<c/>";
  wide += "</r>";
  EXPECT_EQ(doc.Parse(wide.c_str(), wide.size()), 0);
  EXPECT_EQ(doc.GetRootElement()->GetChildrenNum(), 5000u);
}
