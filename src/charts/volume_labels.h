#pragma once

#include <string>
#include <vector>

namespace charts {

// The texts of the volume panel's grid labels from the values of their levels, bottom first; the
// last, the top label's, is the largest. Each label stands in the 800 units between a side of
// the plot and the panel's edge, 53 pixels at 10 points, which hold a blank and six digits, or a
// blank, four digits and a Chinese unit, or a blank, three digits, a point and a unit, in the
// default face (DejaVu Sans, the unit from WenQuanYi Zen Hei). A wider label would be cut by the
// panel's edge on the right and run into the bars on the left: " 7.726亿", four digits with a
// point, inks 55 pixels at device pixel ratio 1 and 54 at 1.5.
//
// - When the top label written as a whole number has at most six digits, every label is the
//   whole number (rounded half to even) with a leading blank: " 0", " 33", " 67", " 100".
// - Otherwise all labels are written in one unit: 万 (10^4) while the top label in 万 has at most
//   four whole digits, else 亿 (10^8). The top label gets three significant digits, or all its
//   whole digits when it has four or more; the other labels the same number of decimals. Each is
//   rounded half to even on the exact decimal value of its double, has the leading blank and
//   the unit, and a zero is " 0": " 0", " 2.58亿", " 5.15亿", " 7.73亿" for a top of 772584589,
//   " 0", " 859万", " 1717万", " 2576万" for 25757220.
//
// Only the grid labels use units; every other volume text keeps the whole number.
std::vector<std::string> volumeGridLabels(const std::vector<double>& levelValues);

}  // namespace charts
