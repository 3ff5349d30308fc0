#pragma once
// Splitting, trimming and wildcard matching of texts.
//
// Threads: any thread; nothing is shared.
#include <string>
#include <vector>

// Splits text at every occurrence of separator and replaces out with the fields, in order.
// - Empty fields (between adjacent separators, or at either end) are kept only with keepEmpty; an
//   empty text gives one empty field with keepEmpty and none without.
// - With honourQuotes, the double quotes and apostrophes of the text, taken together in order of
//   position, form pairs (first and second, third and fourth, ...); a separator starting inside a
//   pair, both quote positions included, does not split. This holds only when the number of quote
//   characters is even; with an odd number every separator splits.
// - With honourQuotes and not keepQuotes, every field then loses its leading and trailing double
//   quotes (apostrophes stay).
// A null text gives no fields; a null or empty separator gives the whole text as one field.
void SplitWide(std::vector<std::wstring>& out, const wchar_t* text, const wchar_t* separator,
               bool honourQuotes, bool keepQuotes, bool keepEmpty);
void SplitNarrow(std::vector<std::string>& out, const char* text, const char* separator,
                 bool honourQuotes, bool keepQuotes, bool keepEmpty);

// text without the leading and trailing bytes that occur in set (a zero-terminated list of bytes);
// empty when every byte occurs in set. A null set trims nothing.
std::string TrimChars(const std::string& text, const char* set);

// What follows the first word of text, without spaces and tabs at either end; words are separated
// by spaces and tabs, and blanks before the first word are skipped. Empty when the text has at most
// one word. "f 1/2/3 4/5/6" gives "1/2/3 4/5/6".
std::string TextAfterFirstWord(const std::string& text);
std::wstring TextAfterFirstWord(const std::wstring& text);

// Matches text against pattern: "*" matches any run of characters (also none), "?" any one
// character; letters a-z and A-Z match either case, every other character only itself.
// Returns 1 on a match. Otherwise 0 or -1: -1 when the text ran out before the pattern could be
// matched (e.g. "ab" against "abc"), 0 on a mismatching character or text left over (e.g. "abd"
// or "abcd" against "abc"). A null text or pattern counts as empty.
// Time is bounded by the product of the two lengths; no recursion.
int WildcardMatch(const wchar_t* text, const wchar_t* pattern);

// Returns a reference to high when value > high, else to low when value < low, else to value (so
// high wins when low > high, and a NaN value comes back unchanged). The result refers to one of
// the arguments: copy it before temporaries passed in go away.
template <class T>
const T& ClampFloat(const T& value, const T& low, const T& high) {
  if (value > high) return high;
  if (value < low) return low;
  return value;
}
