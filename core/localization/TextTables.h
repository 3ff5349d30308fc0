#pragma once
// The compiled-in text tables (internal to core_localization).
//
// English is a full table of kTextTableSize rows. A translated table holds only the rows that the
// translation provides; every row past its end, like an empty or "-" row, is "not translated" and
// the lookup falls back to English. No translation ships yet, so each translated table holds just
// row 0 ("") and row 1 (the product name, the same in every language).
//
// All tables are constant-initialised arrays of string literals: they are usable during static
// initialisation and from any thread.
#include <cstddef>

namespace orbelle_texts {

inline constexpr int kMaxTextId = 5752;
inline constexpr int kTextTableSize = kMaxTextId + 1;

extern constinit const wchar_t* const kEnglishTexts[kTextTableSize];

struct TextTable {
  int languageId;              // Windows primary language id (31748 for Chinese Traditional)
  const wchar_t* const* rows;  // never null
  std::size_t rowCount;        // rows past the end read as ""
};

// A translated row that is empty or "-" marks a text the translation lacks; English stands in.
constexpr bool IsUntranslatedRow(const wchar_t* row) noexcept {
  return row[0] == L'\0' || (row[0] == L'-' && row[1] == L'\0');
}

// The 28 translated tables, in catalogue order (English excluded).
inline constexpr std::size_t kTranslatedTableCount = 28;
extern constinit const TextTable kTranslatedTables[kTranslatedTableCount];

}  // namespace orbelle_texts
