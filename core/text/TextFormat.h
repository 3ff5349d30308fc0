#pragma once
// printf-style formatting into owned strings.
//
// Narrow formats follow standard C99 printf whatever the C runtime (%i %u %llu %zu %f %e, %s for
// char strings): they are formatted by mingw-w64's own printf, not by msvcrt's, and the compiler
// checks them against their arguments. %ls converts through the C runtime's locale, not to UTF-8:
// pass Utf8FromWide(...).c_str() with %s instead.
//
// Wide formats follow the Windows convention of wide printf: %s and %c take wide (wchar_t)
// arguments, %hs / %hc narrow ones, %ls / %lc wide ones; %llu, %i, %u, %f as usual. The compiler
// cannot check wide formats.
//
// Results are cut at the first zero character that formatting produced (e.g. by %c with 0). A
// format the runtime rejects gives an empty string.
//
// Threads: any thread; nothing is shared.
#include <cstdarg>
#include <cstddef>
#include <string>

#if defined(__MINGW32__)
#define ORBELLE_PRINTF_FORMAT(formatIndex, firstArg) \
  __attribute__((format(gnu_printf, formatIndex, firstArg)))
#elif defined(__GNUC__)
#define ORBELLE_PRINTF_FORMAT(formatIndex, firstArg) \
  __attribute__((format(printf, formatIndex, firstArg)))
#else
#define ORBELLE_PRINTF_FORMAT(formatIndex, firstArg)
#endif

// Any length; texts below 8192 bytes are formatted once. Floating conversions always write "."
// as the decimal point, whatever the process's C locale.
std::string FormatString(const char* format, ...) ORBELLE_PRINTF_FORMAT(1, 2);
// The same for the arguments of a caller's own variadic function.
std::string FormatStringV(const char* format, va_list args) ORBELLE_PRINTF_FORMAT(1, 0);

// Any length; texts below 8192 characters are formatted once.
std::wstring FormatWide(const wchar_t* format, ...);

// Formats into buffer, which must hold 1000 wide characters. Returns the number of characters
// written (the zero excluded), or -1 when formatting fails or the text would not fit in 999
// characters plus its zero; buffer then holds an empty string.
int SwprintfMax1000(wchar_t* buffer, const wchar_t* format, ...);

// Reads a decimal or exponent number at the start of `text` the way "%f" of scanf does (leading
// white space and sign allowed, "inf" and "nan" too), always with "." as the decimal point. False
// when no number starts there; `consumed` (may be null) receives the characters read.
bool ScanNumberC(const char* text, double& value, size_t* consumed = nullptr);
