// Hostile input: the parser and the writer must survive anything and keep their contracts.
//
// Every generated document is parsed, and whatever tree results is written and parsed again: no
// crash, no hang, only the documented result codes. For documents cut short, the written form is
// also a fixed point (garbage can make names that no text form carries back, so it is not).
#include "xml3/XML3.h"
#include "xml3/XmlTestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

using namespace XML3;

namespace XML3::testing {
extern bool g_parserFastPaths;
}

namespace {

const char kSeedDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n"
    "<!DOCTYPE e>\r\n<!--c-->\r\n"
    "<e version=\"841\" name=\"a &amp; b\">\r\n"
    "\t<track n=\"1\"><part pos=\"0\" len=\"10\"/>text &lt;here&gt;<![CDATA[x]]><!--y--></track>\r\n"
    "\t<?pi stuff?>\r\n"
    "\t<fx data=\"QUJD\r\nREVG\r\n\"/>\r\n"
    "</e>\r\n";

// The parser gathers runs of bytes at once; the result must be the plain byte-by-byte scan's.
void CheckSameAsPlainScan(const std::string& text) {
  XML fast, plain;
  const int rf = fast.Parse(text.c_str(), text.size());
  XML3::testing::g_parserFastPaths = false;
  const int rp = plain.Parse(text.c_str(), text.size());
  XML3::testing::g_parserFastPaths = true;
  ASSERT_EQ(rf, rp) << text;
  ASSERT_EQ(xmltest::Dump(*fast.GetRootElement()), xmltest::Dump(*plain.GetRootElement())) << text;
  ASSERT_EQ(fast.SerializeToString(), plain.SerializeToString()) << text;
}

bool Documented(int r) { return r == 0 || r == -2 || r == -3 || r == -4 || r == -5; }

// Parses `text`, writes the result and reads that again; with `fixedPoint`, the written form must
// also be stable under re-reading.
void CheckSurvives(const std::string& text, bool fixedPoint) {
  CheckSameAsPlainScan(text);
  XML doc;
  ASSERT_TRUE(Documented(doc.Parse(text.c_str(), text.size())));
  const std::string once = doc.SerializeToString();
  XML again;
  ASSERT_TRUE(Documented(again.Parse(once.c_str(), once.size())));
  const std::string twice = again.SerializeToString();
  XML deep;
  deep.GetRootElement()->DeepAssign(*again.GetRootElement());
  if (!fixedPoint) return;
  XML third;
  third.Parse(twice.c_str(), twice.size());
  ASSERT_EQ(third.SerializeToString(), twice) << "input: " << text;
}

}  // namespace

TEST(Xml3Robustness, EveryTruncationOfADocument) {
  const std::string doc = kSeedDocument;
  for (size_t n = 0; n <= doc.size(); ++n) CheckSurvives(doc.substr(0, n), true);
}

TEST(Xml3Robustness, RandomMutations) {
  std::mt19937 rng(1234);
  const std::string seed = kSeedDocument;
  const char specials[] = "<>/?!=\"&[]-; \r\n\t\0x";
  for (int round = 0; round < 3000; ++round) {
    std::string s = seed;
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits && !s.empty(); ++e) {
      const size_t at = rng() % s.size();
      switch (rng() % 4) {
        case 0: s[at] = specials[rng() % (sizeof specials - 1)]; break;
        case 1: s.erase(at, 1 + rng() % 6); break;
        case 2: s.insert(at, 1, specials[rng() % (sizeof specials - 1)]); break;
        case 3: s.insert(at, s.substr(rng() % s.size(), rng() % 20)); break;
      }
    }
    CheckSurvives(s, false);
  }
}

TEST(Xml3Robustness, RandomBinary) {
  std::mt19937 rng(99);
  for (int round = 0; round < 500; ++round) {
    std::string s(rng() % 2000, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    CheckSurvives(s, false);
  }
}

TEST(Xml3Robustness, DeepTreesBuiltInCodeAreWrittenCopiedAndFreed) {
  // Deeper than the parser accepts: built in code, the tree is still written whole and torn down
  // without recursion.
  XMLElement root("root");
  XMLElement* at = &root;
  const int depth = 200000;
  for (int i = 0; i < depth; ++i) at = at->AddElement("n");
  XMLSerialization compact;
  compact.compact = true;
  const std::string text = root.ToString(&compact);
  size_t opened = 0;
  for (size_t p = text.find("<n>"); p != std::string::npos; p = text.find("<n>", p + 3)) ++opened;
  EXPECT_EQ(opened, static_cast<size_t>(depth - 1));
  EXPECT_NE(text.find("<n /></n>"), std::string::npos);
  std::vector<std::shared_ptr<XMLElement>> all;
  root.CollectDescendants(all);
  EXPECT_EQ(all.size(), static_cast<size_t>(depth));
  EXPECT_EQ(all.back()->GetParent(&root), all[all.size() - 2].get());
  all.clear();
  // Read back, the nesting is refused with an error instead of overflowing anything.
  XML doc;
  EXPECT_EQ(doc.Parse(text.c_str(), text.size()), XML_ERROR_NESTING);
}

TEST(Xml3Robustness, LargeValuesAndManySiblings) {
  std::string big = "<r v=\"" + std::string(5 << 20, 'x') + "\">";
  for (int i = 0; i < 100000; ++i) big += "<c i=\"" + std::to_string(i) + "\"/>";
  big += std::string(1 << 20, 'y') + "</r>";
  XML doc;
  ASSERT_EQ(doc.Parse(big.c_str(), big.size()), 0);
  const XMLElement* r = doc.GetRootElement();
  EXPECT_EQ(r->GetVariable("v")->GetValue().size(), 5u << 20);
  EXPECT_EQ(r->GetChildrenNum(), 100000u);
  EXPECT_EQ(r->GetChildren()[99999]->GetVariable("i")->GetValueInt(0), 99999);
  EXPECT_EQ(r->GetContent().size(), 1u << 20);
  const std::string text = doc.SerializeToString();
  XML back;
  ASSERT_EQ(back.Parse(text.c_str(), text.size()), 0);
  EXPECT_EQ(back.SerializeToString(), text);
}
