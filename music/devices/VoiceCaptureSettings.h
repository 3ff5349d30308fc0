#pragma once
// VoiceCaptureSettings: a track's voice-capture settings (echo cancellation, automatic gain
// control, centre clipping, noise fill, noise suppression) and the processing object that applies
// them to the track's recorded signal. The track keeps the record in TRACK::vcdsp.
//
// XML form (the element given by the caller, a track's "vcdsp" child): the ints "aec", "acg",
// "cclp", "nfl" and "ns", each written only when not 0; each reads as 0 when missing or unreadable.
//
// The processing object is the system's echo-cancellation media object, which the capture engine
// makes; until that engine exists Setup records the sample rate and makes no object.
//
// Threads: main (window) thread.
#include <windows.h>

#include <cstdint>
#include <memory>

#include "xml3/XML3.h"

struct VoiceCaptureSettings {
  int32_t aec = 0;
  int32_t acg = 0;
  int32_t cclp = 0;
  int32_t nfl = 0;
  int32_t ns = 0;
  // The processing object, or empty when none was made.
  std::shared_ptr<void> processor;
  // The sample rate that the last Setup asked for; 0 before.
  uint32_t sampleRate = 0;

  // True when any setting is not 0.
  bool AnySet() const noexcept;
  // Writes the settings that are not 0 onto `element`.
  void SaveXml(XML3::XMLElement& element) const;
  // Reads all five settings (missing or unreadable: 0).
  void LoadXml(const XML3::XMLElement& element);
  // Creates or reconfigures the processing object for `rate` samples a second. The capture engine
  // that makes it does not exist yet: records the rate and returns E_NOTIMPL; E_INVALIDARG for a
  // rate of 0.
  HRESULT Setup(uint32_t rate) noexcept;
};
