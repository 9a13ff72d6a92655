// quorvel-icon-render SVG OUTDIR SIZE...
// Renders the SVG into square PNGs OUTDIR/<name>-<size>.png, <name> being the SVG's base name,
// on a transparent background. Used by the build to make the icon sizes from one drawing.

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int usage() {
  std::fputs("usage: quorvel-icon-render SVG OUTDIR SIZE...\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 4) return usage();
  const QString svgPath = QString::fromLocal8Bit(argv[1]);
  const QString outDir = QString::fromLocal8Bit(argv[2]);

  QSvgRenderer renderer(svgPath);
  if (!renderer.isValid()) {
    std::fprintf(stderr, "quorvel-icon-render: cannot read %s\n", argv[1]);
    return 1;
  }
  if (!QDir().mkpath(outDir)) {
    std::fprintf(stderr, "quorvel-icon-render: cannot create %s\n", argv[2]);
    return 1;
  }
  const QString name = QFileInfo(svgPath).completeBaseName();
  for (int i = 3; i < argc; ++i) {
    char* end = nullptr;
    const long size = std::strtol(argv[i], &end, 10);
    if (end == argv[i] || *end != '\0' || size < 1 || size > 4096) return usage();
    const int pixels = static_cast<int>(size);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    }
    const QString path = QDir(outDir).filePath(QStringLiteral("%1-%2.png").arg(name).arg(pixels));
    if (!image.convertToFormat(QImage::Format_ARGB32).save(path, "PNG")) {
      std::fprintf(stderr, "quorvel-icon-render: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
