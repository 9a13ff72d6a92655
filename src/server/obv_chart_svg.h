#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/cell.h"
#include "quotes/quote_file.h"

namespace server {

// The energy K-line page's own SVG writer. The chart is a scalable drawing of fixed
// coordinates (a viewBox the browser fits to the page width): one path per colour for the
// candles' wicks and bodies, a polyline for the on-balance volume, labels anchored at their
// ends, coordinates with one decimal. The charts layer's SvgCanvas is made for another job:
// pictures of the window's panels at their native size, pixel for pixel as the window rasters
// them (whole-pixel edges, one element per line, texts hung from their top-left corner in the
// desktop faces' metrics).

// A cell as the page reads it: empty and non-finite values count as 0.
double pageValue(const base::Cell& cell);

// A date cell as the page writes it; empty when there is none or it is not finite.
std::string pageDate(const base::Cell& cell);

// The chart of rows [first, first + count) of `series` (count > 0) with their on-balance
// volume `obv` (count values): candles on top with four value levels, the on-balance volume
// below with its range and zero line, the first and last date under both.
std::string obvChartSvg(const quotes::PriceSeries& series, std::size_t first, std::size_t count,
                        const std::vector<double>& obv);

}  // namespace server
