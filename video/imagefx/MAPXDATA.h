#pragma once
// MAPXDATA: the map payload of a part. So far its length; the map, its rebuild and its parameter
// list come with the built-in image effects.
//
// Threads: made and changed on the user-interface thread; the part-length rules and the renderers
// read it while it is held still (no lock).
#include <cstdint>

class MAPXDATA {
 public:
  MAPXDATA();
  ~MAPXDATA();

  uint64_t length = 48000;  // samples
};
