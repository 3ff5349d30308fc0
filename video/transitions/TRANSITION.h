#pragma once
// TRANSITION: the base of every effect that leads from one part into the next (or, inside a part,
// into and out of it), rendered with a progress value from 0 to 1 over its length. It is an EFFX;
// the transition operations (appended after the fifty of EFFX) come with the transition kinds.
// TRS_FADE is the plain fade transition; IsFadeTransition tells it apart.
//
// The length is what the project model reads: a transition at the end of a part's effect chain
// makes the following part start earlier by half of it (PART::GetTransitionHalfLength), unless it
// is a plain fade.
//
// The classes are defined in this header only, so that the project model, which must recognise
// transitions in effect chains, may include it and use dynamic_cast without linking this library.
//
// Copies are member-wise, as for EFFX; Clone keeps the kind.
//
// Threads: as EFFX (main thread for construction, copies and member changes).
#include <cstdint>
#include <memory>

#include "model/EFFX.h"

class TRANSITION : public EFFX {
 public:
  TRANSITION() = default;
  TRANSITION(const TRANSITION& other) = default;
  TRANSITION& operator=(const TRANSITION& other) = default;
  ~TRANSITION() override = default;

  std::shared_ptr<EFFX> Clone() const override { return std::make_shared<TRANSITION>(*this); }

  // Length of the transition in samples at the scene's sample rate.
  uint64_t length = 0;
};

// The plain fade between two parts: the following part does not move under it.
class TRS_FADE : public TRANSITION {
 public:
  TRS_FADE() = default;
  TRS_FADE(const TRS_FADE& other) = default;
  TRS_FADE& operator=(const TRS_FADE& other) = default;
  ~TRS_FADE() override = default;

  std::shared_ptr<EFFX> Clone() const override { return std::make_shared<TRS_FADE>(*this); }
};

// True when `effect` holds a plain fade transition (TRS_FADE or a kind derived from it); false for
// an empty pointer and every other effect.
inline bool IsFadeTransition(const std::shared_ptr<EFFX>& effect) {
  return dynamic_cast<const TRS_FADE*>(effect.get()) != nullptr;
}
