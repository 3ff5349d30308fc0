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
//
// The record is defined in this header alone (no virtual functions, nothing out of line): the
// project model holds, snapshots and saves buses without linking the engine, which sits above it.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include <objbase.h>

#include "text/GuidText.h"
#include "text/Utf8Text.h"
#include "xml3/XML3.h"

class AE;

class AUX {
 public:
  // A new GUID (CoCreateGuid), no name, two channels, level 1.0.
  AUX() { CoCreateGuid(&g); }

  // Writes the bus into `element` (its attributes replace the ones of the same names).
  void SaveXml(XML3::XMLElement& element) const {
    element.FindVariable("g", true)->SetValueString(GuidToXmlText(g));
    element.FindVariable("n", true)->SetValueString(Utf8FromWide(name));
    element.FindVariable("ch", true)->SetValueUInt(channels);
    element.FindVariable("v", true)->SetValueFloat(volume);
  }
  // Reads the bus from `element`. An attribute that is missing or does not scan leaves its member
  // unchanged, except that a channel count below 1 is refused. `scene` is the scene that holds the
  // bus (may be null); nothing of it is read yet.
  void LoadXml(AE* scene, XML3::XMLElement& element) {
    (void)scene;
    // Text that is not a GUID leaves the bus's own.
    if (const auto v = element.GetVariable("g")) {
      const GUID parsed = GuidFromXmlText(v->GetValue());
      if (!IsEqualGUID(parsed, GUID{})) g = parsed;
    }
    if (const auto v = element.GetVariable("n")) name = WideFromUtf8(v->GetValue());
    if (const auto v = element.GetVariable("ch")) {
      const int32_t count = v->GetValueInt(0);
      if (count >= 1) channels = static_cast<uint32_t>(count);
    }
    if (const auto v = element.GetVariable("v")) volume = v->GetValueFloat(volume);
  }

  GUID g{};
  std::wstring name;
  // Number of audio channels of the bus; at least 1.
  uint32_t channels = 2;
  // Linear level of the bus's output.
  float volume = 1.0f;
};

// make_shared of a new bus. Main thread.
inline std::shared_ptr<AUX> MakeAux() { return std::make_shared<AUX>(); }
