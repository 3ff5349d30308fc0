#pragma once
// COMBODATA: the combo payload of a part: a part made of child parts shown together. It holds the
// children by shared pointer. Nothing stops a combo from holding its own part (directly or through
// further combos); the project model's walks through combos stop at a part they are already inside.
//
// Threads: made and changed on the user-interface thread; the part-length rules and the renderers
// read it while it is held still (no lock).
#include <cstdint>
#include <memory>
#include <vector>

class PART;

class COMBODATA {
 public:
  COMBODATA();
  ~COMBODATA();

  uint64_t length = 48000;  // samples
  std::vector<std::shared_ptr<PART>> parts;  // the child parts
};
