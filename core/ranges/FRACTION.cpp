#include "ranges/FRACTION.h"

namespace {

// Unsigned arithmetic so that overflow wraps instead of being undefined.
int64_t Mul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// x % y, truncating; y = -1 gives 0 (INT64_MIN % -1 traps on x86).
int64_t Mod(int64_t x, int64_t y) { return y == -1 ? 0 : x % y; }

// Euclid on (a, b): the last non-zero divisor; its sign follows the operands (truncating %).
int64_t Euclid(int64_t a, int64_t b) {
  while (a != 0) {
    const int64_t r = Mod(b, a);
    b = a;
    a = r;
  }
  return b;
}

}  // namespace

FRACTION& FRACTION::Reduce() {
  if (numerator == 0) {
    denominator = 1;
    return *this;
  }
  if (denominator == 0) return *this;
  const int64_t r = Mod(denominator, numerator);
  const int64_t g = r == 0 ? numerator : Euclid(r, numerator);
  if (g == -1) {
    numerator = static_cast<int64_t>(0 - static_cast<uint64_t>(numerator));
    denominator = static_cast<int64_t>(0 - static_cast<uint64_t>(denominator));
  } else {
    numerator /= g;
    denominator /= g;
  }
  if (denominator < 0) {
    numerator = static_cast<int64_t>(0 - static_cast<uint64_t>(numerator));
    denominator = static_cast<int64_t>(0 - static_cast<uint64_t>(denominator));
  }
  return *this;
}

void FRACTION::MakeCommonDenominator(FRACTION& a, FRACTION& b) {
  if (a.denominator == b.denominator) return;
  a.Reduce();
  b.Reduce();
  const int64_t da = a.denominator;
  const int64_t db = b.denominator;
  a.numerator = Mul(a.numerator, db);
  b.numerator = Mul(b.numerator, da);
  a.denominator = b.denominator = Mul(da, db);
}
