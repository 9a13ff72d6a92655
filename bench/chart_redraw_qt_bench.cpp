// A full redraw of the three chart panels (price, dispersion, volume) of a maximised
// 1920 x 1080 window through the Qt canvas, beside its floor: the same lines, boxes and texts
// painted with QPainter directly, already mapped to pixels, with the same pens and fonts made
// once, so the floor does the same pixel work without the canvas and renderer layers.
#include <benchmark/benchmark.h>

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QString>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/chart_view.h"
#include "app/qt_canvas.h"
#include "app/twips.h"
#include "base/date.h"
#include "charts/dispersion_panel.h"
#include "charts/price_panel.h"
#include "charts/volume_panel.h"
#include "charts/window_layout.h"
#include "qt_bench_main.h"
#include "quotes/quote_file.h"
#include "session/chart_session.h"

namespace {

constexpr std::size_t kBars = 2000;
constexpr double kDpi = 96;  // 15 twips per pixel
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr double kStatusBarTwips = 375;

// A seeded random walk of closes with a bar around each, one calendar day apart.
quotes::PriceSeries makeSeries() {
  quotes::PriceSeries series(quotes::kPriceColumns, kBars);
  std::mt19937 engine(20240601u);
  std::normal_distribution<double> step(0.0, 0.012);
  std::uniform_real_distribution<double> spread(0.0, 0.02);
  std::uniform_real_distribution<double> volume(0.5, 1.5);
  const double firstDay = *base::serialDay(2015, 1, 5);
  double close = 3000.0;
  for (std::size_t k = 0; k < kBars; ++k) {
    const double open = close;
    close *= 1.0 + step(engine);
    series(quotes::kDate, k) = firstDay + static_cast<double>(k);
    series(quotes::kOpen, k) = open;
    series(quotes::kHigh, k) = std::max(open, close) * (1.0 + spread(engine));
    series(quotes::kLow, k) = std::min(open, close) * (1.0 - spread(engine));
    series(quotes::kClose, k) = close;
    series(quotes::kVolume, k) = 1e8 * volume(engine);
  }
  return series;
}

// The window and dispersion tables of the newest view of `kn` bars.
analysis::ChartView makeView(int kn) {
  static const quotes::PriceSeries series = makeSeries();
  session::ChartSession chart;
  chart.setOpeningView(kn, 0);
  chart.show(series);
  return chart.view();
}

// The three panels' images, sized as the window lays them out at 1920 x 1080 screen pixels.
struct Panels {
  std::array<QImage, 3> images;
  std::array<QSizeF, 3> extents;  // twips
};

Panels makePanels() {
  const app::Twips twips(kDpi);
  const charts::WindowLayout layout =
      charts::layoutWindow(twips.fromPixels(kScreenWidth), twips.fromPixels(kScreenHeight),
                           kStatusBarTwips, charts::kDesignFrameAllowance);
  const int width = twips.toPixels(layout.panelWidth);
  const std::array<double, 3> heights{*layout.priceHeight, *layout.dispersionHeight,
                                      *layout.volumeHeight};
  const int dotsPerMeter = static_cast<int>(std::lround(kDpi / 0.0254));
  Panels panels;
  for (std::size_t n = 0; n < 3; ++n) {
    const int height = twips.toPixels(heights[n]);
    QImage image(width, height, QImage::Format_RGB32);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::black);
    panels.images[n] = image;
    panels.extents[n] = QSizeF(twips.fromPixels(width), twips.fromPixels(height));
  }
  return panels;
}

// One full redraw: each renderer through the Qt canvas into its panel's image.
void redrawPanels(Panels& panels, const analysis::ChartView& view) {
  {
    app::QtCanvas canvas(panels.images[0], panels.extents[0].width(), panels.extents[0].height());
    benchmark::DoNotOptimize(charts::drawPricePanel(canvas, view.windowTable, view.kn));
  }
  {
    app::QtCanvas canvas(panels.images[1], panels.extents[1].width(), panels.extents[1].height());
    benchmark::DoNotOptimize(charts::drawDispersionPanel(canvas, view.dispersionTable, view.kn));
  }
  {
    app::QtCanvas canvas(panels.images[2], panels.extents[2].width(), panels.extents[2].height());
    benchmark::DoNotOptimize(charts::drawVolumePanel(canvas, view.windowTable, view.kn));
  }
}

// A panel's drawing as plain QPainter calls in pixels: what a redraw has to paint at least.
struct PixelCommand {
  enum Kind { Clear, Line, Box, Text } kind = Clear;
  QLineF line;
  QRectF rect;
  QPointF baseline;
  QColor colour;
  std::size_t pen = 0;   // Line, Text
  std::size_t font = 0;  // Text
  QString text;
};

struct PixelDrawing {
  std::vector<QPen> pens;
  std::vector<QFont> fonts;
  std::vector<PixelCommand> commands;
};

struct CommandCounts {
  std::map<std::pair<int, charts::LineStyle>, long> linesByWidthAndStyle;
  long lines = 0, boxes = 0, texts = 0;
};

bool isFinite(QPointF point) { return std::isfinite(point.x()) && std::isfinite(point.y()); }

QColor toColor(charts::Rgb colour) { return QColor(colour.red, colour.green, colour.blue); }

// A canvas that maps each command to pixels as the Qt canvas does (device pixel ratio 1) and
// keeps it, with the pens and fonts it needs made once.
class PixelRecorder : public charts::Canvas {
 public:
  PixelRecorder(const QImage& image, double width, double height, PixelDrawing& drawing,
                CommandCounts& counts)
      : m_image(image),
        m_width(width),
        m_height(height),
        m_size(image.deviceIndependentSize()),
        m_mapping{0, 0, width, height},
        m_drawing(drawing),
        m_counts(counts) {}

  double extentWidth() const override { return m_width; }
  double extentHeight() const override { return m_height; }
  void setCoordinates(double left, double top, double right, double bottom) override {
    m_mapping = charts::UserMapping{left, top, right, bottom};
  }
  void clear(charts::Rgb background) override {
    PixelCommand command;
    command.kind = PixelCommand::Clear;
    command.rect = QRectF(QPointF(0, 0), m_size);
    command.colour = toColor(background);
    m_drawing.commands.push_back(command);
  }
  void line(charts::Point from, charts::Point to, charts::Rgb colour, int widthPixels,
            charts::LineStyle style) override {
    const QPointF start = app::toPixels(m_mapping, from, m_size);
    const QPointF end = app::toPixels(m_mapping, to, m_size);
    if (!isFinite(start) || !isFinite(end)) return;
    const int width = std::max(1, widthPixels);
    PixelCommand command;
    command.kind = PixelCommand::Line;
    command.line = QLineF(start, end);
    command.pen =
        penOf(colour, width, style == charts::LineStyle::Dotted ? Qt::DotLine : Qt::SolidLine);
    m_drawing.commands.push_back(command);
    ++m_counts.lines;
    ++m_counts.linesByWidthAndStyle[{width, style}];
  }
  void box(charts::Point corner, charts::Point oppositeCorner, charts::Rgb colour) override {
    const QPointF a = app::toPixels(m_mapping, corner, m_size);
    const QPointF b = app::toPixels(m_mapping, oppositeCorner, m_size);
    if (!isFinite(a) || !isFinite(b)) return;
    // The pixels a one-pixel outline of the box covers, cut to the image.
    QRectF covered(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                   QPointF(std::max(a.x(), b.x()) + 1, std::max(a.y(), b.y()) + 1));
    covered &= QRectF(QPointF(0, 0), m_size).adjusted(-2, -2, 2, 2);
    if (covered.isEmpty()) return;
    PixelCommand command;
    command.kind = PixelCommand::Box;
    command.rect = covered;
    command.colour = toColor(colour);
    m_drawing.commands.push_back(command);
    ++m_counts.boxes;
  }
  void text(charts::Point topLeft, std::string_view text, double points, bool bold,
            charts::Rgb colour) override {
    const QPointF at = app::toPixels(m_mapping, topLeft, m_size);
    if (!isFinite(at) || !(points > 0)) return;
    PixelCommand command;
    command.kind = PixelCommand::Text;
    command.font = fontOf(points, bold);
    const QFontMetricsF metrics(m_drawing.fonts[command.font], &m_image);
    command.baseline = at + QPointF(0, metrics.ascent());
    command.pen = penOf(colour, 0, Qt::SolidLine);
    command.text = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    m_drawing.commands.push_back(command);
    ++m_counts.texts;
  }

 private:
  // Width 0 is a text pen; others are the canvas's cosmetic line pens.
  std::size_t penOf(charts::Rgb colour, int width, Qt::PenStyle style) {
    const auto key = std::make_tuple(colour.red, colour.green, colour.blue, width, style);
    if (const auto found = m_pens.find(key); found != m_pens.end()) return found->second;
    QPen pen(toColor(colour));
    if (width > 0) {
      pen.setCosmetic(true);
      pen.setWidth(width);
      pen.setCapStyle(Qt::FlatCap);
      pen.setStyle(style);
    }
    m_drawing.pens.push_back(pen);
    return m_pens[key] = m_drawing.pens.size() - 1;
  }
  std::size_t fontOf(double points, bool bold) {
    const auto key = std::make_pair(points, bold);
    if (const auto found = m_fonts.find(key); found != m_fonts.end()) return found->second;
    QFont font = QGuiApplication::font();
    font.setPointSizeF(points);
    font.setBold(bold);
    m_drawing.fonts.push_back(font);
    return m_fonts[key] = m_drawing.fonts.size() - 1;
  }

  const QImage& m_image;
  double m_width, m_height;
  QSizeF m_size;
  charts::UserMapping m_mapping;
  PixelDrawing& m_drawing;
  CommandCounts& m_counts;
  std::map<std::tuple<int, int, int, int, Qt::PenStyle>, std::size_t> m_pens;
  std::map<std::pair<double, bool>, std::size_t> m_fonts;
};

void paintDirectly(QImage& image, const PixelDrawing& drawing) {
  QPainter painter(&image);
  std::size_t font = drawing.fonts.size();
  for (const PixelCommand& command : drawing.commands) {
    switch (command.kind) {
      case PixelCommand::Clear:
      case PixelCommand::Box:
        painter.fillRect(command.rect, command.colour);
        break;
      case PixelCommand::Line:
        painter.setPen(drawing.pens[command.pen]);
        painter.drawLine(command.line);
        break;
      case PixelCommand::Text:
        if (command.font != font) painter.setFont(drawing.fonts[font = command.font]);
        painter.setPen(drawing.pens[command.pen]);
        painter.drawText(command.baseline, command.text);
        break;
    }
  }
}

// Mean wall time per iteration of the last run of each benchmark, by KN, for the ratio.
std::map<int, double> g_floorSeconds;

void reportCounts(benchmark::State& state, const CommandCounts& counts) {
  state.counters["lines"] = static_cast<double>(counts.lines);
  state.counters["boxes"] = static_cast<double>(counts.boxes);
  state.counters["texts"] = static_cast<double>(counts.texts);
  for (const auto& [key, count] : counts.linesByWidthAndStyle) {
    const std::string name = "lines_w" + std::to_string(key.first) +
                             (key.second == charts::LineStyle::Dotted ? "_dotted" : "_solid");
    state.counters[name] = static_cast<double>(count);
  }
}

// Counts and records the commands of one full redraw.
std::array<PixelDrawing, 3> recordRedraw(const Panels& panels, const analysis::ChartView& view,
                                         CommandCounts& counts) {
  std::array<PixelDrawing, 3> drawings;
  const auto recorder = [&](std::size_t n) {
    return PixelRecorder(panels.images[n], panels.extents[n].width(), panels.extents[n].height(),
                         drawings[n], counts);
  };
  PixelRecorder price = recorder(0);
  charts::drawPricePanel(price, view.windowTable, view.kn);
  PixelRecorder dispersion = recorder(1);
  charts::drawDispersionPanel(dispersion, view.dispersionTable, view.kn);
  PixelRecorder volume = recorder(2);
  charts::drawVolumePanel(volume, view.windowTable, view.kn);
  return drawings;
}

template <class Body>
double secondsPerIteration(benchmark::State& state, Body body) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  return state.iterations() > 0 ? spent.count() / static_cast<double>(state.iterations()) : 0;
}

// The floor: the recorded commands of one redraw painted with QPainter directly.
void BM_QPainterFloor(benchmark::State& state) {
  const int kn = static_cast<int>(state.range(0));
  const analysis::ChartView view = makeView(kn);
  Panels panels = makePanels();
  CommandCounts counts;
  const std::array<PixelDrawing, 3> drawings = recordRedraw(panels, view, counts);
  g_floorSeconds[kn] = secondsPerIteration(state, [&] {
    for (std::size_t n = 0; n < 3; ++n) paintDirectly(panels.images[n], drawings[n]);
    benchmark::ClobberMemory();
  });
  reportCounts(state, counts);
  // How close the floor's pixels are to the real redraw's (text may differ by a pixel row).
  Panels redrawn = makePanels();
  redrawPanels(redrawn, view);
  long differing = 0, total = 0;
  for (std::size_t n = 0; n < 3; ++n) {
    const QImage& a = panels.images[n];
    const QImage& b = redrawn.images[n];
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
    total += static_cast<long>(a.width()) * a.height();
  }
  state.counters["pixels_unlike_redraw"] =
      benchmark::Counter(static_cast<double>(differing) / static_cast<double>(total));
}

// The real full redraw: the three renderers through the Qt canvas. "vs_floor" is its time
// over the floor's of the same KN (measured just before).
void BM_RedrawThreePanels(benchmark::State& state) {
  const int kn = static_cast<int>(state.range(0));
  const analysis::ChartView view = makeView(kn);
  Panels panels = makePanels();
  const double seconds = secondsPerIteration(state, [&] {
    redrawPanels(panels, view);
    benchmark::ClobberMemory();
  });
  if (const auto floor = g_floorSeconds.find(kn);
      floor != g_floorSeconds.end() && floor->second > 0)
    state.counters["vs_floor"] = seconds / floor->second;
}

// The floor runs first so that each redraw can be set against it.
BENCHMARK(BM_QPainterFloor)->Arg(987)->Arg(144)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawThreePanels)->Arg(987)->Arg(144)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runQtBenchmarks(argc, argv); }
