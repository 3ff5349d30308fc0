#pragma once
// Curve parts: the part that carries an automation curve (a CURVEDATA in the slot of its one
// channel). The pitch-bend recording and the automation commands start from such a part and then
// give its curve targets, a value range and points.
//
// Threads: main thread (the part's length rules notify listeners).
#include <cstdint>
#include <memory>

class AE;
class PART;

// A new part on no track with one channel holding a new, empty CURVEDATA, placed at `position`
// (samples), its owner scene `project`, its length recomputed by the project's length rules (the
// minimum length of a curve part at the project's rate). `sampleRate` is the rate the caller works
// at; the length rules read the project's own. With no project the part is made with no length
// recomputed. Never null.
std::shared_ptr<PART> MakeCurvePart(const std::shared_ptr<AE>& project, uint32_t sampleRate, uint64_t position);
