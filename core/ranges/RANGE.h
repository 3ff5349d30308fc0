#pragma once
// Ranges: a start and a length, for sample positions on the timeline (SAMPLERANGE), byte spans of
// effect data (BYTERANGE) and parameter curves (TRANGE/TRANGE2, which the automation curve class
// exposes as CURVE::RANGE and CURVE::RANGE2).
//
// Ranges are plain values stored inside larger records and copied field by field. Their only
// behaviour is computing and setting the end. End and SetEnd are virtual (in that slot order) so
// that a record may refine them, but a range is never destroyed through a base pointer, hence no
// virtual destructor.
//
// Threads: values; any thread, no sharing.
#include <cstdint>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// A start and a length in the range's own type T. End = start + length; a length may be negative
// after SetEnd with an end below the start, and End then returns that end again.
template <typename T>
struct TRANGE {
  T start = 0;
  T length = 0;

  constexpr TRANGE() = default;
  constexpr TRANGE(T s, T l) : start(s), length(l) {}

  virtual T End() const { return start + length; }
  virtual void SetEnd(T end) { length = end - start; }
};

// Two ranges side by side (for example a time span and a value span of a curve segment).
template <typename T, typename U>
struct TRANGE2 {
  T start = 0;
  T length = 0;
  U start2 = 0;
  U length2 = 0;

  constexpr TRANGE2() = default;
  constexpr TRANGE2(T s, T l, U s2, U l2) : start(s), length(l), start2(s2), length2(l2) {}

  virtual T End() const { return start + length; }
  virtual U End2() const { return start2 + length2; }
  virtual void SetEnd(T end) { length = end - start; }
  virtual void SetEnd2(U end) { length2 = end - start2; }
};

// Signed 64-bit start and length. The unset value (all bits set, -1) as a length means "to the end
// of the source".
struct RANGE : TRANGE<int64_t> {
  using TRANGE<int64_t>::TRANGE;
};

// Start and length in samples at the scene's sample rate.
struct SAMPLERANGE : RANGE {
  using RANGE::RANGE;
};

// Start and length in bytes.
struct BYTERANGE : RANGE {
  using RANGE::RANGE;
};

#pragma GCC diagnostic pop
