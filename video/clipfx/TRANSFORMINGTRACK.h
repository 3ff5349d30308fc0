#pragma once
// TRANSFORMINGTRACK: the data of a transforming track (a track whose video layer is moved and
// reshaped over time), held in the track's type-erased TRACK::transformingTrack. The renderer
// that plays such a track is not built yet, so the record keeps the track's "transformingtrack"
// element as it was read and writes it back unchanged: nothing of it is lost across a save.
//
// Threads: main (window) thread.
#include <memory>

#include "xml3/XML3.h"

class TRACK;

struct TRANSFORMINGTRACK {
  // A deep copy of the element read, named "transformingtrack".
  XML3::XMLElement element{"transformingtrack"};

  // Writes the kept attributes, contents and children into `target` (the track writer's
  // "transformingtrack" child); the target's own name stays.
  void SaveXml(XML3::XMLElement& target) const;
};

// The transforming track's data of `track`, or null when it is not a transforming track.
std::shared_ptr<TRANSFORMINGTRACK> GetTransformingTrack(const TRACK& track);

// Reads `element` into a new TRANSFORMINGTRACK and stores it in `track`, replacing any earlier
// one.
void LoadTransformingTrack(TRACK& track, const XML3::XMLElement& element);
