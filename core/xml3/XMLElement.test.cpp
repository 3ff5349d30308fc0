// The element tree: identity, parent links, copies, searching, editing and typed values.
#include "xml3/XML3.h"
#include "xml3/XmlTestUtil.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <clocale>
#include <memory>
#include <string>

using namespace XML3;
using xmltest::Dump;

TEST(Xml3Element, DefaultsAndConstructionFromText) {
  XMLElement e;
  EXPECT_EQ(e.GetElementName(), "e");
  EXPECT_EQ(e.GetParent(nullptr), nullptr);
  EXPECT_EQ(e.GetUserPointer(), nullptr);

  XMLElement parsed("<a b=\"1\"><c/></a>");
  EXPECT_EQ(Dump(parsed), "a[b=1]{c}");
  EXPECT_EQ(parsed.GetChildren()[0]->GetParent(nullptr), &parsed);
  EXPECT_EQ(parsed.GetChildren()[0]->GetParentId(), parsed.GetId());

  XMLElement named("abc");
  EXPECT_EQ(Dump(named), "abc");
  XMLElement fromNull(nullptr);
  EXPECT_EQ(Dump(fromNull), "e");
}

TEST(Xml3Element, IdsAreNewPerConstructionAndTakenOverByAssign) {
  XMLElement a, b;
  EXPECT_NE(a.GetId(), b.GetId());
  XMLElement copy(a);
  EXPECT_NE(copy.GetId(), a.GetId());
  b.Assign(a);
  EXPECT_EQ(b.GetId(), a.GetId());
  const uint64_t before = a.GetId();
  a.Assign(a);
  EXPECT_EQ(a.GetId(), before);
}

TEST(Xml3Element, FindElementCreatesOnceAndNeverParsesTheName) {
  XMLElement e;
  EXPECT_EQ(e.FindElement("x"), nullptr);
  auto x = e.FindElement("x", true);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(e.FindElement("x", true), x);
  EXPECT_EQ(e.GetChildrenNum(), 1u);
  EXPECT_EQ(x->GetParent(&e), &e);

  auto odd = e.FindElement("<y a=\"1\"/>", true);
  EXPECT_EQ(odd->GetElementName(), "<y a=\"1\"/>");
  EXPECT_TRUE(odd->GetVariables().empty());
  EXPECT_EQ(e.FindElement(nullptr, true), nullptr);
}

TEST(Xml3Element, IndexOperator) {
  XMLElement e("<r><first/><second/></r>");
  EXPECT_EQ(e[nullptr]->GetElementName(), "first");
  EXPECT_EQ(e["second"], e.GetChildren()[1].get());
  XMLElement* made = e["third"];
  EXPECT_EQ(made->GetElementName(), "third");
  EXPECT_EQ(e.GetChildrenNum(), 3u);

  XMLElement empty;
  try {
    empty[nullptr];
    FAIL() << "no exception";
  } catch (XML_ERROR err) {
    EXPECT_EQ(err, -4);
  }
}

TEST(Xml3Element, ShallowCopySharesDeepCopySharesNothing) {
  XMLElement src("<r k=\"1\"><c v=\"x\">text</c><!--n--><![CDATA[d]]></r>");
  int marker = 0;
  src.SetUserPointer(&marker);

  XMLElement shallow(src);
  shallow.GetVariable("k")->SetValue("changed");
  EXPECT_EQ(src.GetVariable("k")->GetValue(), "changed");
  EXPECT_EQ(shallow.GetChildren()[0], src.GetChildren()[0]);
  EXPECT_EQ(shallow.GetUserPointer(), &marker);
  EXPECT_EQ(shallow.GetParent(nullptr), nullptr);

  XMLElement deep = XMLElement::DeepCopyConstruct(src);
  EXPECT_EQ(Dump(deep), Dump(src));
  EXPECT_EQ(deep.GetUserPointer(), &marker);
  deep.GetVariable("k")->SetValue("deep");
  deep.GetChildren()[0]->GetVariable("v")->SetValue("y");
  EXPECT_EQ(src.GetVariable("k")->GetValue(), "changed");
  EXPECT_EQ(src.GetChildren()[0]->GetVariable("v")->GetValue(), "x");
  EXPECT_NE(deep.GetChildren()[0], src.GetChildren()[0]);
  EXPECT_EQ(deep.GetChildren()[0]->GetParent(nullptr), &deep);
  EXPECT_NE(deep.GetChildren()[0]->GetId(), src.GetChildren()[0]->GetId());

  XMLElement assigned;
  assigned.DeepAssign(src);
  EXPECT_EQ(Dump(assigned), Dump(src));
  EXPECT_NE(assigned.GetVariable("k"), src.GetVariable("k"));
}

TEST(Xml3Element, InsertPositionsAndRemove) {
  XMLElement e("<r><a/><b/></r>");
  XMLElement z("z");
  e.InsertSharedCopy(1000, z);
  EXPECT_EQ(Dump(e), "r{a,b,z}");
  e.InsertSharedCopy(0, XMLElement("first"));
  EXPECT_EQ(Dump(e), "r{first,a,b,z}");
  e.InsertElement(SIZE_MAX, XMLElement("<deep><x/></deep>"));
  EXPECT_EQ(Dump(e), "r{first,a,b,z,deep{x}}");
  const XMLElement* deep = e.GetChildren()[4].get();
  EXPECT_EQ(deep->GetChildren()[0]->GetParent(nullptr), deep);

  XMLElement stranger;
  EXPECT_EQ(e.RemoveElement(&stranger), 5u);
  EXPECT_EQ(e.RemoveElement(e.GetChildren()[1].get()), 4u);
  EXPECT_EQ(Dump(e), "r{first,b,z,deep{x}}");
}

TEST(Xml3Element, AddElementFromTextParentsTheParsedChildren) {
  XMLElement r("r");
  XMLElement* added = r.AddElement("<a><b/></a>");
  EXPECT_EQ(Dump(r), "r{a{b}}");
  EXPECT_EQ(added->GetParent(&r), &r);
  EXPECT_EQ(added->GetChildren()[0]->GetParent(&r), added);
  XMLElement* named = r.AddElement("plain");
  EXPECT_EQ(named->GetElementName(), "plain");
}

TEST(Xml3Element, ParentPointersNeverOutliveTheParent) {
  std::shared_ptr<XMLElement> child;
  {
    XMLElement parent("<p><c/></p>");
    child = parent.GetChildren()[0];
    EXPECT_EQ(child->GetParent(nullptr), &parent);
  }
  EXPECT_EQ(child->GetParent(nullptr), nullptr);

  XMLElement holder("<h><c/></h>");
  auto kept = holder.GetChildren()[0];
  holder.RemoveElement(kept.get());
  EXPECT_EQ(kept->GetParent(&holder), nullptr);
}

TEST(Xml3Element, GetParentFallsBackToIdSearch) {
  XMLElement root("<r><x/></r>");
  XMLElement* x = root.GetChildren()[0].get();
  {
    // x takes over a's id and shares b, whose parent pointer names a.
    XMLElement a("<a><b/></a>");
    x->Assign(a);
  }
  // a is gone, so b's pointer was cleared; its parent id now names x, found below the root.
  const XMLElement* b = x->GetChildren()[0].get();
  EXPECT_EQ(b->GetParent(&root), x);
  EXPECT_EQ(b->GetParent(nullptr), nullptr);
  EXPECT_EQ(x->GetParent(&root), &root);
}

TEST(Xml3Element, MovingADocumentKeepsParentLinks) {
  XML doc = XML::XMLFromText("<r><a><b/></a></r>", 18);
  XML moved = std::move(doc);
  XMLElement* r = moved.GetRootElement();
  XMLElement* a = r->GetChildren()[0].get();
  EXPECT_EQ(a->GetParent(r), r);
  EXPECT_EQ(a->GetChildren()[0]->GetParent(r), a);
}

TEST(Xml3Element, CollectDescendantsInPreOrder) {
  XMLElement e("<r><a><a1/><a2/></a><b><b1/></b></r>");
  std::vector<std::shared_ptr<XMLElement>> all;
  e.CollectDescendants(all);
  std::string names;
  for (const auto& d : all) names += d->GetElementName() + " ";
  EXPECT_EQ(names, "a a1 a2 b b1 ");
}

TEST(Xml3Element, VariablesFindAddAndDefaults) {
  XMLElement e("<r a=\"1\" b=\"2\"/>");
  size_t index = 99;
  EXPECT_EQ(e.FindVariable("b", false, "", &index)->GetValue(), "2");
  EXPECT_EQ(index, 1u);
  index = 99;
  auto made = e.FindVariable("c", true, "dflt", &index);
  EXPECT_EQ(made->GetValue(), "dflt");
  EXPECT_EQ(index, 99u);
  EXPECT_EQ(e.GetVariable("missing"), nullptr);
  EXPECT_EQ(e.GetOrAddVariable("d")->GetValue(), "");
  EXPECT_EQ(e.GetVariableNum(), 4u);
  EXPECT_EQ(e.GetOrAddVariable(nullptr), nullptr);

  XMLVariable v;
  EXPECT_EQ(v.GetName(), "v");
  EXPECT_EQ(v.GetPosition(), -1);
  EXPECT_EQ(v.GetFlag(), 0);
  v.SetName("name \t\r\n");
  EXPECT_EQ(v.GetName(), "name");
  v.SetName(nullptr);
  EXPECT_EQ(v.GetName(), "name");
}

TEST(Xml3Element, TypedValues) {
  struct {
    const char* text;
    int32_t want;
  } const ints[] = {{"0x10", 16}, {"010", 8}, {"-3", -3}, {"abc", 7}, {"", 7}, {"  42", 42}, {"12abc", 12}};
  for (const auto& c : ints) {
    XMLVariable v;
    v.SetValue(c.text);
    EXPECT_EQ(v.GetValueInt(7), c.want) << c.text;
  }
  XMLVariable v;
  v.SetValueFloat(1);
  EXPECT_EQ(v.GetValue(), "1.000000");
  v.SetValueFloat(0.5f);
  EXPECT_EQ(v.GetValue(), "0.500000");
  EXPECT_FLOAT_EQ(v.GetValueFloat(9), 0.5f);
  v.SetValueInt(-12);
  EXPECT_EQ(v.GetValue(), "-12");
  v.SetValueUInt(4000000000u);
  EXPECT_EQ(v.GetValue(), "4000000000");
  v.SetValueU64(18446744073709551615ull);
  EXPECT_EQ(v.GetValue(), "18446744073709551615");
  EXPECT_EQ(v.GetValueU64(1), 18446744073709551615ull);
  v.SetValue("x");
  EXPECT_EQ(v.GetValueU64(5), 5u);
  EXPECT_FLOAT_EQ(v.GetValueFloat(2.5f), 2.5f);
  v.SetFormattedValue("%s-%03d", "take", 7);
  EXPECT_EQ(v.GetValue(), "take-007");
  const std::string longText(20000, 'q');
  v.SetFormattedValue("%s", longText.c_str());
  EXPECT_EQ(v.GetValue(), longText);
}

TEST(Xml3Element, WideAndBinaryValues) {
  XMLVariable v;
  v.SetWideValue(L"caf\u00e9 \U0001F3B5");
  EXPECT_EQ(v.GetValue(), "caf\xC3\xA9 \xF0\x9F\x8E\xB5");
  EXPECT_EQ(v.GetWideValue(CP_UTF8), L"caf\u00e9 \U0001F3B5");
  v.SetWideValue(nullptr);
  EXPECT_EQ(v.GetValue(), "");

  std::vector<unsigned char> bytes(200);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
  v.SetBinaryValue(bytes.data(), bytes.size());
  EXPECT_NE(v.GetValue().find("\r\n"), std::string::npos);
  EXPECT_EQ(Base64Decode(v), bytes);
  v.SetBinaryValue(nullptr, 10);
  EXPECT_EQ(Base64Decode(v), bytes);
  XMLVariable empty;
  empty.SetValue("");
  EXPECT_TRUE(Base64Decode(empty).empty());

  // Binary values survive a document written and read back.
  XML doc;
  doc.GetRootElement()->AddVariable("blob", "")->SetBinaryValue(bytes.data(), bytes.size());
  const std::string text = doc.SerializeToString();
  XML back = XML::XMLFromText(text.c_str(), text.size());
  EXPECT_EQ(Base64Decode(*back.GetRootElement()->GetVariable("blob")), bytes);
}

TEST(Xml3Element, Colors) {
  struct Color {
    float r, g, b, a;
  };
  XMLElement e;
  WriteColorToXml(Color{1, 0.5f, 0.25f, 0}, e);
  EXPECT_EQ(Dump(e), "e[r=1.000000;g=0.500000;b=0.250000;a=0.000000]");
  Color c{};
  ReadColorFromXml(c, e, Color{9, 9, 9, 9});
  EXPECT_FLOAT_EQ(c.g, 0.5f);

  XMLElement none;
  ReadColorFromXml(c, none, Color{1, 2, 3, 4});
  EXPECT_FLOAT_EQ(c.b, 3);
  EXPECT_EQ(none.GetVariableNum(), 0u);

  XMLElement partial("<c r=\"0.1\" g=\"bad\"/>");
  ReadColorFromXml(c, partial, Color{1, 2, 3, 4});
  EXPECT_FLOAT_EQ(c.r, 0.1f);
  EXPECT_FLOAT_EQ(c.g, 2);
  EXPECT_FLOAT_EQ(c.a, 4);
  EXPECT_EQ(partial.GetVariableNum(), 4u);  // "b" and "a" were added empty
}

TEST(Xml3Element, ClearKeepsIdentity) {
  XMLElement e("<r k=\"1\"><c/>t</r>");
  const uint64_t id = e.GetId();
  e.SetUserPointer(&e);
  e.Clear();
  EXPECT_EQ(Dump(e), "e");
  EXPECT_EQ(e.GetId(), id);
  EXPECT_EQ(e.GetUserPointer(), nullptr);
}

// A user whose locale writes decimal commas must still get "0.500000" in a document, and a
// document written anywhere must read back the same numbers.
TEST(Xml3Element, NumberFormsIgnoreTheUserLocale) {
  struct Restore {
    std::string previous;
    ~Restore() { setlocale(LC_ALL, previous.c_str()); }
  } restore{setlocale(LC_ALL, nullptr)};
  ASSERT_NE(setlocale(LC_ALL, "German_Germany.1252"), nullptr);
  ASSERT_EQ(std::string(localeconv()->decimal_point), ",");
  XMLVariable v;
  v.SetValueFloat(0.5f);
  EXPECT_EQ(v.GetValue(), "0.500000");
  v.SetValue("2.250000");
  EXPECT_FLOAT_EQ(v.GetValueFloat(9), 2.25f);
  v.SetValueU64(18446744073709551615ull);
  EXPECT_EQ(v.GetValue(), "18446744073709551615");
  v.SetFormattedValue("%s %.2f|%5.1f|%e|%i|%llu", "x", 1.25, -2.5, 1500.0, -3, 7ull);
  EXPECT_EQ(v.GetValue(), "x 1.25| -2.5|1.500000e+03|-3|7");
  v.SetValue("  +3.5e1junk");
  EXPECT_FLOAT_EQ(v.GetValueFloat(9), 35.0f);
  v.SetValue("1,5");
  EXPECT_FLOAT_EQ(v.GetValueFloat(9), 1.0f);
  v.SetValue("abc");
  EXPECT_FLOAT_EQ(v.GetValueFloat(9), 9.0f);
}
