/*
 * Derives the twips-per-pixel scale from the primary screen, with 96 DPI when it gives none.
 */
#include "app/twips.h"

#include <QGuiApplication>
#include <QScreen>

namespace app {

Twips Twips::ofScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
  return Twips(dpi > 0 ? dpi : 96.0);
}

}  // namespace app
