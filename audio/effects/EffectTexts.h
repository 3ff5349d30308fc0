#pragma once
// EffectTexts: the names and identifiers of an effect. Every effect (EFFX) embeds one; the effect
// catalogue uses the same record as its entry. The catalogue gives the members their meaning
// (category and sub-group of the effect browser, the name shown, the plug-in vendor and its
// categories, the effect key that the factory understands, the keys of a combination, the
// command that the entry runs); the effect itself only constructs, copies and destroys them.
//
// A plain value: default-constructed empty, copied and assigned member by member.
//
// Threads: a value; any thread, no sharing.
#include <cstdint>
#include <string>
#include <vector>

struct EffectTexts {
  std::wstring category;
  std::wstring subgroup;
  std::wstring displayName;
  std::wstring vendor;
  std::wstring pluginCategories;
  std::string id;                     // effect key, UTF-8
  std::vector<std::string> comboIds;  // keys of the effects of a combination, UTF-8
  int32_t commandId = 0;
};
