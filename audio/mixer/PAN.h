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

#include <cstdint>
#include <memory>
#include <vector>

#include "xml3/XML3.h"

class AE;
class PAN;
class TRACK;

// POCB: a track's pan listener. The track's input and output panners hold it in their listener
// lists and call it whenever they announce new levels (PAN::NotifyLevels), so that whoever mixes
// the track can pick up the new placement. It names its project and track without owning them.
// Main thread.
class POCB {
 public:
  AE* project = nullptr;
  std::weak_ptr<TRACK> track;
  // How many announcements the listener has received.
  uint64_t announcements = 0;

  // Called by a panner of the track after it copied its levels.
  void LevelsChanged(const PAN& pan);
};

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
  // The source positions as last announced by NotifyLevels: the copy the mix reads. Run-time only.
  std::vector<D2D1_POINT_2F> levels;
  // Told on every NotifyLevels, in order. Run-time only; a listener is not owned exclusively.
  std::vector<std::shared_ptr<POCB>> panListeners;

  // True when the settings differ from those of a new panner (MakePan): the law differs from 2.0
  // by 0.001 or more, or the panner has any source or listener point. A panner for which this is
  // false need not be saved: reading nothing gives the same panner.
  bool IsChanged() const noexcept;
  // Appends `listener` (null is ignored).
  void AddListener(const std::shared_ptr<POCB>& listener);
  // Copies the source positions into `levels`, then calls every listener.
  void NotifyLevels();

  // Writes the settings into `element`: "law" replaces an attribute of that name, and the "pt" and
  // "l" children are appended (give an empty element).
  void SaveXml(XML3::XMLElement& element) const;
  // Reads the settings back: "law" when present and scannable (else 2.0), the point and listener
  // lists replaced by the element's "pt" and "l" children in order (a missing coordinate reads 0).
  // The rectangle is kept.
  void LoadXml(XML3::XMLElement& element);
};

// A new panner with the default settings (law 2.0, no points).
std::shared_ptr<PAN> MakePan();
