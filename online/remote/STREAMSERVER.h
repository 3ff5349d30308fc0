#pragma once
// STREAMSERVER: the state of one live-stream server of a scene, held by value in the scene's list
// of streaming servers. The server is a routing device (kind 10, "STREAM %zu") that links find by
// the GUID `g`. This first form of the remote-control and streaming library holds the record's
// identity and saved values; the server itself comes with the streaming code.
//
// Threads: main (window) thread.
#include <windows.h>

#include <cstdint>

struct STREAMSERVER {
  // Identifies the server's routing device.
  GUID g{};
  int32_t p = 0;
  int32_t tls = 0;
};
