#include "text/TextFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(FormatString, StandardConversions) {
  EXPECT_EQ(FormatString("%i %u %llu %lld %zu", -7, 4000000000u, 18446744073709551615ull,
                         -9223372036854775807ll - 1, size_t{12}),
            "-7 4000000000 18446744073709551615 -9223372036854775808 12");
  EXPECT_EQ(FormatString("%f %.3f %e %g", 1.5, 2.0 / 3, 1.5, 0.0001),
            "1.500000 0.667 1.500000e+00 0.0001");
  EXPECT_EQ(FormatString("%s|%5s|%-3d|%03x|%ls", "abc", "ab", 7, 255, L"wide"),
            "abc|   ab|7  |0ff|wide");
  EXPECT_EQ(FormatString("%s", ""), "");
}

TEST(FormatString, AnyLengthAcrossTheFirstBuffer) {
  for (size_t length : {8191u, 8192u, 8193u, 20000u}) {
    SCOPED_TRACE(length);
    std::string text(length, 'x');
    text[0] = 'a';
    text[length - 1] = 'z';
    const std::string result = FormatString("%s", text.c_str());
    EXPECT_EQ(result.size(), length);
    EXPECT_EQ(result, text);
  }
  EXPECT_EQ(FormatString("%s-%d", std::string(20000, 'q').c_str(), 5),
            std::string(20000, 'q') + "-5");
}

TEST(FormatString, ResultEndsAtTheFirstZero) { EXPECT_EQ(FormatString("a%cb", 0), "a"); }

TEST(FormatWide, WindowsWideConventions) {
  EXPECT_EQ(FormatWide(L"%s|%ls|%hs|%c|%hc", L"w\u00E9", L"\xD83C\xDFB5", "n", L'\u20AC', 'x'),
            L"w\u00E9|\xD83C\xDFB5|n|\u20AC|x");
  EXPECT_EQ(FormatWide(L"%i %u %llu %.2f %5.1f %x", -3, 7u, 18446744073709551615ull, 2.0 / 3, 1.26,
                       0xabu),
            L"-3 7 18446744073709551615 0.67   1.3 ab");
  EXPECT_EQ(FormatWide(nullptr), L"");
}

TEST(FormatWide, AnyLengthAcrossTheFirstBuffer) {
  for (size_t length : {8191u, 8192u, 8193u, 20000u}) {
    SCOPED_TRACE(length);
    std::wstring text(length, L'\u00E9');
    text[length - 1] = L'z';
    const std::wstring result = FormatWide(L"%s", text.c_str());
    EXPECT_EQ(result, text);
  }
}

TEST(FormatWide, ResultEndsAtTheFirstZero) { EXPECT_EQ(FormatWide(L"a%cb", 0), L"a"); }

TEST(SwprintfMax1000, WritesUpTo999Characters) {
  wchar_t buffer[1000];
  EXPECT_EQ(SwprintfMax1000(buffer, L"%s=%d", L"gain", 12), 7);
  EXPECT_STREQ(buffer, L"gain=12");

  const std::wstring fits(999, L'a');
  EXPECT_EQ(SwprintfMax1000(buffer, L"%s", fits.c_str()), 999);
  EXPECT_EQ(std::wstring(buffer), fits);

  const std::wstring tooLong(1000, L'a');
  EXPECT_EQ(SwprintfMax1000(buffer, L"%s", tooLong.c_str()), -1);
  EXPECT_STREQ(buffer, L"");

  EXPECT_EQ(SwprintfMax1000(buffer, nullptr), -1);
  EXPECT_EQ(SwprintfMax1000(nullptr, L"x"), -1);
}

}  // namespace
