/*
 * Builds complete HTML pages as strings: the chart page and the error page. Both open with
 * pageHead() and close with kPageTail. renderObvPage() picks the newest bars, runs computeObv()
 * over them and hands the same window to obvChartSvg(), so the summary line and the drawing agree.
 */
#include "server/obv_page.h"

#include <algorithm>

#include "base/markup_escape.h"
#include "base/number_format.h"
#include "server/obv_chart_svg.h"

namespace server {
namespace {

// Text inside the page's elements and attribute values.
std::string html(std::string_view text) {
  return base::escapeMarkup(text, base::Apostrophe::Escaped);
}

std::string pageHead(std::string_view title) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  // Escaped here, so callers pass the plain title; one escaped beforehand would show its entities.
  out += html(title);
  out +=
      "</title>\n<style>\n"
      "body{margin:0;padding:8px 12px;background:#000;color:#b0b0b0;"
      "font-family:\"WenQuanYi Zen Hei\",sans-serif}\n"
      "h1{margin:4px 0;font-size:20px;color:#ff0}\n"
      "p{margin:4px 0;font-size:14px}\n"
      "svg{display:block;width:100%;height:auto;max-height:calc(100vh - 80px)}\n"
      "</style>\n</head>\n<body>\n";
  return out;
}

constexpr std::string_view kPageTail = "</body>\n</html>\n";

}  // namespace

std::vector<double> computeObv(const std::vector<double>& closes,
                               const std::vector<double>& volumes) {
  // Closes 10, 11, 11, 9 with volumes 5, 3, 4, 2 give 0, 3, 3, 1. The first volume is never
  // counted, and empty input gives an empty result.
  std::vector<double> obv(closes.size(), 0.0);
  for (std::size_t i = 1; i < closes.size(); ++i) {
    obv[i] = obv[i - 1];
    if (closes[i] > closes[i - 1]) {
      obv[i] += volumes[i];
    } else if (closes[i] < closes[i - 1]) {
      obv[i] -= volumes[i];
    }
  }
  return obv;
}

std::string renderObvPage(std::string_view code, std::string_view name,
                          const quotes::PriceSeries& series) {
  std::string title(code);
  title += " 能量K线";
  std::string out = pageHead(title);
  out += "<h1>";
  out += html(code);
  if (!name.empty()) {
    out += ' ';
    out += html(name);
  }
  out += " 能量K线</h1>\n";

  const std::size_t rows = series.rows();
  // Everything below needs a last row: back(), the dates and the chart's range.
  if (rows == 0) {
    out += "<p>没有可显示的行情数据。</p>\n";
    out += kPageTail;
    return out;
  }
  // With 300 rows, count is 250 and first is 50; with 100 rows they are 100 and 0.
  const std::size_t count = std::min(rows, kPageBars);
  const std::size_t first = rows - count;
  std::vector<double> closes(count), volumes(count);
  for (std::size_t i = 0; i < count; ++i) {
    closes[i] = pageValue(series(quotes::kClose, first + i));
    volumes[i] = pageValue(series(quotes::kVolume, first + i));
  }
  // The sum starts at the window's first bar, so the figures shift as new bars move the window.
  const std::vector<double> obv = computeObv(closes, volumes);

  out += "<p>最近 ";
  out += std::to_string(count);
  out += " 根K线：";
  out += html(pageDate(series(quotes::kDate, first)));
  out += " 至 ";
  out += html(pageDate(series(quotes::kDate, rows - 1)));
  out += "　收盘 ";
  out += html(base::formatFixed(closes.back(), 2));
  out += "　OBV ";
  out += html(base::formatFixed(obv.back(), 0));
  out += "</p>\n";
  out += obvChartSvg(series, first, count, obv);
  out += kPageTail;
  return out;
}

std::string renderErrorPage(int status, std::string_view title, std::string_view detail) {
  // Kept unescaped, since both uses below escape it.
  std::string heading = std::to_string(status);
  heading += " ";
  heading += title;
  std::string out = pageHead(heading);
  out += "<h1>";
  out += html(heading);
  out += "</h1>\n<p>";
  out += html(detail);
  out += "</p>\n";
  out += kPageTail;
  return out;
}

}  // namespace server
