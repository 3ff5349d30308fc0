#pragma once
// Conversion between UTF-16 (the wide form handed to Windows and the user interface) and UTF-8
// or another code page (the byte form kept in files and XML).
//
// Every conversion of the suite goes through MultiByteFromWide / WideFromMultiByte: they measure
// the result with the operating system's code-page functions, then convert into a string of
// exactly that size. Input of any length is accepted; the system functions take int lengths, so
// longer input is converted chunk by chunk, cut only between whole characters.
//
// Invalid input never fails: malformed UTF-8 bytes and unpaired UTF-16 surrogates come out as the
// system's replacement character (U+FFFD). An unknown code page gives an empty result.
//
// The view-taking functions convert exactly the characters of the view, zeros included; the
// C-string functions read up to the terminating zero, and a null pointer gives an empty result.
//
// Threads: any thread; nothing is shared.
#include <string>
#include <string_view>

// The UTF-8 code page (the system's CP_UTF8), for callers that do not include <windows.h>.
inline constexpr unsigned kUtf8CodePage = 65001;

std::string MultiByteFromWide(std::wstring_view text, unsigned codePage);
std::wstring WideFromMultiByte(std::string_view text, unsigned codePage);

inline std::string Utf8FromWide(std::wstring_view text) {
  return MultiByteFromWide(text, kUtf8CodePage);
}
inline std::wstring WideFromUtf8(std::string_view text) {
  return WideFromMultiByte(text, kUtf8CodePage);
}

// One text held in both forms; after FromWide or FromUtf8 both members hold the same text.
struct Utf8Text {
  std::string utf8;
  std::wstring wide;

  static Utf8Text FromWide(const wchar_t* text);
  static Utf8Text FromUtf8(const char* text);
};

// Replaces out with the text converted from codePage; a null text empties out.
void AssignMultiByteToWide(std::wstring& out, const char* text, unsigned codePage);
