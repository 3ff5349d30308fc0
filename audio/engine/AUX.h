#pragma once
// AUX: one aux bus of a scene. The scene (AE) holds its aux buses as a list of shared pointers;
// the application object turns each bus into a routing device of kind 9 ("AUX %zu") whose GUID is
// the bus's `g`, with one input and one output port per channel, so that routing links find the bus
// again by that GUID. The bus's saved form is the element that the snapshot undo of the bus's state
// exchanges and the project file keeps.
//
// XML form (attributes of the element the caller gives): "g" (GUID, registry form, always first),
// "n" (name, UTF-8), "ch" (channel count), "v" (level, float).
//
// Threads: made, changed, saved and loaded on the main (window) thread; the audio engine reads
// `channels` and `volume` of the buses of the playing scene while the scene is held still.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "xml3/XML3.h"

class AE;

class AUX {
 public:
  // A new GUID (CoCreateGuid), no name, two channels, level 1.0.
  AUX();

  // Writes the bus into `element` (its attributes replace the ones of the same names).
  void SaveXml(XML3::XMLElement& element) const;
  // Reads the bus from `element`. An attribute that is missing or does not scan leaves its member
  // unchanged, except that a channel count below 1 is refused. `scene` is the scene that holds the
  // bus (may be null); nothing of it is read yet.
  void LoadXml(AE* scene, XML3::XMLElement& element);

  GUID g{};
  std::wstring name;
  // Number of audio channels of the bus; at least 1.
  uint32_t channels = 2;
  // Linear level of the bus's output.
  float volume = 1.0f;
};

// make_shared of a new bus. Main thread.
std::shared_ptr<AUX> MakeAux();
