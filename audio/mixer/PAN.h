#pragma once
// PAN: the settings of one panner: a track's input or output panner (TRACK::inPan / outPan) and
// the channel-routing panner of the audio-device dialog. The panner places sound sources (one
// point per source channel) relative to listeners (one point per output channel) in a unit square
// (0..1 on both axes) and spreads each source over the listeners by the pan law.
//
// XML form (`SaveXml` / `LoadXml`, the panner's own element given by the caller): "law" (float),
// one "pt" child ("x", "y") per source point, one "l" child ("x", "y") per listener. The drawing
// rectangle is where the panner is shown at run time and is not saved.
//
// Threads: changed, saved and loaded on the main (window) thread; the audio engine reads `law`,
// `points` and `listeners` of the panners of the playing scene while they are held still.
#include <d2d1.h>

#include <vector>

#include "xml3/XML3.h"

class PAN {
 public:
  // The pan law exponent: 2.0 spreads with constant power.
  float law = 2.0f;
  // Source positions, one per source channel.
  std::vector<D2D1_POINT_2F> points;
  // Listener (output channel) positions.
  std::vector<D2D1_POINT_2F> listeners;
  // Where the panner is drawn; run-time only.
  D2D1_RECT_F rect{0, 0, 0, 0};

  // Writes the settings into `element`: "law" replaces an attribute of that name, and the "pt" and
  // "l" children are appended (give an empty element).
  void SaveXml(XML3::XMLElement& element) const;
  // Reads the settings back: "law" when present and scannable (else 2.0), the point and listener
  // lists replaced by the element's "pt" and "l" children in order (a missing coordinate reads 0).
  // The rectangle is kept.
  void LoadXml(XML3::XMLElement& element);
};
