#include "text/TextInternal.h"
#include "text/Utf8Text.h"
#include "text/ystring.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Pair {
  const char* label;
  std::string utf8;
  std::wstring wide;
};

// U+1F3B5 (musical note) is the surrogate pair D83C DFB5 in UTF-16 and four bytes in UTF-8.
const Pair kPairs[] = {
    {"empty", "", L""},
    {"ascii", "take1.wav", L"take1.wav"},
    {"two-byte", "caf\xC3\xA9", L"caf\u00E9"},
    {"three-byte", "\xE2\x82\xAC 5 \xE6\x97\xA5\xE6\x9C\xAC", L"\u20AC 5 \u65E5\u672C"},
    {"non-BMP", "\xF0\x9F\x8E\xB5", L"\xD83C\xDFB5"},
    {"mixed", "a\xF0\x9F\x8E\xB5\xC3\xA9\xE2\x82\xAC\xF0\x90\x80\x80z",
     L"a\xD83C\xDFB5\u00E9\u20AC\xD800\xDC00z"},
};

TEST(Utf8Text, RoundTripsBetweenUtf8AndUtf16) {
  for (const auto& c : kPairs) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Utf8FromWide(c.wide), c.utf8);
    EXPECT_EQ(WideFromUtf8(c.utf8), c.wide);

    const Utf8Text fromWide = Utf8Text::FromWide(c.wide.c_str());
    EXPECT_EQ(fromWide.wide, c.wide);
    EXPECT_EQ(fromWide.utf8, c.utf8);
    const Utf8Text fromUtf8 = Utf8Text::FromUtf8(c.utf8.c_str());
    EXPECT_EQ(fromUtf8.utf8, c.utf8);
    EXPECT_EQ(fromUtf8.wide, c.wide);
  }
}

TEST(Utf8Text, NullGivesEmpty) {
  const Utf8Text a = Utf8Text::FromWide(nullptr);
  const Utf8Text b = Utf8Text::FromUtf8(nullptr);
  EXPECT_TRUE(a.utf8.empty() && a.wide.empty());
  EXPECT_TRUE(b.utf8.empty() && b.wide.empty());

  std::wstring out = L"old";
  AssignMultiByteToWide(out, nullptr, kUtf8CodePage);
  EXPECT_EQ(out, L"");
}

TEST(Utf8Text, InvalidInputBecomesReplacementCharacters) {
  struct ToWide {
    const char* label;
    std::string utf8;
    std::wstring wide;
  } const toWide[] = {
      {"stray byte",
       "a\xFF"
       "b",
       L"a\uFFFD"
       L"b"},
      {"lone continuation", "a\x80", L"a\uFFFD"},
      {"cut sequence at end", "a\xE2\x82", L"a\uFFFD"},
  };
  for (const auto& c : toWide) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(WideFromUtf8(c.utf8), c.wide);
  }

  struct ToUtf8 {
    const char* label;
    std::wstring wide;
    std::string utf8;
  } const toUtf8[] = {
      {"lone high surrogate",
       L"a\xD83C"
       L"b",
       "a\xEF\xBF\xBD"
       "b"},
      {"lone low surrogate at end", L"a\xDFB5", "a\xEF\xBF\xBD"},
      {"swapped pair", L"\xDFB5\xD83C", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : toUtf8) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Utf8FromWide(c.wide), c.utf8);
  }
}

TEST(Utf8Text, ViewsConvertEmbeddedZerosCStringsStopAtThem) {
  EXPECT_EQ(Utf8FromWide(std::wstring_view(L"a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(WideFromUtf8(std::string_view("a\0b", 3)), std::wstring(L"a\0b", 3));
  EXPECT_EQ(Utf8Text::FromUtf8("a\0b").wide, L"a");
}

TEST(Utf8Text, OtherCodePages) {
  EXPECT_EQ(WideFromMultiByte("\x80 \xE9", 1252), L"\u20AC \u00E9");
  EXPECT_EQ(MultiByteFromWide(L"\u20AC \u00E9", 1252), "\x80 \xE9");
  std::wstring out;
  AssignMultiByteToWide(out, "\x93\xFA\x96\x7B", 932);
  EXPECT_EQ(out, L"\u65E5\u672C");
  EXPECT_EQ(WideFromMultiByte("abc", 12345), L"");
  EXPECT_EQ(MultiByteFromWide(L"abc", 12345), "");
}

TEST(Utf8Text, LongTextConvertsWhole) {
  std::wstring wide;
  for (int i = 0; i < 30000; ++i) wide += L"\u00E9\xD83C\xDFB5x";
  const std::string utf8 = Utf8FromWide(wide);
  EXPECT_EQ(utf8.size(), 30000u * (2 + 4 + 1));
  EXPECT_EQ(WideFromUtf8(utf8), wide);
}

// Cuts between chunks never split a character: every chunk size gives the one-chunk result.
TEST(Utf8Text, ChunkwiseConversionMatchesWhole) {
  const std::wstring wide =
      L"a\xD83C\xDFB5\u00E9\u20AC\xD83C\xDFB5\xD83C\xDFB5z\u00E9\u00E9\u20AC!";
  const std::string utf8 = Utf8FromWide(wide);
  const std::string sjis = "\x93\xFA \x96\x7B,\x8C\xEA!\x93\xFA \x96\x7B";
  const std::wstring sjisWide = WideFromMultiByte(sjis, 932);
  ASSERT_EQ(sjisWide, L"\u65E5 \u672C,\u8A9E!\u65E5 \u672C");
  for (size_t chunk = 4; chunk <= 12; ++chunk) {
    SCOPED_TRACE(chunk);
    EXPECT_EQ(text_internal::MultiByteFromWideInChunks(wide, kUtf8CodePage, chunk), utf8);
    EXPECT_EQ(text_internal::WideFromMultiByteInChunks(utf8, kUtf8CodePage, chunk), wide);
    EXPECT_EQ(text_internal::WideFromMultiByteInChunks(sjis, 932, chunk), sjisWide);
    EXPECT_EQ(text_internal::MultiByteFromWideInChunks(sjisWide, 932, chunk), sjis);
  }
}

TEST(Ystring, ConstructorsFillWideOnlyAndUtf8FillsNarrow) {
  const UWL::ystring empty;
  EXPECT_TRUE(empty.wide.empty() && empty.narrow.empty());
  EXPECT_TRUE(UWL::ystring(nullptr).wide.empty());

  UWL::ystring fromText("caf\xC3\xA9 \xF0\x9F\x8E\xB5");
  EXPECT_EQ(fromText.Wide(), L"caf\u00E9 \xD83C\xDFB5");
  EXPECT_TRUE(fromText.narrow.empty());
  EXPECT_STREQ(fromText.Utf8(), "caf\xC3\xA9 \xF0\x9F\x8E\xB5");
  EXPECT_EQ(fromText.narrow, "caf\xC3\xA9 \xF0\x9F\x8E\xB5");

  EXPECT_EQ(UWL::ystring(std::string("\x80"), 1252).wide, L"\u20AC");
  EXPECT_EQ(UWL::ystring(std::string("\xE2\x82\xAC")).wide, L"\u20AC");

  UWL::ystring changed("x");
  changed.Utf8();
  changed.wide = L"\u00E9";
  EXPECT_STREQ(changed.Utf8(), "\xC3\xA9");
}

}  // namespace
