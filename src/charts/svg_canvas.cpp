/*
 * Turns drawing commands given in user coordinates into SVG elements appended to the caller's
 * string. Lines, boxes and texts first map their points with toPixels, then round or cut them
 * against the panel's rectangle and write one element, or return before writing when nothing would
 * show. The mapping in force is the one setCoordinates stored last, so it has to be set before the
 * commands that rely on it; elements already written stay as they are. The string and the text
 * style are held by reference and must outlive the canvas.
 */
#include "charts/svg_canvas.h"

#include <algorithm>
#include <cmath>

#include "base/markup_escape.h"
#include "base/number_format.h"

namespace charts {

namespace {

bool finite(Point point) { return std::isfinite(point.x) && std::isfinite(point.y); }

// A pixel covers what its centre lies in; ties go to the pixel right of or below the boundary,
// as in the window's raster. So an edge at v lies on the pixel boundary floor(v + 0.5).
double pixelEdge(double v) { return std::floor(v + 0.5); }

// The centre of a stroke of `width` whole pixels drawn on the line at c.
double strokeCentre(double c, double width) { return pixelEdge(c - width / 2) + width / 2; }

void appendNumber(std::string& out, double value) { out += base::formatNumber(value); }

void appendAttribute(std::string& out, const char* name, double value) {
  out += ' ';
  out += name;
  out += "=\"";
  appendNumber(out, value);
  out += '"';
}

// Cuts the segment a-b to the rectangle (Liang-Barsky). Returns false when nothing of it lies
// inside; otherwise moves a and b inside and sets `startCut` to the share of the segment cut
// off at its start.
bool clipSegment(Point& a, Point& b, const PixelRect& rect, double& startCut) {
  // Points of the segment are a + t * (dx, dy) with t from 0 to 1; t0 and t1 narrow to the part
  // inside as each side is tested.
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  double t0 = 0;
  double t1 = 1;
  // p < 0 means the segment runs inward across this side, so t can only raise t0; p > 0 means it
  // runs outward, so t can only lower t1. With p == 0 it is parallel and stays only if q says it
  // lies inside. For a.x = -10, b.x = 30 and a left side at 0, p = -40 and q = -10 give t0 = 0.25.
  const auto edge = [&](double p, double q) {
    if (p == 0) return q >= 0;
    const double t = q / p;
    if (p < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
    return true;
  };
  // With t0 == t1 the segment merely touches the rectangle in one point, such as a corner, and
  // counts as outside.
  if (!edge(-dx, a.x - rect.left) || !edge(dx, rect.right() - a.x) || !edge(-dy, a.y - rect.top) ||
      !edge(dy, rect.bottom() - a.y) || t0 >= t1)
    return false;
  // Both new ends are computed from the old start, so it is copied before a is overwritten.
  const Point start = a;
  a = {start.x + t0 * dx, start.y + t0 * dy};
  b = {start.x + t1 * dx, start.y + t1 * dy};
  startCut = t0;
  return true;
}

// Cuts the span from `start` to `end` (either order) to [low, high]; false when nothing is left.
bool clipSpan(double& start, double& end, double low, double high) {
  // The direction is kept so that `start` stays the end where the dash pattern begins.
  const bool forward = start <= end;
  const double first = std::max(std::min(start, end), low);
  const double last = std::min(std::max(start, end), high);
  // A span wholly outside ends up reversed: 5 to 8 cut to [10, 20] gives first = 10 and last = 8.
  if (!(first < last)) return false;
  start = forward ? first : last;
  end = forward ? last : first;
  return true;
}

}  // namespace

SvgTextStyle defaultSvgTextStyle(double twipsPerPixel) {
  SvgTextStyle style;
  style.fontFamily = "'DejaVu Sans', 'WenQuanYi Zen Hei', sans-serif";
  style.ascent = 1901.0 / 2048;
  style.descent = 483.0 / 2048;
  // A point is 1440 / 72 = 20 twips, so 15 twips per pixel give 20 / 15 = 1.333 pixels per point.
  style.pixelsPerPoint = 1440.0 / 72 / twipsPerPixel;
  return style;
}

std::string svgColour(Rgb colour) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "#";
  for (const std::uint8_t component : {colour.red, colour.green, colour.blue}) {
    text += kDigits[component >> 4];
    text += kDigits[component & 0xF];
  }
  return text;
}

SvgCanvas::SvgCanvas(std::string& out, const PixelRect& place, double extentWidth,
                     double extentHeight, const SvgTextStyle& textStyle)
    : m_out(out),
      m_place(place),
      m_extentWidth(extentWidth),
      m_extentHeight(extentHeight),
      m_textStyle(textStyle),
      m_right(extentWidth),
      m_bottom(extentHeight) {}

void SvgCanvas::setCoordinates(double left, double top, double right, double bottom) {
  m_left = left;
  m_top = top;
  m_right = right;
  m_bottom = bottom;
}

// When top is greater than bottom the divisor is negative and y grows upward. Equal left and
// right, or top and bottom, divide by zero; the drawing commands then drop the non-finite result.
Point SvgCanvas::toPixels(Point point) const {
  return {m_place.left + (point.x - m_left) * m_place.width / (m_right - m_left),
          m_place.top + (point.y - m_top) * m_place.height / (m_bottom - m_top)};
}

bool SvgCanvas::hasArea() const { return m_place.width > 0 && m_place.height > 0; }

void SvgCanvas::clear(Rgb background) {
  if (!hasArea()) return;
  m_out += "<rect";
  appendAttribute(m_out, "x", m_place.left);
  appendAttribute(m_out, "y", m_place.top);
  appendAttribute(m_out, "width", m_place.width);
  appendAttribute(m_out, "height", m_place.height);
  m_out += " fill=\"" + svgColour(background) + "\"/>\n";
}

void SvgCanvas::line(Point from, Point to, Rgb colour, int widthPixels, LineStyle style) {
  Point a = toPixels(from);
  Point b = toPixels(to);
  if (!hasArea() || !finite(a) || !finite(b) || a == b) return;
  const double width = std::max(widthPixels, 1);
  double dashOffset = 0;
  // An upright line is snapped to whole pixels: at x = 10.3 and width 1 the stroke's left edge
  // goes to 10 and its centre to 10.5, which fills pixel column 10 exactly.
  if (a.x == b.x) {
    a.x = b.x = strokeCentre(a.x, width);
    // The start before cutting is kept, since its distance from the cut start is the dash offset.
    const double startY = pixelEdge(a.y);
    a.y = startY;
    b.y = pixelEdge(b.y);
    if (a.x + width / 2 <= m_place.left || a.x - width / 2 >= m_place.right() ||
        !clipSpan(a.y, b.y, m_place.top, m_place.bottom()))
      return;
    dashOffset = std::fabs(a.y - startY);
  } else if (a.y == b.y) {
    a.y = b.y = strokeCentre(a.y, width);
    const double startX = pixelEdge(a.x);
    a.x = startX;
    b.x = pixelEdge(b.x);
    if (a.y + width / 2 <= m_place.top || a.y - width / 2 >= m_place.bottom() ||
        !clipSpan(a.x, b.x, m_place.left, m_place.right()))
      return;
    dashOffset = std::fabs(a.x - startX);
  } else {
    // The length has to be taken before clipSegment moves the ends, because startCut is a share of
    // the whole segment.
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    double startCut = 0;
    if (!clipSegment(a, b, m_place, startCut)) return;
    dashOffset = startCut * length;
  }

  m_out += "<line";
  appendAttribute(m_out, "x1", a.x);
  appendAttribute(m_out, "y1", a.y);
  appendAttribute(m_out, "x2", b.x);
  appendAttribute(m_out, "y2", b.y);
  m_out += " stroke=\"" + svgColour(colour) + '"';
  appendAttribute(m_out, "stroke-width", width);
  if (style == LineStyle::Dotted) {
    m_out += " stroke-dasharray=\"";
    appendNumber(m_out, width);
    m_out += ' ';
    appendNumber(m_out, 2 * width);
    m_out += '"';
    // The pattern repeats every three widths, so only the remainder matters: 7 pixels cut from a
    // line of width 1 leave a phase of 1, and the visible part starts in a gap.
    const double phase = std::fmod(dashOffset, 3 * width);
    if (phase > 0) appendAttribute(m_out, "stroke-dashoffset", phase);
  }
  m_out += "/>\n";
}

void SvgCanvas::box(Point corner, Point oppositeCorner, Rgb colour) {
  const Point a = toPixels(corner);
  const Point b = toPixels(oppositeCorner);
  if (!hasArea() || !finite(a) || !finite(b)) return;
  // The pixels of the box and of a one-pixel outline along its edges.
  const double left = std::max(pixelEdge(std::min(a.x, b.x)), m_place.left);
  // The extra pixel is the outline's: a box from 10 to 20 gets the edges 10 and 21.
  const double right = std::min(pixelEdge(std::max(a.x, b.x) + 1), m_place.right());
  const double top = std::max(pixelEdge(std::min(a.y, b.y)), m_place.top);
  const double bottom = std::min(pixelEdge(std::max(a.y, b.y) + 1), m_place.bottom());
  if (!(left < right && top < bottom)) return;
  m_out += "<rect";
  appendAttribute(m_out, "x", left);
  appendAttribute(m_out, "y", top);
  appendAttribute(m_out, "width", right - left);
  appendAttribute(m_out, "height", bottom - top);
  m_out += " fill=\"" + svgColour(colour) + "\"/>\n";
}

void SvgCanvas::text(Point topLeft, std::string_view text, double points, bool bold, Rgb colour) {
  // The negated comparison also turns away a size that is not a number.
  if (!hasArea() || !(points > 0) || !std::isfinite(points)) return;
  const Point at = toPixels(topLeft);
  // 10 points at 96 / 72 pixels per point are 13.33, written as 13. A size that rounds to 0 is
  // dropped below.
  const double size = std::floor(points * m_textStyle.pixelsPerPoint + 0.5);
  if (!finite(at) || !(size > 0)) return;
  // SVG places text by its baseline, so the ascent is added to the top.
  const double baseline = at.y + m_textStyle.ascent * size;
  // Nothing is tested against the left side, because the text's width is not measured here; a text
  // starting left of the panel is still written.
  if (at.x >= m_place.right() || at.y >= m_place.bottom() ||
      baseline + m_textStyle.descent * size <= m_place.top)
    return;
  m_out += "<text";
  appendAttribute(m_out, "x", at.x);
  appendAttribute(m_out, "y", baseline);
  appendAttribute(m_out, "font-size", size);
  if (bold) m_out += " font-weight=\"bold\"";
  m_out += " fill=\"" + svgColour(colour) + "\">";
  m_out += base::escapeMarkup(text, base::Apostrophe::Kept);
  m_out += "</text>\n";
}

}  // namespace charts
