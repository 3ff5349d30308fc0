// Base64: encoding by the system's CryptBinaryToStringA, decoding by hand.
//
// The system encoder is asked for one unbroken line only, and the CR LF line breaks are put in
// here: Wine's encoder drops the break before a last group that starts a new line (48k+1 and 48k+2
// bytes) and reports sizes that do not match the text it wrote. The written text is therefore
// also measured by its terminating zero, not by the reported length.
//
// The encoder takes DWORD sizes, so very large inputs are encoded in chunks of whole 64-character
// lines (48 bytes each), which join to the same text.
//
// Decoding is our own so that what counts as undecodable is the same on every system: the
// alphabet, "=" padding only at the end, blanks and line breaks ignored.
#include "text/Base64.h"
#include "text/TextInternal.h"

#include <windows.h>
// wincrypt.h needs the types of windows.h first.
#include <wincrypt.h>

#include <array>
#include <cstring>

namespace {

constexpr size_t kMaxChunkBytes = size_t{48} << 22;  // about 200 MB in, 270 MB out
constexpr size_t kLineChars = 64;

// Appends the unbroken encoding of one chunk; with lineBreaks, CR LF after every 64 characters
// and after the last. False when the system encoder fails.
bool AppendEncodedChunk(std::string& out, const BYTE* bytes, DWORD count, bool lineBreaks) {
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  DWORD needed = 0;  // includes the terminating zero
  if (!CryptBinaryToStringA(bytes, count, flags, nullptr, &needed) || needed == 0) return false;
  std::string line(needed, '\0');
  DWORD written = needed;
  if (!CryptBinaryToStringA(bytes, count, flags, line.data(), &written)) return false;
  line.resize(strnlen(line.data(), line.size()));
  if (!lineBreaks) {
    out += line;
    return true;
  }
  out.reserve(out.size() + line.size() + (line.size() / kLineChars + 1) * 2);
  for (size_t at = 0; at < line.size(); at += kLineChars) {
    out.append(line, at, kLineChars);
    out += "\r\n";
  }
  return true;
}

// 0-63 for the alphabet, kBlank for ignored characters, kPad for "=", kBad for the rest.
constexpr unsigned char kBlank = 0xFD, kPad = 0xFE, kBad = 0xFF;
constexpr std::array<unsigned char, 256> kDecode = [] {
  std::array<unsigned char, 256> table{};
  table.fill(kBad);
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (unsigned i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
  table['\r'] = table['\n'] = table[' '] = table['\t'] = kBlank;
  table['='] = kPad;
  return table;
}();

}  // namespace

namespace text_internal {

std::string Base64EncodeInChunks(const void* bytes, size_t count, bool lineBreaks,
                                 size_t maxChunkBytes) {
  std::string out;
  if (!bytes || count == 0) return out;
  const auto* data = static_cast<const BYTE*>(bytes);
  for (size_t start = 0; start < count;) {
    const size_t chunk = count - start < maxChunkBytes ? count - start : maxChunkBytes;
    if (!AppendEncodedChunk(out, data + start, static_cast<DWORD>(chunk), lineBreaks)) return {};
    start += chunk;
  }
  return out;
}

}  // namespace text_internal

std::string Base64Encode(const void* bytes, size_t count, bool lineBreaks) {
  return text_internal::Base64EncodeInChunks(bytes, count, lineBreaks, kMaxChunkBytes);
}

std::vector<unsigned char> Base64DecodeText(const char* text) {
  std::vector<unsigned char> out;
  if (!text) return out;
  unsigned group = 0;  // 6-bit values collected of the current group of four
  unsigned filled = 0;
  bool padded = false;  // an "=" was seen: only blanks and further "=" may follow
  unsigned pads = 0;
  for (const char* c = text; *c; ++c) {
    const unsigned char value = kDecode[static_cast<unsigned char>(*c)];
    if (value == kBlank) continue;
    if (value == kBad) return {};
    if (value == kPad) {
      // "=" may only complete a group of two or three characters, up to four in all.
      if (!padded && filled < 2) return {};
      padded = true;
      if (filled + ++pads > 4) return {};
      continue;
    }
    if (padded) return {};
    group = (group << 6) | value;
    if (++filled == 4) {
      out.push_back(static_cast<unsigned char>(group >> 16));
      out.push_back(static_cast<unsigned char>(group >> 8));
      out.push_back(static_cast<unsigned char>(group));
      group = 0;
      filled = 0;
    }
  }
  if (padded && filled + pads != 4) return {};
  switch (filled) {
    case 0:
      break;
    case 1:
      return {};
    case 2:
      out.push_back(static_cast<unsigned char>(group >> 4));
      break;
    case 3:
      out.push_back(static_cast<unsigned char>(group >> 10));
      out.push_back(static_cast<unsigned char>(group >> 2));
      break;
  }
  return out;
}
