#pragma once
// MODPLAYERDATA: the tracker-module (MOD player) payload of a part. So far the length and the
// four-channel flag that the project model reads; the player itself comes with the instruments
// subsystem.
//
// Threads: user-interface thread; read by the part-length rules and the engine while held still.
#include <cstdint>

class MODPLAYERDATA {
 public:
  MODPLAYERDATA();
  ~MODPLAYERDATA();

  uint64_t length = 48000;  // samples
  bool fourChannels = false;  // the module plays as four output channels
};
