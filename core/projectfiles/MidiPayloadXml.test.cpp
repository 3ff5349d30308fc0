// The midi, lyric and script payload elements as a caller sees them: the written text, a written
// element read into a fresh payload and written again, the values a reader gives for omitted or
// hostile attributes, and the kind precedence of the midi body.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "midi/MIDIDATA.h"
#include "model/LYRICDATA.h"
#include "shell/SCRIPTDATA.h"
#include "text/Base64.h"
#include "text/LYRIC.h"
#include "xml3/XML.h"
#include "projectfiles/ElementTestSupport.h"

namespace {

using XML3::XMLElement;
using element_test::Attribute;

std::string Text(const XMLElement& element) { return element.ToString(); }

std::string SavedMidi(MIDIDATA& data) {
  XMLElement element("midi");
  data.SaveXml(element);
  return Text(element);
}

std::shared_ptr<MIDIDATA> ReadMidi(const std::string& text) {
  XMLElement element(text.c_str());
  auto data = std::make_shared<MIDIDATA>();
  data->LoadXml(nullptr, nullptr, element);
  return data;
}

std::shared_ptr<LYRICDATA> ReadLyric(const std::string& text) {
  XMLElement element(text.c_str());
  auto data = std::make_shared<LYRICDATA>();
  data->LoadXml(element);
  return data;
}

std::shared_ptr<SCRIPTDATA> ReadScript(const std::string& text) {
  XMLElement element(text.c_str());
  auto data = std::make_shared<SCRIPTDATA>();
  data->LoadXml(element);
  return data;
}

std::string Encoded(const std::string& bytes) { return Base64Encode(bytes.data(), bytes.size(), false); }

TEST(MidiPayloadXml, NewPayloadWritesNothing) {
  MIDIDATA data;
  XMLElement element("midi");
  data.SaveXml(element);
  EXPECT_EQ(element.GetVariableNum(), 0u);
  EXPECT_EQ(element.GetChildrenNum(), 0u);
}

TEST(MidiPayloadXml, AttributesInOrderAndReadBack) {
  MIDIDATA data;
  data.rawguido = "[ c d e ]";
  data.guido = true;
  data.moxl = true;
  data.trail = -96000;
  data.mrm = 3;
  data.guidoScore = std::make_shared<XMLElement>("<guido page=\"2\"><staff n=\"1\"/></guido>");
  XMLElement element("midi");
  data.SaveXml(element);

  std::string names;
  for (const auto& variable : element.GetVariables()) names += variable->GetName() + " ";
  EXPECT_EQ(names, "rawguido guido moxl trail mrm ");
  EXPECT_EQ(Attribute(element, "guido"), "1");
  EXPECT_EQ(Attribute(element, "trail"), "-96000");
  EXPECT_EQ(Attribute(element, "mrm"), "3");
  ASSERT_EQ(element.GetChildrenNum(), 1u);
  EXPECT_EQ(element.GetChildren()[0]->GetElementName(), "guido");

  const auto back = ReadMidi(Text(element));
  EXPECT_EQ(back->rawguido, "[ c d e ]");
  EXPECT_TRUE(back->guido);
  EXPECT_TRUE(back->moxl);
  EXPECT_FALSE(back->byz);
  EXPECT_EQ(back->trail, -96000);
  EXPECT_EQ(back->mrm, 3);
  EXPECT_EQ(SavedMidi(*back), Text(element));
}

TEST(MidiPayloadXml, RawGuidoNeedsMoreThanFiveBytes) {
  struct Case {
    const char* label;
    std::string bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"five bytes ignored", "abcde", ""},
      {"six bytes taken", "abcdef", "abcdef"},
      {"length counted before the cut at the first zero", std::string("abc\0defgh", 9), "abc"},
      {"zero at the start", std::string("\0bcdefg", 7), ""},
  };
  for (const auto& c : cases) {
    const auto data = ReadMidi("<midi rawguido=\"" + Encoded(c.bytes) + "\"/>");
    EXPECT_EQ(data->rawguido, c.expected) << c.label;
  }
}

TEST(MidiPayloadXml, GuidoTakesPrecedenceOverOtherKinds) {
  const auto data = ReadMidi("<midi guido=\"1\" drumloop=\"1\"><guido x=\"5\"/></midi>");
  EXPECT_TRUE(data->guido);
  EXPECT_TRUE(data->drumloop);
  ASSERT_TRUE(data->guidoScore);
  EXPECT_EQ(Attribute(*data->guidoScore, "x"), "5");
  EXPECT_FALSE(data->keptBody);

  const auto missing = ReadMidi("<midi guido=\"1\"/>");
  ASSERT_TRUE(missing->guidoScore);
  EXPECT_EQ(missing->guidoScore->GetChildrenNum(), 0u);
  EXPECT_EQ(missing->guidoScore->GetVariableNum(), 0u);
  EXPECT_EQ(SavedMidi(*missing), Text(XMLElement("<midi guido=\"1\"><guido/></midi>")));
}

TEST(MidiPayloadXml, UninterpretedBodiesSurviveReadAndWrite) {
  const std::string text =
      "<midi drumloop=\"1\" items=\"4\" cols=\"16\"><ch0 v=\"1\"/><ch1 v=\"0\"/></midi>";
  const auto data = ReadMidi(text);
  EXPECT_TRUE(data->drumloop);
  EXPECT_EQ(SavedMidi(*data), Text(XMLElement(text.c_str())));
}

TEST(MidiPayloadXml, ReaderDefaultsAndHostileValues) {
  struct Case {
    const char* label;
    const char* text;
    bool guido;
    bool drumloop;
    int64_t trail;
    int32_t mrm;
    const char* rawguido;
  };
  const Case cases[] = {
      {"empty element", "<midi/>", false, false, 0, 0, ""},
      {"non-numeric values", "<midi guido=\"yes\" trail=\"far\" mrm=\"x\"/>", false, false, 0, 0, ""},
      {"any non-zero flag is set", "<midi drumloop=\"7\" trail=\"-1\"/>", false, true, -1, 0, ""},
      {"bad Base64", "<midi rawguido=\"!!not base64!!\"/>", false, false, 0, 0, ""},
      {"other element name", "<zz mrm=\"9\"/>", false, false, 0, 9, ""},
  };
  for (const auto& c : cases) {
    const auto data = ReadMidi(c.text);
    EXPECT_EQ(data->guido, c.guido) << c.label;
    EXPECT_EQ(data->drumloop, c.drumloop) << c.label;
    EXPECT_EQ(data->trail, c.trail) << c.label;
    EXPECT_EQ(data->mrm, c.mrm) << c.label;
    EXPECT_EQ(data->rawguido, c.rawguido) << c.label;
  }
}

TEST(LyricPayloadXml, WrittenTextAndRoundTrip) {
  LYRICDATA data;
  data.sub = 1;
  data.s = 96000;
  data.LyricAt(1)->text = L"zwei \u00fc";
  XMLElement element("lyric");
  data.SaveXml(element);
  EXPECT_EQ(Text(element),
            Text(XMLElement("<lyric sub=\"1\" s=\"96000\"><lyrics><ly/><ly text=\"zwei \xc3\xbc\"/></lyrics></lyric>")));

  const auto back = ReadLyric(Text(element));
  EXPECT_EQ(back->sub, 1);
  EXPECT_EQ(back->bmo, 0);
  EXPECT_EQ(back->s, 96000u);
  ASSERT_EQ(back->lyrics.size(), 2u);
  EXPECT_EQ(back->lyrics[1]->text, L"zwei \u00fc");
  XMLElement again("lyric");
  back->SaveXml(again);
  EXPECT_EQ(Text(again), Text(element));
}

TEST(LyricPayloadXml, BmoStoresNoItems) {
  LYRICDATA data;
  data.bmo = 1;
  data.LyricAt(0)->text = L"hidden";
  XMLElement element("lyric");
  data.SaveXml(element);
  EXPECT_EQ(Text(element), Text(XMLElement("<lyric bmo=\"1\" s=\"48000\"><lyrics/></lyric>")));
  EXPECT_TRUE(ReadLyric(Text(element))->lyrics.empty());
}

TEST(LyricPayloadXml, ReaderForms) {
  struct Case {
    const char* label;
    const char* text;
    size_t items;
    uint64_t s;
  };
  const Case cases[] = {
      {"no s gives 0", "<lyric/>", 0, 0},
      {"older single ly", "<lyric s=\"10\"><ly text=\"a\"/><lyrics><a/><b/></lyrics></lyric>", 1, 10},
      {"lyrics children of any name", "<lyric><lyrics><x/><y/><z/></lyrics></lyric>", 3, 0},
      {"non-numeric s", "<lyric s=\"lots\" bmo=\"q\"/>", 0, 0},
  };
  for (const auto& c : cases) {
    const auto data = ReadLyric(c.text);
    EXPECT_EQ(data->lyrics.size(), c.items) << c.label;
    EXPECT_EQ(data->s, c.s) << c.label;
    EXPECT_EQ(data->bmo, 0) << c.label;
  }
}

TEST(LyricPayloadXml, ReaderAppendsToTheList) {
  LYRICDATA data;
  data.LyricAt(0)->text = L"kept";
  XMLElement element("<lyric><lyrics><ly text=\"new\"/></lyrics></lyric>");
  data.LoadXml(element);
  ASSERT_EQ(data.lyrics.size(), 2u);
  EXPECT_EQ(data.lyrics[0]->text, L"kept");
  EXPECT_EQ(data.lyrics[1]->text, L"new");
}

TEST(ScriptPayloadXml, WrittenTextAndRoundTrip) {
  SCRIPTDATA data;
  data.source = "print(1)";
  data.length = 12345;
  XMLElement element("script");
  data.SaveXml(element);
  EXPECT_EQ(Attribute(element, "s"), "12345");
  const auto inner = element.FindElement("script");
  ASSERT_TRUE(inner);
  EXPECT_EQ(Base64DecodeText(Attribute(*inner, "s").c_str()).size(), 8u);

  const auto back = ReadScript(Text(element));
  EXPECT_EQ(back->source, "print(1)");
  EXPECT_EQ(back->length, 12345u);
  XMLElement again("script");
  back->SaveXml(again);
  EXPECT_EQ(Text(again), Text(element));
}

TEST(ScriptPayloadXml, LongSourceKeepsItsLines) {
  SCRIPTDATA data;
  data.source = std::string(300, 'x') + "\r\nend";
  XMLElement element("script");
  data.SaveXml(element);
  EXPECT_EQ(ReadScript(Text(element))->source, data.source);
}

TEST(ScriptPayloadXml, ReaderDefaultsAndHostileValues) {
  struct Case {
    const char* label;
    std::string text;
    const char* source;
    uint64_t length;
  };
  const Case cases[] = {
      {"empty element", "<script/>", "", 0},
      {"no outer s", "<script><script s=\"" + Encoded("abc") + "\"/></script>", "abc", 0},
      {"bad Base64", "<script s=\"7\"><script s=\"#@!\"/></script>", "", 7},
      {"cut at zero", "<script><script s=\"" + Encoded(std::string("ab\0cd", 5)) + "\"/></script>", "ab", 0},
      {"non-numeric length", "<script s=\"long\"/>", "", 0},
  };
  for (const auto& c : cases) {
    const auto data = ReadScript(c.text);
    EXPECT_EQ(data->source, c.source) << c.label;
    EXPECT_EQ(data->length, c.length) << c.label;
  }
}

}  // namespace
