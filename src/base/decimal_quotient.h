#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace base {

// n / 10^k correctly rounded without a division, for the digits of a decimal number: with
// y = 1 / 10^k rounded, q = n * y is within an ulp of the quotient, the remainder n - q * 10^k
// is exact as one fused multiply-add, and q + remainder * y rounds to the quotient. Checked
// against the division for every whole n from 0 to kFusedQuotientGreatest * 10^k and every
// k up to kFusedQuotientDecimals (tests/base/decimal_quotient_test.cpp): use it only there.
// The vector form (four lanes of the same steps) is the same arithmetic lane by lane.
constexpr std::size_t kFusedQuotientDecimals = 4;
constexpr std::uint64_t kFusedQuotientGreatest = 30000;

inline double fusedQuotient(double n, double powerOfTen, double reciprocal) {
  const double q = n * reciprocal;
  const double remainder = std::fma(-q, powerOfTen, n);
  return std::fma(remainder, reciprocal, q);
}

}  // namespace base
