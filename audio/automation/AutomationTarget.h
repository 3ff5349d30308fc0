#pragma once
// AutomationTarget: one thing that an automation curve or a controller or keyboard mapping drives:
// a device port, a track's volume, a parameter of an effect or of a hosted plug-in, a master strip,
// a transport switch and the other kinds of the automation target tree. The target names its object
// by GUID and its parameter by index, GUID, number and name; the resolved object is cached at run
// time and never stored.
//
// XML form of one target (the list's writer names the element "a"; readers accept any name):
// attributes t, i, gi, c, c2, vp, vu, pr always, in this order, then rev only when not 0. Integers
// "%i", GUIDs in registry form, pr UTF-8. A missing or unreadable value reads as the member's
// default below (gi: -1).
//
// Threads: records are made, saved, loaded and resolved on the main (window) thread; the engine
// reads them while they are held still.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xml3/XML3.h"

class AE;

struct AutomationTarget {
  // Kind in the automation target tree: 1 device port, 2 track or layer volume, 3 hosted plug-in
  // parameter, 6 master strip, 7 transport switch, 8 link preset, 9 aux bus, 14/15/17 named effect
  // parameter, 18 object width or height, 19 part transform value.
  int32_t kind = 0;
  // The object whose parameter is driven (device, track, effect, part).
  GUID target{};
  // The resolved object; a run-time cache, empty until resolved.
  std::shared_ptr<void> resolved;
  // Which parameter or port of the object.
  int32_t index = 0;
  // A second index; -1 = none.
  int32_t secondIndex = -1;
  // Identity, number and name (compared without regard to case) of the driven parameter.
  GUID parameter{};
  int32_t parameterNumber = 0;
  // Unit code of the value.
  int32_t unit = 0;
  std::wstring parameterName;
  // Not 0: a value v (0 to 1) is applied as 1 - v.
  int32_t invert = 0;

  void SaveXml(XML3::XMLElement& element) const;
  void LoadXml(XML3::XMLElement& element);
};

// Appends one "a" child per target to `element`; true when it wrote at least one.
bool SaveAutomationTargets(const std::vector<AutomationTarget>& targets, XML3::XMLElement& element);
// Appends one target per child of `element`, whatever its name; the list is not emptied first.
void LoadAutomationTargets(std::vector<AutomationTarget>& targets, XML3::XMLElement& element);

// Resolves the targets of a controller mapping against the automation targets of `project`
// (setting each target's cached object). The automation target tree that resolution walks does not
// exist yet: a mapping without targets needs nothing (S_OK); one with targets is left unresolved
// (E_NOTIMPL). The targets themselves are kept either way. Main thread.
HRESULT ResolveControllerMapping(std::vector<AutomationTarget>& targets, AE* project);
