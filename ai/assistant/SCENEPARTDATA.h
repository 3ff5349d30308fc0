#pragma once
// SCENEPARTDATA: the scene-part payload of a part: the part plays or shows another scene of the
// project. It holds the referred scene by shared pointer; the questions asked of the referred
// scene's parts (is it visual, audible, does it carry notes) belong to the project model, which
// walks that scene.
//
// Threads: made and changed on the user-interface thread; the part-length rules and the renderers
// read it while it is held still (no lock).
#include <cstdint>
#include <memory>

class AE;

class SCENEPARTDATA {
 public:
  SCENEPARTDATA();
  ~SCENEPARTDATA();

  std::shared_ptr<AE> scene;  // the referred scene; empty = none
  uint64_t length = 48000;  // samples
};
