// Splitting, trimming and wildcard matching.
//
// WildcardMatch is the classic recursive matcher whose "*" step returns 1 or -1 but never 0 (its
// loop either finds a non-zero try or runs out of text, which is -1). A try that reaches a later
// star therefore decides the whole match, so only the most recent star ever needs to be retried:
// the loop below keeps that one star's position instead of recursing, which gives the same results
// in time bounded by the product of the lengths and constant stack. Runs of stars count as one, so
// that "abc" matches "abc**" as it matches "abc*".
#include "text/TextSplit.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

template <class Char>
bool IsQuote(Char c) {
  return c == Char('"') || c == Char('\'');
}

template <class Char>
bool IsBlank(Char c) {
  return c == Char(' ') || c == Char('\t');
}

// quotes: ascending positions, an even number of them, taken in pairs. True when at lies within a
// pair, both ends included.
bool InsideQuotePair(const std::vector<size_t>& quotes, size_t at) {
  const auto after = std::upper_bound(quotes.begin(), quotes.end(), at);
  if (after == quotes.begin()) return false;
  const size_t last = static_cast<size_t>(after - quotes.begin()) - 1;  // last quote at or before
  if (last % 2 == 0) return true;  // a pair opens there; its closing quote lies behind at
  return quotes[last] == at;
}

template <class Char>
void SplitText(std::vector<std::basic_string<Char>>& out, const Char* text, const Char* separator,
               bool honourQuotes, bool keepQuotes, bool keepEmpty) {
  using View = std::basic_string_view<Char>;
  out.clear();
  if (!text) return;
  const View all(text);
  const View sep = separator ? View(separator) : View();

  std::vector<size_t> quotes;
  if (honourQuotes) {
    for (size_t i = 0; i < all.size(); ++i) {
      if (IsQuote(all[i])) quotes.push_back(i);
    }
  }
  const bool quotesGuard = !quotes.empty() && quotes.size() % 2 == 0;

  size_t fieldStart = 0;
  size_t searchFrom = 0;
  for (;;) {
    const size_t at = sep.empty() ? View::npos : all.find(sep, searchFrom);
    if (at != View::npos && quotesGuard && InsideQuotePair(quotes, at)) {
      searchFrom = at + sep.size();
      continue;
    }
    const size_t end = at == View::npos ? all.size() : at;
    const View field = all.substr(fieldStart, end - fieldStart);
    if (!field.empty() || keepEmpty) out.emplace_back(field);
    if (at == View::npos) break;
    fieldStart = searchFrom = at + sep.size();
  }

  if (honourQuotes && !keepQuotes) {
    for (auto& field : out) {
      const size_t first = field.find_first_not_of(Char('"'));
      if (first == std::basic_string<Char>::npos) {
        field.clear();
        continue;
      }
      field.erase(0, first);
      field.erase(field.find_last_not_of(Char('"')) + 1);
    }
  }
}

template <class Char>
std::basic_string<Char> AfterFirstWord(const std::basic_string<Char>& text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  while (i < text.size() && !IsBlank(text[i])) ++i;
  while (i < text.size() && IsBlank(text[i])) ++i;
  size_t end = text.size();
  while (end > i && IsBlank(text[end - 1])) --end;
  return text.substr(i, end - i);
}

// Upper case in the C locale: only a-z change.
constexpr std::array<unsigned char, 256> kUpperCase = [] {
  std::array<unsigned char, 256> table{};
  for (unsigned i = 0; i < table.size(); ++i) {
    table[i] = static_cast<unsigned char>(i >= 'a' && i <= 'z' ? i - 'a' + 'A' : i);
  }
  return table;
}();

bool SameCharacter(wchar_t textChar, wchar_t patternChar) {
  const auto t = static_cast<unsigned>(textChar);
  const auto p = static_cast<unsigned>(patternChar);
  if (t == p) return true;
  if (t > 200 || p > 200) return false;
  return kUpperCase[t] == kUpperCase[p];
}

}  // namespace

void SplitWide(std::vector<std::wstring>& out, const wchar_t* text, const wchar_t* separator,
               bool honourQuotes, bool keepQuotes, bool keepEmpty) {
  SplitText(out, text, separator, honourQuotes, keepQuotes, keepEmpty);
}

void SplitNarrow(std::vector<std::string>& out, const char* text, const char* separator,
                 bool honourQuotes, bool keepQuotes, bool keepEmpty) {
  SplitText(out, text, separator, honourQuotes, keepQuotes, keepEmpty);
}

std::string TrimChars(const std::string& text, const char* set) {
  if (!set) return text;
  const std::string_view bytes(set);
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && bytes.find(text[begin]) != std::string_view::npos) ++begin;
  while (end > begin && bytes.find(text[end - 1]) != std::string_view::npos) --end;
  return text.substr(begin, end - begin);
}

std::string TextAfterFirstWord(const std::string& text) { return AfterFirstWord(text); }

std::wstring TextAfterFirstWord(const std::wstring& text) { return AfterFirstWord(text); }

int WildcardMatch(const wchar_t* text, const wchar_t* pattern) {
  const wchar_t* t = text ? text : L"";
  const wchar_t* p = pattern ? pattern : L"";
  const wchar_t* starPattern = nullptr;  // pattern behind the most recent star
  const wchar_t* starText = nullptr;     // text position its current try started at

  for (;;) {
    bool mismatch = false;
    if (*p == 0) {
      if (*t == 0) return 1;
      mismatch = true;
    } else if (*p == L'*') {
      while (*p == L'*') ++p;
      if (*p == 0) return 1;
      if (*t == 0) return -1;
      starPattern = p;
      starText = t;
    } else if (*t == 0) {
      return -1;
    } else if (*p == L'?' || SameCharacter(*t, *p)) {
      ++t;
      ++p;
    } else {
      mismatch = true;
    }
    if (mismatch) {
      if (!starPattern) return 0;
      ++starText;
      if (*starText == 0) return -1;
      t = starText;
      p = starPattern;
    }
  }
}
