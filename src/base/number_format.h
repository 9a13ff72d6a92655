#pragma once

#include <string>

namespace base {

// Shortest plain decimal form that reads back as the same double: 12.3, 10.5, 375555000,
// 0.0001 (never an exponent); -0 is written 0. Non-finite values give an empty text.
std::string formatNumber(double value);

// Fixed number of decimals, rounded half to even on the decimal value as written in its
// shortest form: 2.345 -> 2.34, 2.355 -> 2.36, 0.125 -> 0.12. -0.00 is written 0.00.
std::string formatFixed(double value, int decimals);

// value / 10^powerOfTen with a fixed number of decimals, rounded half to even on the exact
// decimal value of the double (every digit of its binary value, the point moved by powerOfTen;
// neither its shortest form nor a rounded quotient): (257550000, 8, 3) -> 2.576 (a tie, to
// even), (2.675, 0, 2) -> 2.67 (the double lies below 2.675). -0.0 is written 0.0.
std::string formatScaledFixed(double value, int powerOfTen, int decimals);

}  // namespace base
