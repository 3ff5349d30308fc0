#include "text/TextSplit.h"
#include "text/Utf8Text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using Wide = std::vector<std::wstring>;

enum SplitFlags { kPlain = 0, kQuotes = 1, kKeepQuotes = 2, kKeepEmpty = 4 };

struct SplitCase {
  const char* label;
  const wchar_t* text;
  const wchar_t* separator;
  int flags;
  Wide fields;
};

TEST(Split, Wide) {
  const SplitCase cases[] = {
      {"empty fields dropped", L"a,b,,c", L",", kPlain, {L"a", L"b", L"c"}},
      {"empty fields kept", L"a,b,,c", L",", kKeepEmpty, {L"a", L"b", L"", L"c"}},
      {"empty ends kept", L",a,", L",", kKeepEmpty, {L"", L"a", L""}},
      {"empty text", L"", L",", kPlain, {}},
      {"empty text kept", L"", L",", kKeepEmpty, {L""}},
      {"no separator", L"abc", L",", kPlain, {L"abc"}},
      {"long separator", L"a::b:c::", L"::", kKeepEmpty, {L"a", L"b:c", L""}},
      {"quotes honoured, removed", L"a,\"b,c\",d", L",", kQuotes, {L"a", L"b,c", L"d"}},
      {"quotes kept", L"a,\"b,c\",d", L",", kQuotes | kKeepQuotes, {L"a", L"\"b,c\"", L"d"}},
      {"quotes ignored", L"a,\"b,c\",d", L",", kPlain, {L"a", L"\"b", L"c\"", L"d"}},
      {"apostrophes pair, stay", L"x 'y z' w", L" ", kQuotes, {L"x", L"'y z'", L"w"}},
      {"pairs by position", L"\"a 'b\" c' d", L" ", kQuotes, {L"a 'b\" c'", L"d"}},
      {"odd quote count", L"a \"b c", L" ", kQuotes, {L"a", L"b", L"c"}},
      {"only outer quotes go", L"\"\"a\"b\"\" c", L" ", kQuotes, {L"a\"b", L"c"}},
      {"quoted empty field", L"a,\"\",b", L",", kQuotes, {L"a", L"", L"b"}},
      {"empty separator", L"a,b", L"", kPlain, {L"a,b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Wide out{L"stale"};
    SplitWide(out, c.text, c.separator, c.flags & kQuotes, c.flags & kKeepQuotes,
              c.flags & kKeepEmpty);
    EXPECT_EQ(out, c.fields);
  }
  Wide out{L"stale"};
  SplitWide(out, nullptr, L",", false, false, true);
  EXPECT_TRUE(out.empty());
}

TEST(Split, Narrow) {
  std::vector<std::string> out;
  SplitNarrow(out, "a,b,,c", ",", false, false, true);
  EXPECT_EQ(out, (std::vector<std::string>{"a", "b", "", "c"}));
  SplitNarrow(out, "name=\"x=y\"", "=", true, false, false);
  EXPECT_EQ(out, (std::vector<std::string>{"name", "x=y"}));
  SplitNarrow(out, "name=\"x=y\"", "=", true, true, false);
  EXPECT_EQ(out, (std::vector<std::string>{"name", "\"x=y\""}));
}

TEST(TrimChars, Table) {
  struct Case {
    std::string text;
    const char* set;
    std::string result;
  } const cases[] = {
      {" \tab c\r\n", " \t\r\n", "ab c"},
      {"xxaxx", "x", "a"},
      {"abc", "", "abc"},
      {"  ", " ", ""},
      {"", " ", ""},
      {"abc", nullptr, "abc"},
      {std::string("\0a\0", 3), "x", std::string("\0a\0", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TrimChars(c.text, c.set), c.result);
  }
}

TEST(TextAfterFirstWord, Table) {
  struct Case {
    const char* text;
    const char* result;
  } const cases[] = {
      {"f 1/2/3 4/5/6", "1/2/3 4/5/6"},
      {"word", ""},
      {"word \t ", ""},
      {"", ""},
      {"v\t 1 2 \t", "1 2"},
      {"  usemtl  wood grain ", "wood grain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextAfterFirstWord(std::string(c.text)), c.result);
  }
  EXPECT_EQ(TextAfterFirstWord(std::wstring(L"f \u00E9 1")), L"\u00E9 1");
  EXPECT_EQ(TextAfterFirstWord(std::wstring(L"f")), L"");
}

TEST(WildcardMatch, Table) {
  struct Case {
    const wchar_t* text;
    const wchar_t* pattern;
    int result;
  } const cases[] = {
      {L"take1.wav", L"*.WAV", 1},
      {L"xAB", L"?ab", 1},
      {L"ac", L"a*c", 1},
      {L"abbbc", L"a*c", 1},
      {L"ab", L"abc", -1},
      {L"abd", L"abc", 0},
      {L"abcd", L"abc", 0},
      {L"", L"", 1},
      {L"", L"*", 1},
      {L"a", L"", 0},
      {L"", L"?", -1},
      {L"abc", L"abc*", 1},
      {L"abc", L"abc**", 1},
      {L"abc", L"abc*d", -1},
      {L"abc", L"*x", -1},
      {L"xay", L"*a", -1},
      {L"xa", L"*ab", -1},
      {L"a.b.c", L"*.c", 1},
      {L"a.b.c", L"*.?", 1},
      {L"abc", L"b*", 0},
      {L"\u00E0", L"\u00C0", 0},
      {L"\u00C0", L"\u00C0", 1},
      {L"[", L"{", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8FromWide(c.text) + " against " + Utf8FromWide(c.pattern));
    EXPECT_EQ(WildcardMatch(c.text, c.pattern), c.result);
  }
  EXPECT_EQ(WildcardMatch(nullptr, L"*"), 1);
  EXPECT_EQ(WildcardMatch(L"a", nullptr), 0);
}

TEST(WildcardMatch, HostilePatternsStayCheap) {
  std::wstring stars;
  for (int i = 0; i < 200000; ++i) stars += L"*a";
  stars += L"b";
  const std::wstring text(20000, L'a');
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WildcardMatch(text.c_str(), stars.c_str()), -1);
  EXPECT_EQ(WildcardMatch((text + L"b").c_str(), (L"*" + std::wstring(500, L'a') + L"b").c_str()),
            1);
  EXPECT_EQ(WildcardMatch(text.c_str(), (L"*" + std::wstring(500, L'a') + L"b").c_str()), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(ClampFloat, Table) {
  struct Case {
    float value, low, high, result;
  } const cases[] = {
      {5, 0, 1, 1}, {-1, 0, 1, 0}, {0.5f, 0, 1, 0.5f}, {1.5f, 2, 1, 1}, {0, 2, 1, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClampFloat(c.value, c.low, c.high), c.result);
  }
  const double value = 5, low = 0, high = 1;
  EXPECT_EQ(&ClampFloat(value, low, high), &high);
}

}  // namespace
