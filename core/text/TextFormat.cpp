// printf-style formatting into owned strings.
//
// Narrow text is formatted by mingw-w64's C99 printf (__mingw_vsnprintf) by name, so the result
// does not depend on whether __USE_MINGW_ANSI_STDIO happened to be on where this file was
// compiled. Wide text is formatted by the C runtime's wide printf (_vsnwprintf, _vscwprintf), which
// keeps the Windows meaning of %s in wide formats; mingw-w64's C99 wide printf would read %s as a
// narrow string.
//
// Both first format into an 8192-unit stack buffer, so a common short text costs one pass and one
// allocation; longer texts are measured and formatted again into their exact size.
#include "text/TextFormat.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

constexpr int kStackUnits = 8192;

std::string VFormatString(const char* format, va_list args) {
  char stackBuffer[kStackUnits];
  va_list again;
  va_copy(again, args);
  const int length = __mingw_vsnprintf(stackBuffer, kStackUnits, format, args);
  std::string result;
  if (length < 0) {
    va_end(again);
    return result;
  }
  if (length < kStackUnits) {
    result.assign(stackBuffer, static_cast<size_t>(length));
  } else {
    result.resize(static_cast<size_t>(length));
    const int written = __mingw_vsnprintf(result.data(), result.size() + 1, format, again);
    if (written != length) result.clear();
  }
  va_end(again);
  result.resize(std::strlen(result.c_str()));
  return result;
}

std::wstring VFormatWide(const wchar_t* format, va_list args) {
  wchar_t stackBuffer[kStackUnits];
  va_list measure, again;
  va_copy(measure, args);
  va_copy(again, args);
  std::wstring result;
  // Returns -1 both for an error and for a text longer than the buffer; when it returns exactly
  // the buffer size, the text fits but has no zero.
  const int length = _vsnwprintf(stackBuffer, kStackUnits, format, args);
  if (length >= 0) {
    result.assign(stackBuffer, static_cast<size_t>(length));
  } else {
    const int needed = _vscwprintf(format, measure);
    if (needed > 0) {
      result.resize(static_cast<size_t>(needed));
      const int written = _vsnwprintf(result.data(), result.size() + 1, format, again);
      if (written != needed) result.clear();
    }
  }
  va_end(again);
  va_end(measure);
  result.resize(std::wcslen(result.c_str()));
  return result;
}

}  // namespace

std::string FormatString(const char* format, ...) {
  if (!format) return {};
  va_list args;
  va_start(args, format);
  std::string result = VFormatString(format, args);
  va_end(args);
  return result;
}

std::string FormatStringV(const char* format, va_list args) {
  if (!format) return {};
  return VFormatString(format, args);
}

std::wstring FormatWide(const wchar_t* format, ...) {
  if (!format) return {};
  va_list args;
  va_start(args, format);
  std::wstring result = VFormatWide(format, args);
  va_end(args);
  return result;
}

int SwprintfMax1000(wchar_t* buffer, const wchar_t* format, ...) {
  constexpr int kCapacity = 1000;
  if (!buffer) return -1;
  if (!format) {
    buffer[0] = 0;
    return -1;
  }
  va_list args;
  va_start(args, format);
  // Room for the zero is kept back: a text of 999 characters is returned as 999, a text of 1000
  // makes _vsnwprintf return -1.
  const int length = _vsnwprintf(buffer, kCapacity - 1, format, args);
  va_end(args);
  if (length < 0) {
    buffer[0] = 0;
    return -1;
  }
  buffer[length] = 0;
  return length;
}
