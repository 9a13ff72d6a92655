#include "base/decimal_quotient.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace base {
namespace {

// Every quotient the quote loader takes this way, against the division.
TEST(FusedQuotient, IsTheDivisionForEveryNumberInItsRange) {
  double powerOfTen = 1;
  for (std::size_t k = 0; k <= kFusedQuotientDecimals; ++k) {
    const double reciprocal = 1.0 / powerOfTen;
    const auto greatest = kFusedQuotientGreatest * static_cast<std::uint64_t>(powerOfTen);
    std::uint64_t differing = 0;
    std::uint64_t first = 0;
    for (std::uint64_t n = 0; n <= greatest; ++n) {
      const auto value = static_cast<double>(n);
      if (std::bit_cast<std::uint64_t>(fusedQuotient(value, powerOfTen, reciprocal)) !=
          std::bit_cast<std::uint64_t>(value / powerOfTen)) {
        if (differing++ == 0) first = n;
      }
    }
    EXPECT_EQ(differing, 0u) << "10^" << k << ", first at " << first;
    powerOfTen *= 10;
  }
}

// The rounding the remainder mends: the plain product is off for some of them.
TEST(FusedQuotient, MendsTheProductWhereItIsOff) {
  const double reciprocal = 1.0 / 100;
  std::uint64_t productOff = 0;
  for (std::uint64_t n = 0; n <= 3'000'000; ++n) {
    const auto value = static_cast<double>(n);
    if (value * reciprocal != value / 100) ++productOff;
  }
  EXPECT_GT(productOff, 0u);
}

}  // namespace
}  // namespace base
