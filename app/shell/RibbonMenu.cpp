// Ribbon commands as menu items (see RibbonMenu.h). Labels come from the markup as UTF-8.
#include "shell/RibbonMenu.h"

namespace {

std::wstring Utf16(const std::string& text) {
  if (text.empty()) {
    return {};
  }
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

}  // namespace

bool FindRibbonCommand(const std::vector<std::shared_ptr<XML3::XMLElement>>& commands, const char* name,
                       int32_t& id, std::wstring& label) {
  if (!name) {
    return false;
  }
  for (const auto& command : commands) {
    if (!command) {
      continue;
    }
    const auto commandName = command->GetVariable("Name");
    if (!commandName || commandName->GetValue() != name) {
      continue;
    }
    const auto idValue = command->GetVariable("Id");
    id = idValue ? idValue->GetValueInt(0) : 0;
    const auto title = command->GetVariable("LabelTitle");
    label = title ? Utf16(title->GetValue()) : std::wstring();
    return true;
  }
  return false;
}

HMENU BuildRibbonButtonMenu(const std::vector<std::shared_ptr<XML3::XMLElement>>& commands,
                            XML3::XMLElement& element, bool deep) {
  HMENU menu = CreatePopupMenu();
  if (!menu) {
    return nullptr;
  }
  std::vector<std::shared_ptr<XML3::XMLElement>> candidates;
  if (deep) {
    element.CollectDescendants(candidates);
  } else {
    candidates = element.GetChildren();
  }
  for (const auto& candidate : candidates) {
    if (!candidate || candidate->GetElementName() != "Button") {
      continue;
    }
    const auto commandName = candidate->GetVariable("CommandName");
    int32_t id = 0;
    std::wstring label;
    if (commandName && FindRibbonCommand(commands, commandName->GetValue().c_str(), id, label)) {
      AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(static_cast<uint32_t>(id)), label.c_str());
    }
  }
  return menu;
}
