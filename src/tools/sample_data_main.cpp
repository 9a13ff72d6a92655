// quorvel-sample-data [--force] DIR
// Writes a sample program directory: quote files, dm.txt, moban.jpg and quorvel.ini. Files
// already present are left alone unless --force is given (quorvel.ini is never replaced).

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "tools/sample_data.h"

namespace {

int usage() {
  std::fputs("usage: quorvel-sample-data [--force] DIR\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  // The application object lets the image writer find its JPEG plugin.
  QCoreApplication application(argc, argv);
  bool force = false;
  QString directory;
  const QStringList arguments = QCoreApplication::arguments().mid(1);
  for (const QString& argument : arguments) {
    if (argument == QLatin1String("--force")) {
      force = true;
    } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
      std::fputs("usage: quorvel-sample-data [--force] DIR\n", stdout);
      return 0;
    } else if (argument.startsWith(u'-') || !directory.isEmpty()) {
      return usage();
    } else {
      directory = argument;
    }
  }
  if (directory.isEmpty()) return usage();

  const tools::SampleDataReport report = tools::writeSampleData(directory, force);
  for (const QString& name : report.written) {
    std::printf("wrote %s\n", qPrintable(QStringLiteral("%1/%2").arg(directory, name)));
  }
  for (const QString& failure : report.failed) {
    std::fprintf(stderr, "quorvel-sample-data: %s\n", qPrintable(failure));
  }
  return report.ok() ? 0 : 1;
}
