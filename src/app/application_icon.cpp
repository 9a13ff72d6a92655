/*
 * Builds the icon by registering one compiled-in PNG per listed size, so a size added there needs
 * its own resource.
 */
#include "app/application_icon.h"

#include <QString>

namespace app {

const QList<int>& applicationIconSizes() {
  static const QList<int> sizes{16, 32, 48, 64, 128, 256};
  return sizes;
}

QIcon applicationIcon() {
  QIcon icon;
  for (const int size : applicationIconSizes())
    icon.addFile(QStringLiteral(":/icons/quorvel-%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace app
