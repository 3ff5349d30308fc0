#include "shaders/HLSLVISUALIZATION.h"

HLSLVISUALIZATION::HLSLVISUALIZATION() = default;
HLSLVISUALIZATION::~HLSLVISUALIZATION() = default;

void HLSLVISUALIZATION::SetLengthIfZero(uint64_t samples) {
  if (s == 0) s = samples;
}
