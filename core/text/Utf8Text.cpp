// Code-page conversions through MultiByteToWideChar / WideCharToMultiByte.
//
// Each chunk is measured first and then converted into the exact space. Flags are 0 throughout:
// that is what CP_UTF8 and the stateful code pages require, and it makes the system replace
// invalid input (U+FFFD for UTF-8 and unpaired surrogates, the code page's default character
// otherwise) instead of failing.
//
// Chunks are cut where no character can straddle the cut: never between the two halves of a
// surrogate pair; for UTF-8 never before a continuation byte; for other code pages just after a
// byte below 0x30, which is never part of a multi-byte character in the Windows DBCS code pages or
// in GB18030. Stateful code pages (UTF-7, ISO-2022) are not safe to cut; only input of hundreds of
// megabytes is ever cut.
#include "text/TextInternal.h"
#include "text/Utf8Text.h"
#include "text/ystring.h"

#include <windows.h>

namespace {

// Output of one chunk stays below INT_MAX: at most 4 bytes per UTF-16 unit, at most one UTF-16
// unit per byte.
constexpr size_t kMaxChunk = size_t{1} << 28;

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

size_t WideChunkEnd(std::wstring_view text, size_t start, size_t maxChunk) {
  size_t end = start + maxChunk;
  if (end >= text.size()) return text.size();
  if (IsHighSurrogate(text[end - 1]) && IsLowSurrogate(text[end])) --end;
  return end;
}

size_t ByteChunkEnd(std::string_view text, unsigned codePage, size_t start, size_t maxChunk) {
  const size_t end = start + maxChunk;
  if (end >= text.size()) return text.size();
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  if (codePage == CP_UTF8) {
    size_t cut = end;
    while (cut > start && end - cut < 4 && (byte(cut) & 0xC0) == 0x80) --cut;
    return cut > start ? cut : end;
  }
  for (size_t cut = end; cut > start; --cut) {
    if (byte(cut - 1) < 0x30) return cut;
  }
  return end;
}

// Appends the conversion of one chunk; false when the system refuses it.
bool AppendWideChunk(std::string& out, std::wstring_view chunk, unsigned codePage) {
  const int inLength = static_cast<int>(chunk.size());
  const int needed =
      WideCharToMultiByte(codePage, 0, chunk.data(), inLength, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return false;
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(needed));
  const int written = WideCharToMultiByte(codePage, 0, chunk.data(), inLength, out.data() + at,
                                          needed, nullptr, nullptr);
  if (written <= 0) return false;
  out.resize(at + static_cast<size_t>(written));
  return true;
}

bool AppendByteChunk(std::wstring& out, std::string_view chunk, unsigned codePage) {
  const int inLength = static_cast<int>(chunk.size());
  const int needed = MultiByteToWideChar(codePage, 0, chunk.data(), inLength, nullptr, 0);
  if (needed <= 0) return false;
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(needed));
  const int written =
      MultiByteToWideChar(codePage, 0, chunk.data(), inLength, out.data() + at, needed);
  if (written <= 0) return false;
  out.resize(at + static_cast<size_t>(written));
  return true;
}

}  // namespace

namespace text_internal {

std::string MultiByteFromWideInChunks(std::wstring_view text, unsigned codePage, size_t maxChunk) {
  std::string out;
  for (size_t start = 0; start < text.size();) {
    const size_t end = WideChunkEnd(text, start, maxChunk);
    if (!AppendWideChunk(out, text.substr(start, end - start), codePage)) return {};
    start = end;
  }
  return out;
}

std::wstring WideFromMultiByteInChunks(std::string_view text, unsigned codePage, size_t maxChunk) {
  std::wstring out;
  for (size_t start = 0; start < text.size();) {
    const size_t end = ByteChunkEnd(text, codePage, start, maxChunk);
    if (!AppendByteChunk(out, text.substr(start, end - start), codePage)) return {};
    start = end;
  }
  return out;
}

}  // namespace text_internal

std::string MultiByteFromWide(std::wstring_view text, unsigned codePage) {
  return text_internal::MultiByteFromWideInChunks(text, codePage, kMaxChunk);
}

std::wstring WideFromMultiByte(std::string_view text, unsigned codePage) {
  return text_internal::WideFromMultiByteInChunks(text, codePage, kMaxChunk);
}

Utf8Text Utf8Text::FromWide(const wchar_t* text) {
  Utf8Text result;
  if (text) {
    result.wide = text;
    result.utf8 = Utf8FromWide(result.wide);
  }
  return result;
}

Utf8Text Utf8Text::FromUtf8(const char* text) {
  Utf8Text result;
  if (text) {
    result.utf8 = text;
    result.wide = WideFromUtf8(result.utf8);
  }
  return result;
}

void AssignMultiByteToWide(std::wstring& out, const char* text, unsigned codePage) {
  if (!text) {
    out.clear();
    return;
  }
  out = WideFromMultiByte(text, codePage);
}

namespace UWL {

ystring::ystring(const char* text, unsigned codePage) {
  AssignMultiByteToWide(wide, text, codePage);
}

ystring::ystring(const std::string& text, unsigned codePage) {
  AssignMultiByteToWide(wide, text.c_str(), codePage);
}

const char* ystring::Utf8() {
  narrow = Utf8FromWide(wide);
  return narrow.c_str();
}

}  // namespace UWL
