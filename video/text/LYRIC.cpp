#include "text/LYRIC.h"

LYRIC::LYRIC() = default;
LYRIC::LYRIC(const LYRIC& other) = default;
LYRIC& LYRIC::operator=(const LYRIC& other) = default;
LYRIC::~LYRIC() = default;

LYRIC::LYRIC(LYRIC&& other) noexcept
    : text(std::move(other.text)), effect(std::move(other.effect)), values(std::move(other.values)) {
  // A moved-from string or vector is only "valid but unspecified": make the source empty for sure.
  other.text.clear();
  other.values.clear();
  other.effect.reset();
}
