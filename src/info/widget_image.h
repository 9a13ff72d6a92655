#pragma once

#include <QImage>

class QWidget;

namespace info {

// A fresh picture for a widget that keeps its drawing: the widget's size at its device pixel
// ratio, so lines stay sharp, with the DPI set from the twips per pixel, so text sizes in points
// come out as on the screen.
QImage widgetImage(const QWidget& widget, double twipsPerPixel);

}  // namespace info
