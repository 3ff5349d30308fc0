#pragma once
// SWFDATA: the Flash movie payload of a part. So far its length; playback and the parameter list
// come with the add-on modules.
//
// Threads: made and changed on the user-interface thread; the part-length rules and the renderers
// read it while it is held still (no lock).
#include <cstdint>

class SWFDATA {
 public:
  SWFDATA();
  ~SWFDATA();

  uint64_t length = 48000;  // samples
};
