#pragma once
// LOTTIEDATA: the Lottie animation payload of a part. So far its length; playback and the parameter
// list come with the media subsystem.
//
// Threads: made and changed on the user-interface thread; the part-length rules and the renderers
// read it while it is held still (no lock).
#include <cstdint>

class LOTTIEDATA {
 public:
  LOTTIEDATA();
  ~LOTTIEDATA();

  uint64_t length = 48000;  // samples
};
