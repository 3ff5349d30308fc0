// The translated text tables. Their wording is data still to be supplied; until then each table
// holds only the rows that are the same in every language, and every other row falls back to
// English (TextTables.h).
#include "localization/TextTables.h"

namespace orbelle_texts {
namespace {

constinit const wchar_t* const kCommonRows[] = {
    L"",         // 0: the empty text
    L"Orbelle",  // 1: the product name
};
constexpr std::size_t kCommonRowCount = sizeof(kCommonRows) / sizeof(kCommonRows[0]);

}  // namespace

constinit const TextTable kTranslatedTables[kTranslatedTableCount] = {
    {1, kCommonRows, kCommonRowCount},      // Arabic
    {69, kCommonRows, kCommonRowCount},     // Bengali
    {4, kCommonRows, kCommonRowCount},      // Chinese Simplified
    {31748, kCommonRows, kCommonRowCount},  // Chinese Traditional
    {19, kCommonRows, kCommonRowCount},     // Dutch
    {12, kCommonRows, kCommonRowCount},     // French
    {7, kCommonRows, kCommonRowCount},      // German
    {8, kCommonRows, kCommonRowCount},      // Greek
    {13, kCommonRows, kCommonRowCount},     // Hebrew
    {57, kCommonRows, kCommonRowCount},     // Hindi
    {33, kCommonRows, kCommonRowCount},     // Indonesian
    {16, kCommonRows, kCommonRowCount},     // Italian
    {17, kCommonRows, kCommonRowCount},     // Japanese
    {18, kCommonRows, kCommonRowCount},     // Korean
    {20, kCommonRows, kCommonRowCount},     // Norwegian
    {41, kCommonRows, kCommonRowCount},     // Persian
    {21, kCommonRows, kCommonRowCount},     // Polish
    {22, kCommonRows, kCommonRowCount},     // Portuguese
    {24, kCommonRows, kCommonRowCount},     // Romanian
    {25, kCommonRows, kCommonRowCount},     // Russian
    {10, kCommonRows, kCommonRowCount},     // Spanish
    {29, kCommonRows, kCommonRowCount},     // Swedish
    {100, kCommonRows, kCommonRowCount},    // Tagalog
    {30, kCommonRows, kCommonRowCount},     // Thai
    {31, kCommonRows, kCommonRowCount},     // Turkish
    {34, kCommonRows, kCommonRowCount},     // Ukrainian
    {32, kCommonRows, kCommonRowCount},     // Urdu
    {42, kCommonRows, kCommonRowCount},     // Vietnamese
};

}  // namespace orbelle_texts
