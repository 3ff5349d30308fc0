#pragma once
// The program's one shared pseudo-random engine: a 32-bit Mersenne Twister seeded once, on first
// use, from the system's random device. List shuffles and the effects' demonstration settings draw
// from it, so that one seed governs a run.
//
// Header-only: the engine is a function-local static of an inline function, one object for the
// whole program.
//
// Threads: main (window) thread; the engine has no lock.
#include <random>

inline std::mt19937& SharedRandomEngine() {
  static std::mt19937 engine{std::random_device{}()};
  return engine;
}
