#pragma once
// HTMLDATA: the web-page payload of a part. So far its length; rendering and the parameter list come
// with the media subsystem.
//
// Threads: made and changed on the user-interface thread; the part-length rules and the renderers
// read it while it is held still (no lock).
#include <cstdint>

class HTMLDATA {
 public:
  HTMLDATA();
  ~HTMLDATA();

  uint64_t length = 48000;  // samples
};
