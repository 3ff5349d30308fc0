#pragma once
// PLUGINENTRY: one hosted plug-in offered in the instrument, effect and routing menus of a scene;
// the scene holds its entries by value. This first form of the plug-in hosting library holds the
// record; scanning, loading and hosting come with the plug-in host.
//
// Threads: main (window) thread.
#include <cstdint>
#include <string>
#include <vector>

struct PLUGINENTRY {
  // The entry's name, then four more texts; the menus order entries by the first three.
  std::wstring name;
  std::wstring text2;
  std::wstring text3;
  std::wstring text4;
  std::wstring text5;
  std::vector<std::wstring> list;
  std::vector<std::wstring> strings;
  uint32_t flags = 0;
  uint64_t value = 0;
};
