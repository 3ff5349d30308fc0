#pragma once
// Exact 64-bit fractions for musical time (tempo, bar positions).
//
// A reduced fraction has a positive denominator and no common factor; zero is 0/1. A denominator of
// 0 is left as it is by Reduce (callers never make one). Products wrap on 64-bit overflow; musical
// time stays far below that.
//
// Threads: values; any thread, no sharing.
#include <cstdint>

struct FRACTION {
  int64_t numerator = 0;
  int64_t denominator = 1;

  // Reduces in place and returns *this.
  FRACTION& Reduce();

  // Brings a and b to one denominator: nothing changes when they already share one; otherwise both
  // are reduced and cross-multiplied, the new denominator being the plain product of the two
  // reduced denominators (not their least common multiple): 1/2, 1/4 -> 4/8, 2/8.
  static void MakeCommonDenominator(FRACTION& a, FRACTION& b);

  friend bool operator==(const FRACTION&, const FRACTION&) = default;
};
