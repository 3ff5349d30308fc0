#pragma once
// HLSLVISUALIZATION: the shader music-visualisation payload of a part: HLSL source, its compiled
// shader object and the settings the visualiser draws with. Its length starts at 0 and takes the
// scene's sample rate (one second) the first time the part length is recomputed.
//
// Threads: made and changed on the user-interface thread; the part-length rules and the renderer
// read it while it is held still (no lock).
#include <cstdint>
#include <string>
#include <vector>

class HLSLVISUALIZATION {
 public:
  HLSLVISUALIZATION();
  virtual ~HLSLVISUALIZATION();

  // Takes a sample count (the scene rate) as the length when the length is still 0.
  virtual void SetLengthIfZero(uint64_t samples);

  std::wstring hlsl;          // shader source
  std::vector<uint8_t> cso;   // compiled shader object
  uint64_t s = 0;             // length in samples
  int32_t relax = 2048;
  int32_t ctex = 0;
};
