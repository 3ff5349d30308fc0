#pragma once
// HANDWRITINGDATA: the synthesised-handwriting payload of a part. So far its length; the text, style
// and stroke settings and the synthesis come with the AI module framework.
//
// Threads: made and changed on the user-interface thread; the part-length rules and the renderers
// read it while it is held still (no lock).
#include <cstdint>

class HANDWRITINGDATA {
 public:
  HANDWRITINGDATA();
  ~HANDWRITINGDATA();

  uint64_t length = 48000;  // samples
};
