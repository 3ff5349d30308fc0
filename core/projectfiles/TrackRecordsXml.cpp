// Writers and readers of the track records (see TrackRecords.h for the element forms).
//
// Design: every reader starts from the documented reader defaults, not from the object's current
// values, so reading an element into a used record gives the same result as into a fresh one
// (except SPEEDTRACKINFO, which appends by contract). Floats that read as NaN or infinity are taken
// as missing: the compositor divides and rotates by these values.
#include "TrackRecords.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "ElementValues.h"
#include "model/AE.h"
#include "model/TRACK.h"

namespace {

using namespace element_values;

float ReadFiniteFloat(const XML3::XMLElement& element, const char* name, float def) {
  const float value = ReadFloat(element, name, def);
  return std::isfinite(value) ? value : def;
}

bool NearlyZero(float value) { return value >= -0.001f && value <= 0.001f; }
bool NearlyOne(float value) { return NearlyZero(value - 1.0f); }

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t i = 0;
  for (; prefix[i] != '\0'; ++i) {
    if (i >= text.size()) return false;
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// ---- LayerBlend ---------------------------------------------------------------------------------

void LayerBlend::SaveXml(XML3::XMLElement& element) const {
  if (backgroundOption != 0) WriteInt(element, "lyopt", backgroundOption);
  if (blendMode >= 0) WriteInt(element, "b", blendMode);
  if (!NearlyZero(x)) WriteFloat(element, "x", x);
  if (!NearlyZero(y)) WriteFloat(element, "y", y);
  if (w != 1.0f) WriteFloat(element, "w", w);
  if (h != 1.0f) WriteFloat(element, "h", h);
  if (opacity != 1.0f) WriteFloat(element, "o", opacity);
  if (!IsNullGuid(track)) WriteGuid(element, "trk", track);
  if (nextLayerMask > 0) WriteInt(element, "nlbb", nextLayerMask);
  WriteFloat(element, "scx", scx);
  WriteFloat(element, "scy", scy);
  WriteFloat(element, "r", rotation);
  WriteFloat(element, "rx", rotationX);
  WriteFloat(element, "ry", rotationY);
}

void LayerBlend::LoadXml(XML3::XMLElement& element) {
  blendMode = ReadInt(element, "b", -1);
  backgroundOption = ReadInt(element, "lyopt", 0);
  x = ReadFiniteFloat(element, "x", 0.0f);
  y = ReadFiniteFloat(element, "y", 0.0f);
  w = ReadFiniteFloat(element, "w", 1.0f);
  h = ReadFiniteFloat(element, "h", 1.0f);
  opacity = ReadFiniteFloat(element, "o", 1.0f);
  // The reference point's default depends on the rectangle just read.
  const bool wholeFrame = NearlyZero(x) && NearlyZero(y) && NearlyOne(w) && NearlyOne(h);
  const float reference = wholeFrame ? 0.5f : -1.0f;
  scx = ReadFiniteFloat(element, "scx", reference);
  scy = ReadFiniteFloat(element, "scy", reference);
  rotation = ReadFiniteFloat(element, "r", 0.0f);
  rotationX = ReadFiniteFloat(element, "rx", 0.5f);
  rotationY = ReadFiniteFloat(element, "ry", 0.5f);
  track = ReadGuid(element, "trk");
  nextLayerMask = ReadInt(element, "nlbb", 0);
  ReleaseCache();
}

void LayerBlend::SetBlend(int32_t mode, float newOpacity) {
  blendMode = mode;
  if (newOpacity >= 0.0f) opacity = newOpacity;
  ReleaseCache();
}

void LayerBlend::ReleaseCache() {
  cache.reset();
  cacheList.clear();
}

// ---- TRACK_DMX_PARAMS ---------------------------------------------------------------------------

void TRACK_DMX_PARAMS::SaveXml(XML3::XMLElement& trackElement) const {
  if (universe != 0) WriteInt(trackElement, "dmxu", universe);
  XML3::XMLElement* list = nullptr;
  for (const int32_t channel : channels) {
    if (!list) list = trackElement.FindElement("dmxrec_channels", true).get();
    char name[32];
    std::snprintf(name, sizeof(name), "dmxchannel_%i", static_cast<int>(channel));
    WriteInt(*list, name, channel);
  }
}

void TRACK_DMX_PARAMS::LoadXml(XML3::XMLElement& trackElement) {
  channels.clear();
  universe = ReadInt(trackElement, "dmxu", 0);
  const auto list = trackElement.FindElement("dmxrec_channels");
  if (!list) return;
  for (const auto& variable : list->GetVariables()) {
    if (!variable || !StartsWithNoCase(variable->GetName(), "dmxchannel_")) continue;
    channels.push_back(variable->GetValueInt(0));
  }
}

// ---- SPEEDTRACKINFO -----------------------------------------------------------------------------

void SPEEDTRACKINFO::SaveXml(XML3::XMLElement& trackElement) const {
  XML3::XMLElement* list = nullptr;
  for (const auto& entry : tracks) {
    if (!entry) continue;
    if (!list) list = trackElement.FindElement("speedtracks", true).get();
    WriteGuid(*list->AddElement("st"), "g", entry->g);
  }
}

void SPEEDTRACKINFO::LoadXml(AE* scene, XML3::XMLElement& trackElement) {
  if (!scene) return;
  const auto list = trackElement.FindElement("speedtracks");
  if (!list) return;
  for (const auto& child : list->GetChildren()) {
    if (!child) continue;
    const GUID wanted = ReadGuid(*child, "g");
    // A missing or unreadable g must not pick up tracks that have no identity yet.
    if (IsNullGuid(wanted)) continue;
    for (const auto& candidate : scene->tracks) {
      if (candidate && SameGuid(candidate->g, wanted)) tracks.push_back(candidate);
    }
  }
}
