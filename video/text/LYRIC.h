#pragma once
// LYRIC: one text object of a lyric (text) payload and of the text renderer. Its first member is its
// text. So far the members that the project model copies and searches: the text, the effect that
// draws it and its list of attached values; fonts, styles, layout and device resources come with
// the text subsystem.
//
// Copies: the copy assignment copies every member (strings and lists deeply, the effect shared, the
// values by their own copy); the move constructor takes every member over and leaves the source
// with an empty text, an empty list and no effect.
//
// Threads: user-interface thread; the renderer reads it while it is held still.
#include <any>
#include <memory>
#include <string>
#include <vector>

class EFFX;

class LYRIC {
 public:
  LYRIC();
  LYRIC(const LYRIC& other);
  LYRIC(LYRIC&& other) noexcept;
  LYRIC& operator=(const LYRIC& other);
  ~LYRIC();

  std::wstring text;
  std::shared_ptr<EFFX> effect;  // the text effect that draws this object
  std::vector<std::any> values;  // attached records (some carry an effect)
};
