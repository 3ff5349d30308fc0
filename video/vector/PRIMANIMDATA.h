#pragma once
// PRIMANIMDATA: the primitive (vector) animation payload of a part. So far its length; the shapes,
// drawing and parameter list come with the vector animation subsystem.
//
// Threads: made and changed on the user-interface thread; the part-length rules and the renderers
// read it while it is held still (no lock).
#include <cstdint>

class PRIMANIMDATA {
 public:
  PRIMANIMDATA();
  ~PRIMANIMDATA();

  uint64_t length = 48000;  // samples
};
