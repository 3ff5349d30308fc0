#pragma once
// DbToGain: a level in dB as a linear gain factor, 10^(dB / 20). Shared by the mixer, the audio
// engine, the effects and the timeline (header-only: every library that links the project model
// reaches this folder's include root). Computed in double and returned as float, so that 0 dB is
// exactly 1. Any thread; no state.
#include <cmath>

inline float DbToGain(float db) noexcept { return static_cast<float>(std::pow(10.0, static_cast<double>(db) / 20.0)); }
