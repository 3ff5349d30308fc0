#pragma once
// MINIMARKER: one mini-marker, a small mark that an editing owner keeps in a list of its own (the
// snapshot undo action keeps such a list whole). Its XML form is one "mm" element whose attributes
// are the members' names; `data` is run-time only and is not written.
//
// An owner hands its list to the snapshot action as a std::shared_ptr<std::vector<MINIMARKER>>;
// an owner held by a shared pointer makes one that shares the owner's life with the aliasing
// constructor: std::shared_ptr<std::vector<MINIMARKER>>(owner, &owner->miniMarkers).
//
// Threads: main (window) thread, like the owners' lists.
#include <windows.h>

#include <any>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "xml3/XML3.h"

struct MINIMARKER {
  int32_t kind = 0;
  uint8_t flag = 0;
  std::wstring text;
  uint64_t value1 = 0;
  uint64_t value2 = 0;
  std::pair<uint64_t, uint64_t> range{0, 0};
  GUID id{};
  std::any data;
};

// With `load` false, names `element` "mm" and writes `marker` into it; with `load` true reads the
// members from it (a missing attribute gives the member's default; `data` is left as it is).
void MiniMarkerXml(MINIMARKER& marker, XML3::XMLElement& element, bool load);
