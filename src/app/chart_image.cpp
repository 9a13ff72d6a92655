/*
 * Builds the chart's exported forms and writes them to disk. grabWidgets paints the widgets into
 * one image and chartPicture lays out the same rectangles for an SVG; both measure from the corner
 * of the union of the widgets' geometries, which therefore have to share a parent. The two writers
 * go through QSaveFile, where the target changes only when commit() succeeds, and each earlier
 * failure returns before that.
 */
#include "app/chart_image.h"

#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QSaveFile>
#include <QWidget>

#include "app/chart_panel.h"
#include "base/date.h"
#include "quotes/code_table.h"
#include "quotes/quote_file.h"

namespace app {

QImage grabWidgets(std::span<QWidget* const> widgets) {
  QRect united;
  qreal ratio = 1.0;
  for (const QWidget* widget : widgets) {
    united |= widget->geometry();
    ratio = qMax(ratio, widget->devicePixelRatioF());
  }
  if (united.isEmpty()) return {};

  QImage image(united.size() * ratio, QImage::Format_RGB32);
  // At ratio 2 a 600 by 400 union has 1200 by 800 pixels; with the ratio set on the image, the
  // painter below still works in widget coordinates.
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::black);  // what a gap between the panels would show: none in the layout
  QPainter painter(&image);
  for (QWidget* widget : widgets) {
    const QPixmap shown = widget->grab();
    // With the union's corner at (0, 30), a panel at (0, 330) is painted at (0, 300).
    painter.drawPixmap(widget->geometry().topLeft() - united.topLeft(), shown);
  }
  painter.end();
  return image;
}

QString chartImageFileName(const std::string& currentFile, const analysis::WindowTable& table,
                           std::optional<int> kn) {
  const std::string_view code = quotes::codeOfFileName(currentFile);
  QString name = QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size()));
  // The sign is tested before the cast, which would turn -1 into a huge row number.
  if (kn && *kn >= 0 && static_cast<std::size_t>(*kn) < table.rows() &&
      table.columns() > quotes::kDate) {
    if (const base::Cell& date = table(quotes::kDate, static_cast<std::size_t>(*kn)))
      name += QLatin1Char('_') + QString::fromStdString(base::formatDay(*date));
  }
  return name + QStringLiteral(".png");
}

charts::ChartPicture chartPicture(std::span<const ChartPanel* const, 3> panels,
                                  double twipsPerPixel, const charts::SvgTextStyle& textStyle) {
  QRect united;
  for (const ChartPanel* panel : panels) united |= panel->geometry();
  charts::ChartPicture picture;
  picture.textStyle = textStyle;
  for (std::size_t n = 0; n < panels.size(); ++n) {
    const ChartPanel& panel = *panels[n];
    const QRect place = panel.geometry().translated(-united.topLeft());
    // What ChartPanel::redraw takes for a panel without an extent.
    const QSizeF now(qMax(1, panel.width()) * twipsPerPixel,
                     qMax(1, panel.height()) * twipsPerPixel);
    // At 15 twips per pixel, a panel 600 pixels wide that has no extent yet spans 9000 twips.
    const QSizeF extent = panel.extent().value_or(now);
    picture.panels[n] = {
        {double(place.x()), double(place.y()), double(place.width()), double(place.height())},
        extent.width(),
        extent.height()};
  }
  return picture;
}

info::QtOutcome savePng(const QImage& image, const QString& path) {
  using info::QtOutcome;
  if (image.isNull()) return QtOutcome::failure(QStringLiteral("没有图像"));
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return QtOutcome::failure(file.errorString());
  if (!image.save(&file, "PNG")) {
    file.cancelWriting();
    return QtOutcome::failure(
        file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("PNG 编码失败"));
  }
  if (!file.commit()) return QtOutcome::failure(file.errorString());
  return QtOutcome::success();
}

info::QtOutcome saveBytes(const QByteArray& bytes, const QString& path) {
  using info::QtOutcome;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return QtOutcome::failure(file.errorString());
  // A short write (a full disk) would still let commit() keep a truncated file.
  if (file.write(bytes) != bytes.size()) {
    // Read first, because cancelWriting() puts its own error in place of this one.
    const QString reason = file.errorString();
    file.cancelWriting();
    return QtOutcome::failure(reason);
  }
  // Data still buffered can fail to reach the disk here, so this result counts as well.
  if (!file.commit()) return QtOutcome::failure(file.errorString());
  return QtOutcome::success();
}

}  // namespace app
