#include "text/Base64.h"
#include "text/TextInternal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(Base64, KnownVectors) {
  struct Case {
    std::string bytes, text;
  } const cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"abc", "YWJj"},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xFB\xFF\0", 3), "+/8A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Base64Encode(c.bytes.data(), c.bytes.size(), false), c.text);
    EXPECT_EQ(Base64Encode(c.bytes.data(), c.bytes.size(), true),
              c.text.empty() ? "" : c.text + "\r\n");
    EXPECT_EQ(Base64DecodeText(c.text.c_str()), ToBytes(c.bytes));
  }
  EXPECT_EQ(Base64Encode(nullptr, 3, true), "");
}

// Lines of 64 characters, each ended by CR LF; or one line without any.
void ExpectLayout(const std::string& text, size_t count, bool lineBreaks) {
  const size_t chars = (count + 2) / 3 * 4;
  if (!lineBreaks) {
    EXPECT_EQ(text.size(), chars);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    return;
  }
  std::string joined;
  size_t at = 0;
  while (at < text.size()) {
    const size_t crlf = text.find("\r\n", at);
    ASSERT_NE(crlf, std::string::npos);
    const size_t line = crlf - at;
    joined += text.substr(at, line);
    at = crlf + 2;
    if (at < text.size())
      EXPECT_EQ(line, 64u);
    else
      EXPECT_LE(line, 64u);
  }
  EXPECT_EQ(joined.size(), chars);
}

TEST(Base64, RoundTripsEverySizeUpTo200) {
  Bytes data;
  for (size_t count = 0; count <= 200; ++count) {
    SCOPED_TRACE(count);
    for (bool lineBreaks : {false, true}) {
      const std::string text = Base64Encode(data.data(), count, lineBreaks);
      ExpectLayout(text, count, lineBreaks);
      EXPECT_EQ(Base64DecodeText(text.c_str()), data);
      EXPECT_EQ(text_internal::Base64EncodeInChunks(data.data(), count, lineBreaks, 48), text);
      EXPECT_EQ(text_internal::Base64EncodeInChunks(data.data(), count, lineBreaks, 96), text);
    }
    data.push_back(static_cast<unsigned char>(count * 37 + 11));
  }
}

TEST(Base64, DecodeAcceptsBlanksAndMissingPadding) {
  EXPECT_EQ(Base64DecodeText(" Zm9v\r\nYmFy\r\n"), ToBytes("foobar"));
  EXPECT_EQ(Base64DecodeText("Zm\t8 = "), ToBytes("fo"));
  EXPECT_EQ(Base64DecodeText("Zg"), ToBytes("f"));
  EXPECT_EQ(Base64DecodeText("Zm8"), ToBytes("fo"));
}

TEST(Base64, UndecodableTextGivesEmpty) {
  const char* const cases[] = {
      "Z", "Zm9vY", "Zg=", "=", "Zm9v=", "Zg===", "Zg==Zg==", "Zm*v", "Zm9v-", "Zg=a", "\xC3\xA9",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(Base64DecodeText(text).empty());
  }
  EXPECT_TRUE(Base64DecodeText(nullptr).empty());
  EXPECT_TRUE(Base64DecodeText("\r\n").empty());
}

}  // namespace
