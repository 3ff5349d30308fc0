#pragma once
// VIDEOEFFECT: the base of every effect that processes pictures. It is an EFFX; the video members
// and the video operations (appended after the fifty of EFFX) come with the video effect
// subsystems. Copies are member-wise, as for EFFX.
//
// The class is defined in this header only, so that code which tells effect kinds apart may
// include it without linking this library.
//
// Threads: as EFFX.
#include "model/EFFX.h"

class VIDEOEFFECT : public EFFX {
 public:
  VIDEOEFFECT() = default;
  VIDEOEFFECT(const VIDEOEFFECT& other) = default;
  VIDEOEFFECT& operator=(const VIDEOEFFECT& other) = default;
  ~VIDEOEFFECT() override = default;
};
