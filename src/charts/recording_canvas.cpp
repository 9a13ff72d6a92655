/*
 * Turns each drawing call into one line of text, appended in call order, so a whole drawing can be
 * compared as a list of strings. Coordinates are written as the caller gave them: setCoordinates
 * is recorded like the other commands and transforms nothing that follows. The small formatters at
 * the top keep numbers, points and colours alike in all commands.
 */
#include "charts/recording_canvas.h"

#include "base/number_format.h"

namespace charts {

namespace {

std::string number(double value) { return base::formatNumber(value); }

// Components are written as decimal numbers without blanks, so a colour stays one field of the
// blank-separated line.
std::string colourText(Rgb colour) {
  return std::to_string(colour.red) + ',' + std::to_string(colour.green) + ',' +
         std::to_string(colour.blue);
}

std::string pointText(Point point) { return number(point.x) + ' ' + number(point.y); }

}  // namespace

void RecordingCanvas::setCoordinates(double left, double top, double right, double bottom) {
  m_commands.push_back("coordinates " + number(left) + ' ' + number(top) + ' ' + number(right) +
                       ' ' + number(bottom));
}

void RecordingCanvas::clear(Rgb background) {
  m_commands.push_back("clear " + colourText(background));
}

void RecordingCanvas::line(Point from, Point to, Rgb colour, int widthPixels, LineStyle style) {
  // A style other than Solid is written as dotted.
  m_commands.push_back("line " + pointText(from) + ' ' + pointText(to) + ' ' + colourText(colour) +
                       ' ' + std::to_string(widthPixels) + ' ' +
                       (style == LineStyle::Solid ? "solid" : "dotted"));
}

void RecordingCanvas::box(Point corner, Point oppositeCorner, Rgb colour) {
  m_commands.push_back("box " + pointText(corner) + ' ' + pointText(oppositeCorner) + ' ' +
                       colourText(colour));
}

void RecordingCanvas::text(Point topLeft, std::string_view text, double points, bool bold,
                           Rgb colour) {
  m_commands.push_back("text " + pointText(topLeft) + " \"" + std::string(text) + "\" " +
                       number(points) + ' ' + (bold ? "bold" : "normal") + ' ' +
                       colourText(colour));
}

}  // namespace charts
