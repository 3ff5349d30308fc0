#pragma once
// LINK: one routing link of a scene. It carries audio or MIDI from one end point to another; an end
// point is a port of a routing device (LINKDEVICE/LINKPORT: the audio device, a MIDI port, an aux
// bus, a streaming server, a hosted plug-in) or a track with a channel index.
//
// A scene keeps its links by value in one list behind a tlock2 (AE::links), so that the audio
// thread can read them on every buffer while the user-interface thread changes them: every change
// goes through AE::ModifyLinks, which applies the link order (SortLinks) afterwards while the scene
// has at least one aux bus. Without an aux bus the list keeps the order in which links were added.
//
// Link order: a bus-to-device link (from an aux bus device, kind 9, to the audio device, kind 1)
// comes after every other link; within the two groups there is no particular order (unstable sort).
//
// Ownership: a link shares the device, port and track records of its ends. The track pointer is a
// downward reference (scene -> links -> track); tracks never hold their scene strongly, so this
// makes no cycle.
//
// Threads: a LINK is a plain value; the list is guarded by the scene's tlock2. The free functions
// below work on a list the caller holds: under the exclusive lock (inside AE::ModifyLinks) for
// SortLinks, RemoveLinksOfTrack and PruneLinkList, under either lock for IsBusToDeviceLink.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "mixer/LINKDEVICE.h"

namespace XML3 {
class XMLElement;
}

class AE;
class TRACK;

// One end of a link: a device port or a track.
struct LINKENDPOINT {
  // The device of a device end point; saved as its GUID `dg`.
  std::shared_ptr<LINKDEVICE> device;
  // The port within the device; saved as its GUID `pg`.
  std::shared_ptr<LINKPORT> port;
  // The track of a track end point; saved as its GUID `t`.
  std::shared_ptr<TRACK> track;
  // Channel index.
  uint64_t ci = 0;
  // Pre- or post-fader choice.
  int32_t prepost = 0;

  // The end-point element (`from`, `to`): `dg` and `pg` (device and port GUIDs, braced upper-case
  // registry form) when set, `t` (the track's GUID) when set, then `ci` and `prepost`. Defined by
  // the project files library.
  void SaveXml(XML3::XMLElement& element) const;
  // Reads the element: the track whose GUID is `t` in `scene` (AE::FindTrack; empty when there is
  // none or `scene` is null), `ci`, `prepost`, then the device of `devices` whose GUID is `dg` and
  // within it the port whose GUID is `pg` (the last match wins when GUIDs repeat). A missing, null
  // or unmatched `dg` leaves device and port empty; an unmatched `pg` leaves the port empty.
  // Returns true.
  bool LoadXml(AE* scene, XML3::XMLElement& element,
               const std::vector<std::shared_ptr<LINKDEVICE>>& devices);
};

struct LINK {
  // Non-zero: the link is transient: left out when the scene is saved, and never pruned.
  uint8_t unsaved = 0;
  // Identity of the link (all zero in a default-constructed link; MakeLink gives a fresh one).
  GUID g{};
  LINKENDPOINT from;
  LINKENDPOINT to;
  // Level of the link; a value read from a file lies in (0.001, 9.9] (ClampLinkWet).
  float wet = 1.0f;
  // A second factor; a value read from a file lies in (0.001, 1] (ClampLinkMul).
  float mul = 1.0f;
  int32_t sml = 0;
  // Run-time state of the routing view that draws the link (not saved): its badge rectangle
  // (left, top, right, bottom) and its selected mark.
  float badge[4] = {};
  uint8_t selected = 0;

  // Applies ClampLinkWet and ClampLinkMul to this link's levels (the rule for links read from a
  // file).
  void ClampLevels() noexcept;

  // The link element (`l` under a scene's `links` and the project's link presets): `g`, `wet`,
  // children `from` and `to`, `mul` when it differs from 1.0 by 0.001 or more, `sml` when not 0.
  // Defined by the project files library; main thread.
  void SaveXml(XML3::XMLElement& element) const;
  // Reads into a link prepared by the caller (MakeLink): `g`, `from` and `to` (resolved against
  // the tracks of `scene` and against `devices`; a missing child reads as an empty one), `wet`,
  // `sml` and `mul`, then ClampLevels. `element` is not changed. Links are not pruned here: ends
  // that were not found stay empty until AE::PruneLinks removes the link.
  void LoadXml(AE* scene, XML3::XMLElement& element,
               const std::vector<std::shared_ptr<LINKDEVICE>>& devices);
};

// A new link: a fresh GUID (CoCreateGuid), wet 1.0, mul 1.0, sml 0, empty ends, cleared state.
// Any thread.
LINK MakeLink();

// The read rules of the two levels: a wet level outside (0.001, 9.9] and a mul factor outside
// (0.001, 1] become 1.0; NaN becomes 1.0. Any thread.
float ClampLinkWet(float wet) noexcept;
float ClampLinkMul(float mul) noexcept;

// True when `from` names an aux bus device (kind 9) and `to` the audio device (kind 1).
bool IsBusToDeviceLink(const LINK& link) noexcept;

// Puts the list in link order (unstable: the order within the two groups is unspecified).
void SortLinks(std::vector<LINK>& links);

// Removes every link that has `track` at either end; returns how many were removed. The order of
// the remaining links is kept. A null track removes nothing.
size_t RemoveLinksOfTrack(std::vector<LINK>& links, const TRACK* track);

// Removes every link whose track no longer exists or whose port no longer exists; returns how many
// were removed. A link end's track exists when it is in `tracks` (compared by address); its port
// exists when some port of some device in `devices` has the same GUID. An end without a track (or
// without a port) passes that test. The order of the remaining links is kept.
size_t PruneLinkList(std::vector<LINK>& links, const std::vector<const TRACK*>& tracks,
                     const std::vector<std::shared_ptr<LINKDEVICE>>& devices);
