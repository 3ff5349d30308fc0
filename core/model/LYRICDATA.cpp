#include "model/LYRICDATA.h"

LYRICDATA::LYRICDATA() = default;
LYRICDATA::~LYRICDATA() = default;

LYRIC* LYRICDATA::LyricAt(size_t index) {
  if (index >= lyrics.size()) lyrics.resize(index + 1);
  if (!lyrics[index]) lyrics[index] = std::make_shared<LYRIC>();
  return lyrics[index].get();
}

std::shared_ptr<LYRICDATA> MakeLyricData() { return std::make_shared<LYRICDATA>(); }

bool IsMarkupText(const std::wstring& text) {
  // The markers are searched in this order; the first occurrence of each must be at the very start
  // (a marker found only later in the text does not count).
  for (const wchar_t* marker : {L"<svg", L"<xml", L"<?svg", L"<?xml", L"<qr", L"<?qr"})
    if (text.find(marker) == 0) return true;
  return false;
}
