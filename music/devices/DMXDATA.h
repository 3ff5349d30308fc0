#pragma once
// DMXDATA: the DMX light-control payload of a part, a curve of DMX points. So far the point list
// that the part-length rules read (through CURVE::CURVE::GetEndTime); output and editing come with
// the devices subsystem.
//
// Threads: made and changed on the user-interface thread; the part-length rules and the engine read
// it while it is held still (no lock).
#include "automation/CURVE.h"

class DMXDATA : public CURVE::CURVE {
 public:
  DMXDATA();
  ~DMXDATA() override;
};
