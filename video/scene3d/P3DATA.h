#pragma once
// P3DATA: the 3D-scene payload of a part. So far its length; the scene, rendering and parameter list
// come with the 3D subsystem.
//
// Threads: made and changed on the user-interface thread; the part-length rules and the renderers
// read it while it is held still (no lock).
#include <cstdint>

class P3DATA {
 public:
  P3DATA();
  ~P3DATA();

  uint64_t length = 48000;  // samples
};
