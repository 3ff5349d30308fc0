#pragma once
// LYRICDATA: the payload of a lyric (text) part: a list of text objects (LYRIC) and the display
// length `s`. Entries of the list may be empty; LyricAt makes them on demand.
//
// Threads: main thread; the renderer reads it while it is held still.
#include <cstdint>
#include <memory>
#include <vector>

#include "text/LYRIC.h"

namespace XML3 {
class XMLElement;
}

class LYRICDATA {
 public:
  LYRICDATA();
  ~LYRICDATA();

  std::vector<std::shared_ptr<LYRIC>> lyrics;
  int32_t bmo = 0;
  int32_t sub = 0;
  uint64_t s = 48000;  // display length in samples

  // The text object at `index`, never null: the list grows to index + 1 (new entries empty) and an
  // empty entry gets a new default LYRIC.
  LYRIC* LyricAt(size_t index);

  // The project-file element "lyric" (defined with the project files; main thread). The reader
  // appends to the list without emptying it first.
  void SaveXml(XML3::XMLElement& element) const;
  void LoadXml(XML3::XMLElement& element);
};

// A new empty lyric payload (make_shared).
std::shared_ptr<LYRICDATA> MakeLyricData();

// True when the text begins with "<svg", "<xml", "<?svg", "<?xml", "<qr" or "<?qr" (case-sensitive).
bool IsMarkupText(const std::wstring& text);
