#pragma once
// The ribbon markup's commands as menu items: the ribbon describes every command once, as a
// "Command" element with its "Name", numeric "Id" and "LabelTitle"; groups of the ribbon list their
// buttons as "Button" elements naming a command by "CommandName". A popup menu built from such a
// group offers the same commands with the same ids, so that choosing an item sends the command the
// button would send.
//
// Threads: FindRibbonCommand: any thread (reads the elements only). BuildRibbonButtonMenu: any
// thread; the menu belongs to the caller, who destroys it (DestroyMenu) unless a window takes it.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xml3/XML3.h"

// Looks `name` up among `commands` by their "Name" attribute. Found: `id` = the command's "Id"
// ("%i", 0 when unreadable), `label` = its "LabelTitle" (UTF-8 to UTF-16, empty when absent), true.
// Not found (or a null name): false, `id` and `label` unchanged.
bool FindRibbonCommand(const std::vector<std::shared_ptr<XML3::XMLElement>>& commands, const char* name,
                       int32_t& id, std::wstring& label);

// A new popup menu with one string item per "Button" child of `element` (with `deep`, per "Button"
// descendant, depth first, in document order): the id and label of the command its "CommandName"
// names (FindRibbonCommand). A button whose command is not among `commands` adds no item. Null
// when the menu cannot be made.
HMENU BuildRibbonButtonMenu(const std::vector<std::shared_ptr<XML3::XMLElement>>& commands,
                            XML3::XMLElement& element, bool deep);
