#pragma once
// PLOTDATA: the plot (function graph) payload of a part. So far its length `sz`; the plot settings,
// its brushes and its parameters come with the 3D subsystem.
//
// Threads: made and changed on the user-interface thread; the part-length rules and the renderers
// read it while it is held still (no lock).
#include <cstdint>

class PLOTDATA {
 public:
  PLOTDATA();
  ~PLOTDATA();

  uint64_t sz = 48000;  // length in samples (saved as "sz")
};
