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
//
// Narrow texts are the program's data forms (document attributes, ids), so their numbers never
// follow the process's C locale: a plug-in or a host that calls setlocale would otherwise make
// "%f" write "0,5" into a project file. While the locale's decimal point is ".", formatting takes
// the one-call path; otherwise each conversion is formatted on its own and a floating conversion
// gets "." for the locale's decimal point. Scanning (ScanNumberC) reads "." whatever the locale.
#include "text/TextFormat.h"

#include <cctype>
#include <charconv>
#include <clocale>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <cwchar>

namespace {

constexpr int kStackUnits = 8192;

// The locale's decimal point, or "." when the runtime gives none.
std::string LocaleDecimalPoint() {
  const lconv* conventions = std::localeconv();
  return conventions && conventions->decimal_point && *conventions->decimal_point
             ? std::string(conventions->decimal_point)
             : std::string(".");
}

// One conversion formatted on its own with C99 printf.
template <typename Value>
std::string FormatOne(const std::string& conversionText, Value value) {
  char buffer[512];
  const int length = __mingw_snprintf(buffer, sizeof buffer, conversionText.c_str(), value);
  if (length < 0) return {};
  if (static_cast<size_t>(length) < sizeof buffer) return std::string(buffer, static_cast<size_t>(length));
  std::string result(static_cast<size_t>(length), '\0');
  __mingw_snprintf(result.data(), result.size() + 1, conversionText.c_str(), value);
  return result;
}

// The whole format, conversion by conversion, with "." in floating conversions. `ok` turns false
// on a conversion it does not know (the caller then gives an empty result, as a rejected format
// does).
std::string FormatWithCPoint(const char* format, va_list args, const std::string& localePoint, bool& ok) {
  std::string out;
  const char* p = format;
  ok = true;
  while (*p) {
    if (*p != '%') {
      out.push_back(*p++);
      continue;
    }
    if (p[1] == '%') {
      out.push_back('%');
      p += 2;
      continue;
    }
    // %[flags][width][.precision][length]conversion; '*' takes an int argument.
    std::string conversionText = "%";
    ++p;
    while (*p && std::strchr("-+ #0'", *p)) conversionText.push_back(*p++);
    auto takeCount = [&]() {
      if (*p == '*') {
        conversionText += std::to_string(va_arg(args, int));
        ++p;
      } else {
        while (std::isdigit(static_cast<unsigned char>(*p))) conversionText.push_back(*p++);
      }
    };
    takeCount();
    if (*p == '.') {
      conversionText.push_back(*p++);
      takeCount();
    }
    std::string length;
    while (*p && std::strchr("hlLqjzt", *p)) length.push_back(*p++);
    const char conversion = *p;
    if (!conversion) {
      ok = false;
      return {};
    }
    ++p;
    conversionText += length;
    conversionText.push_back(conversion);
    switch (conversion) {
      case 'd': case 'i':
        if (length == "ll" || length == "q") out += FormatOne(conversionText, va_arg(args, long long));
        else if (length == "l") out += FormatOne(conversionText, va_arg(args, long));
        else if (length == "z" || length == "t") out += FormatOne(conversionText, va_arg(args, ptrdiff_t));
        else if (length == "j") out += FormatOne(conversionText, va_arg(args, intmax_t));
        else out += FormatOne(conversionText, va_arg(args, int));
        break;
      case 'u': case 'o': case 'x': case 'X':
        if (length == "ll" || length == "q") out += FormatOne(conversionText, va_arg(args, unsigned long long));
        else if (length == "l") out += FormatOne(conversionText, va_arg(args, unsigned long));
        else if (length == "z" || length == "t") out += FormatOne(conversionText, va_arg(args, size_t));
        else if (length == "j") out += FormatOne(conversionText, va_arg(args, uintmax_t));
        else out += FormatOne(conversionText, va_arg(args, unsigned));
        break;
      case 'c':
        out += FormatOne(conversionText, va_arg(args, int));
        break;
      case 's':
        out += FormatOne(conversionText, va_arg(args, const char*));
        break;
      case 'p':
        out += FormatOne(conversionText, va_arg(args, void*));
        break;
      case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A': {
        std::string piece = length == "L" ? FormatOne(conversionText, va_arg(args, long double))
                                          : FormatOne(conversionText, va_arg(args, double));
        if (const size_t at = piece.find(localePoint); at != std::string::npos) {
          piece.replace(at, localePoint.size(), ".");
        }
        out += piece;
        break;
      }
      default:
        ok = false;
        return {};
    }
  }
  return out;
}

std::string VFormatString(const char* format, va_list args) {
  if (const std::string point = LocaleDecimalPoint(); point != ".") {
    bool ok = true;
    std::string result = FormatWithCPoint(format, args, point, ok);
    if (!ok) return {};
    result.resize(std::strlen(result.c_str()));
    return result;
  }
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

bool ScanNumberC(const char* text, double& value, size_t* consumed) {
  if (!text) return false;
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  // from_chars takes no leading '+'; "%f" does.
  if (*p == '+' && p[1] != '-' && p[1] != '+') ++p;
  const char* end = p + std::strlen(p);
  auto [stop, error] = std::from_chars(p, end, value, std::chars_format::general);
  if (error == std::errc::invalid_argument) return false;
  if (error == std::errc::result_out_of_range) {
    // Like "%f": the magnitude saturates, keeping the sign.
    const bool negative = *p == '-';
    value = negative ? -HUGE_VAL : HUGE_VAL;
  }
  if (consumed) *consumed = static_cast<size_t>(stop - text);
  return true;
}
