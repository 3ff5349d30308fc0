// The routing link element `l` and its end-point elements `from` and `to`.
//
// Design notes:
// - GUIDs are written in the braced upper-case registry form and read in either case
//   (GuidToXmlText / GuidFromXmlText).
// - The readers never change the element they read: a missing child is read as an empty element
//   of its own, so a damaged document is not patched behind the caller's back.
// - End points are resolved while reading (tracks of the scene by GUID, devices and ports of the
//   given list by GUID); what is not found stays empty and AE::PruneLinks removes the link later.
//   A missing or null `dg` resolves to nothing, so a device list entry that has no GUID of its own
//   cannot be picked up by a link that names no device.
// - A GUID attribute that does not scan reads as the null GUID, which names nothing: no track, no
//   device, no port.
// - A channel index above kMaxLinkChannelIndex is read as that limit, so that a damaged file
//   cannot make the engine size anything by it; the link then fails to match a channel and the
//   engine's range checks leave it silent.
#include <algorithm>
#include <cmath>

#include "ElementValues.h"
#include "model/AE.h"
#include "model/LINK.h"
#include "model/TRACK.h"

using namespace element_values;
using XML3::XMLElement;

namespace {

// The largest channel index a link end read from a file keeps (1024 channels).
constexpr uint64_t kMaxLinkChannelIndex = 1023;

}  // namespace

void LINKENDPOINT::SaveXml(XML3::XMLElement& element) const {
  if (device) WriteGuid(element, "dg", device->g);
  if (port) WriteGuid(element, "pg", port->g);
  if (track) WriteGuid(element, "t", track->g);
  WriteU64(element, "ci", ci);
  WriteInt(element, "prepost", prepost);
}

bool LINKENDPOINT::LoadXml(AE* scene, XML3::XMLElement& element,
                           const std::vector<std::shared_ptr<LINKDEVICE>>& devices) {
  track.reset();
  if (scene && Has(element, "t")) {
    const GUID t = ReadGuid(element, "t");
    if (!IsNullGuid(t)) track = scene->FindTrack(t);
  }
  ci = std::min(ReadU64(element, "ci", 0), kMaxLinkChannelIndex);
  prepost = ReadInt(element, "prepost", 0);

  device.reset();
  port.reset();
  const GUID dg = ReadGuid(element, "dg");
  const GUID pg = ReadGuid(element, "pg");
  if (IsNullGuid(dg)) return true;
  for (const auto& candidate : devices) {
    if (!candidate || !SameGuid(candidate->g, dg)) continue;
    device = candidate;
    port.reset();
    if (IsNullGuid(pg)) continue;
    for (const auto& candidatePort : candidate->ports) {
      if (candidatePort && SameGuid(candidatePort->g, pg)) port = candidatePort;
    }
  }
  return true;
}

void LINK::SaveXml(XML3::XMLElement& element) const {
  WriteGuid(element, "g", g);
  WriteFloat(element, "wet", wet);
  from.SaveXml(*element.FindElement("from", true));
  to.SaveXml(*element.FindElement("to", true));
  if (std::fabs(mul - 1.0f) >= 0.001f) WriteFloat(element, "mul", mul);
  if (sml != 0) WriteInt(element, "sml", sml);
}

void LINK::LoadXml(AE* scene, XML3::XMLElement& element,
                   const std::vector<std::shared_ptr<LINKDEVICE>>& devices) {
  if (Has(element, "g")) g = ReadGuid(element, "g");
  from.LoadXml(scene, *ChildOrEmpty(element, "from"), devices);
  to.LoadXml(scene, *ChildOrEmpty(element, "to"), devices);
  wet = ReadFloat(element, "wet", 1.0f);
  sml = ReadInt(element, "sml", 0);
  mul = ReadFloat(element, "mul", 1.0f);
  ClampLevels();
}
