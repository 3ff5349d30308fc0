#pragma once
// Making plug-in instances from what a project document names, and the list of plug-ins that the
// program knows.
//
// Safety: a project document is untrusted input. A plug-in file path or class id named in a
// document is never loaded as such (no LoadLibrary, no CoCreateInstance on it): LoadVstPlugin makes
// an instance only of a plug-in that the known-plugin list holds, through the host factory
// registered with it. The list is filled by the plug-in scan; until that exists it starts empty,
// so every plug-in named in a document is refused.
//
// Threads: the known-plugin list may be changed and read from any thread (it has its own lock).
// LoadVstPlugin, SavePluginParameters, LoadPluginParameters and UpdateTrackLinksForPlugins run on
// the main (window) thread.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "xml3/XML3.h"

class W;
class VSTZ;
struct VV;

// One plug-in that the program has scanned and may load.
struct KnownPlugin {
  // The plug-in file as the scan found it; empty for a plug-in known by class id only.
  std::wstring path;
  // The class id of a plug-in known by id (a built-in plug-in); the zero GUID for a file plug-in.
  GUID classId{};
  // Makes a host object for the plug-in (path, class id, plug-in kind number); null on failure.
  std::function<std::shared_ptr<VSTZ>(const std::wstring&, const GUID&, int32_t)> createHost;
};

// Adds `plugin` to the known-plugin list (a later entry for the same plug-in is found after the
// earlier one, so the earlier one wins).
void RegisterKnownPlugin(KnownPlugin plugin);
// Empties the known-plugin list.
void ClearKnownPlugins();

// Makes a plug-in instance and appends it to app.vsts. `path` is the plug-in file, `state` the
// saved state chunk (may be empty), `guidText` the instance id in registry form (may be empty),
// `pluginClass` the plug-in kind number. The plug-in must be known: its path equals a known
// plug-in's path (letter case ignored), or the id names a known plug-in's class id; otherwise, or
// when the host object cannot be made, nothing is made and null is returned. A non-empty state is
// handed to the new host object (a refusal leaves the plug-in in its default state). The instance
// takes the id from `guidText` when it is not empty (a text that is not a GUID gives the zero
// GUID), the path and the kind number.
std::shared_ptr<VV> LoadVstPlugin(W& app, const std::wstring& path,
                                  const std::vector<uint8_t>& state, const std::string& guidText,
                                  int32_t pluginClass);

// The parameter form of an instance whose plug-in returns an empty state chunk: one "p" child per
// parameter of the host object (VSTPARAMETER form) appended to `element`. False, and nothing
// written, when the instance has no host object or the host lists no parameters.
bool SavePluginParameters(VV& instance, XML3::XMLElement& element);
// Sets every parameter that a child of `element` names (by its index) on the instance's host
// object. False when the instance has no host object.
bool LoadPluginParameters(VV& instance, XML3::XMLElement& element);

// Brings the routing links of the tracks that host a plug-in up to date with the instances. The
// link update belongs to the plug-in routing, which does not exist yet: with no live instance
// there is nothing to update (S_OK); with live instances the update is not done (E_NOTIMPL).
HRESULT UpdateTrackLinksForPlugins(W& app);
