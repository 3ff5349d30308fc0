#pragma once
// Small records that a track keeps and stores inside its element: the video layer's blend and
// placement (LayerBlend, also listed by blend markers), the DMX universe and recorded channels
// (TRACK_DMX_PARAMS) and the speed tracks attached to a track (SPEEDTRACKINFO). The automation
// targets of a track are the automation subsystem's AutomationTarget (automation/AutomationTarget.h).
//
// XML forms (values "%i" / "%f", GUIDs braced upper-case registry form):
// - LayerBlend, on the element it is given (a track's "bld" child, one child per marker entry):
//   lyopt (not 0), b (0 or more), x, y (outside -0.001..0.001), w, h (not exactly 1), o (not
//   exactly 1), trk (not all-zero), nlbb (above 0), then scx, scy, r, rx, ry always.
// - TRACK_DMX_PARAMS, directly on the track element: "dmxu" (not 0) and a child "dmxrec_channels"
//   with one attribute "dmxchannel_<n>" = n per recorded channel (absent when there are none).
// - SPEEDTRACKINFO, directly on the track element: a child "speedtracks" with one "st" child per
//   entry carrying g = the listed track's GUID (absent when the list is empty).
// Readers never fail and never change the element they read: a missing or unreadable value gives
// the default documented on each reader.
//
// Threads: main (window) thread. LayerBlend::ReleaseCache may also be called by the video thread
// while the main thread does not touch the same record.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "xml3/XML3.h"

class AE;
class TRACK;

// How a track's video layer is blended and where it is placed. Rectangle values are fractions of
// the frame (0, 0, 1, 1 = the whole frame); angles in the compositor's unit.
struct LayerBlend {
  // -1 = plain drawing; otherwise the compositor's blend mode number.
  int32_t blendMode = -1;
  // What the layer leaves behind it: 0 "Clear", 1 "Background", 2 "Alpha off".
  int32_t backgroundOption = 0;
  float x = 0.0f;
  float y = 0.0f;
  float w = 1.0f;
  float h = 1.0f;
  // Reference point of the layer; -1 = none.
  float scx = 0.5f;
  float scy = 0.5f;
  float rotation = 0.0f;
  // Centre of rotation; 0.5, 0.5 is the middle.
  float rotationX = 0.5f;
  float rotationY = 0.5f;
  float opacity = 1.0f;
  // The track this record applies to (blend markers' lists); all-zero for a track's own record.
  GUID track{};
  // Above 0: the layer is the bitmap mask of the next layer.
  int32_t nextLayerMask = 0;
  // The compositor's cached rendering objects for this record; never stored.
  std::shared_ptr<void> cache;
  std::vector<std::shared_ptr<void>> cacheList;

  // Writes the record's attributes onto `element`, leaving out defaults as described above.
  void SaveXml(XML3::XMLElement& element) const;
  // Reads the record from `element` (b -1, lyopt 0, x y 0, w h 1, o 1, r 0, rx ry 0.5, trk
  // all-zero, nlbb 0; scx and scy 0.5 when the rectangle is within 0.001 of the whole frame, else
  // -1). A value that is missing, unreadable or not finite reads as its default. Drops the cache.
  void LoadXml(XML3::XMLElement& element);
  // Sets the blend mode, and the opacity when `opacity` is not negative; then ReleaseCache.
  void SetBlend(int32_t mode, float opacity);
  // Drops the cached rendering objects so that the compositor builds them again.
  void ReleaseCache();
};

// The DMX universe of a track and the DMX channels it records, in order.
struct TRACK_DMX_PARAMS {
  int32_t universe = 0;
  std::vector<int32_t> channels;

  // Writes "dmxu" and "dmxrec_channels" onto the track element. A channel listed twice is written
  // once (an element cannot carry one attribute name twice).
  void SaveXml(XML3::XMLElement& trackElement) const;
  // Empties the channel list, reads "dmxu" (default 0), then every attribute of "dmxrec_channels"
  // whose name starts with "dmxchannel_" (any case), in attribute order, as a channel number
  // (default 0). The number inside the attribute name is not used.
  void LoadXml(XML3::XMLElement& trackElement);
};

// The speed tracks attached to a track, in order.
struct SPEEDTRACKINFO {
  std::vector<std::shared_ptr<TRACK>> tracks;

  // Writes "speedtracks" onto the track element; null entries are skipped.
  void SaveXml(XML3::XMLElement& trackElement) const;
  // Appends, for each child of "speedtracks" (any name), every track of `scene`'s track list whose
  // GUID equals the child's g; a GUID that matches nothing adds nothing. A null scene reads
  // nothing. The list is not emptied first.
  void LoadXml(AE* scene, XML3::XMLElement& trackElement);
};
