#pragma once
// ImageRegionOptions: how an image payload shows a region of its picture: an anchor ("a"), a
// keep-aspect flag ("ska"), a placement ("x", "y"; -2 = automatic), an opacity ("op"), a first
// rectangle (the region drawn) and a second rectangle (the part of the picture taken, 0..1 of its
// size). Stored as the element "iro" of the image payload.
//
// Stored-form quirk kept for existing documents: both rectangles' x share the attribute "xx". The
// writer writes the first x when it is not 0 and then the second when it is not within 0.001 of 0
// (so the second wins when both are written); the reader gives both the value of "xx". "op" is
// read but never written.
//
// Threads: a value; the main thread changes it, the renderer reads it while it is held still.
#include <cstdint>

namespace XML3 {
class XMLElement;
}

struct ImageRegionOptions {
  struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
  };

  int32_t a = 0;
  bool ska = false;
  int32_t x = -2;
  int32_t y = -2;
  float op = 1.0f;
  Rect first;                            // "xx", "xy", "wi", "he"
  Rect second{0.0f, 0.0f, 1.0f, 1.0f};   // "xx", "yy", "ww", "hh"

  // Writes the attributes that differ from the defaults; true when it wrote any.
  bool SaveXml(XML3::XMLElement& element) const;
  // Reads every member; a missing or unparsable attribute gives its default.
  void LoadXml(XML3::XMLElement& element);
};
