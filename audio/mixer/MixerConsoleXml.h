#pragma once
// The elements of a scene's mixer consoles: one `m` per console under the scene's `mixers3`, each
// holding one `i` child per console item. The consoles build their strips from the scene's track
// list when they paint and keep no items of their own yet, so a console writes an empty `m` and
// the `i` children of a read console are not taken.
//
// Threads: main (window) thread, like the scene that holds the consoles.
#include <memory>
#include <vector>

#include "mixer/MIXER3.h"
#include "xml3/XML3.h"

// Fills `element` (the console's `m`) with one `i` per console item.
void MixerConsoleSaveXml(const MIXER3& console, XML3::XMLElement& element);
// Appends one new console per child of `element` (the scene's `mixers3`), whatever the child's
// name, then makes sure that the list holds at least one console. `element` is not changed.
void LoadMixerConsoles(std::vector<std::shared_ptr<MIXER3>>& consoles,
                       const XML3::XMLElement& element);
