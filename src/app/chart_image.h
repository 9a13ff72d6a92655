#pragma once

#include <QImage>
#include <QString>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "analysis/window_table.h"
#include "charts/chart_svg.h"
#include "info/qt_outcome.h"

class QWidget;

namespace app {

class ChartPanel;

// The widgets as they are shown, their children (crosshair lines, value labels) included, in one
// image of their union rectangle in the common parent, at the screen's device pixel ratio.
// Later widgets lie above earlier ones, as siblings do on screen.
QImage grabWidgets(std::span<QWidget* const> widgets);

// The file name offered for a chart image: the code (the quote file's name before its first
// ".") and the date of the newest bar of the view (row kn of the window table), as
// "600000_2025-05-02.png"; without a table only the code.
QString chartImageFileName(const std::string& currentFile, const analysis::WindowTable& table,
                           std::optional<int> kn);

// The panels as a picture for the SVG: each at its place in the union of their rectangles (as
// grabWidgets lays them), over the drawing extent of its first draw, or the size it would take
// now in twips when it has none yet.
charts::ChartPicture chartPicture(std::span<const ChartPanel* const, 3> panels,
                                  double twipsPerPixel, const charts::SvgTextStyle& textStyle);

// Writes `image` as PNG to `path` through a temporary file in the same folder that replaces
// the target only once complete, so a failed write leaves no partial file. The reason of a
// failure is the system's, or says what kept the image from being written.
info::QtOutcome savePng(const QImage& image, const QString& path);

// Writes `bytes` to `path` in the same way.
info::QtOutcome saveBytes(const QByteArray& bytes, const QString& path);

}  // namespace app
