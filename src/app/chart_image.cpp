#include "app/chart_image.h"

#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QSaveFile>
#include <QWidget>

#include "base/date.h"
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
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::black);  // what a gap between the panels would show: none in the layout
  QPainter painter(&image);
  for (QWidget* widget : widgets) {
    const QPixmap shown = widget->grab();
    painter.drawPixmap(widget->geometry().topLeft() - united.topLeft(), shown);
  }
  painter.end();
  return image;
}

QString chartImageFileName(const std::string& currentFile, const analysis::WindowTable& table,
                           std::optional<int> kn) {
  QString name = QString::fromStdString(currentFile.substr(0, currentFile.find('.')));
  if (kn && *kn >= 0 && static_cast<std::size_t>(*kn) < table.rows() &&
      table.columns() > quotes::kDate) {
    if (const base::Cell& date = table(quotes::kDate, static_cast<std::size_t>(*kn))) {
      const std::string text = base::formatDate(*date);
      name += QLatin1Char('_') + QString::fromStdString(text.substr(0, text.find(' ')));
    }
  }
  return name + QStringLiteral(".png");
}

std::optional<QString> savePng(const QImage& image, const QString& path) {
  if (image.isNull()) return QStringLiteral("没有图像");
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  if (!image.save(&file, "PNG")) {
    file.cancelWriting();
    return file.error() != QFileDevice::NoError ? file.errorString()
                                                 : QStringLiteral("PNG 编码失败");
  }
  if (!file.commit()) return file.errorString();
  return std::nullopt;
}

}  // namespace app
