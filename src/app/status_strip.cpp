#include "app/status_strip.h"

#include <QFontMetrics>
#include <QResizeEvent>

namespace app {
namespace {

// The status texts are Chinese: a face that holds all of GBK, at the largest size up to the
// application's in which the given texts fit the first panel.
constexpr const char* kStatusFace = "WenQuanYi Zen Hei";
constexpr double kSmallestPoints = 6;

QFont fittingFont(const QFont& base, const QLabel& panel, const QStringList& mustFit) {
  QFont font = base;
  font.setFamilies({QString::fromLatin1(kStatusFace), base.family()});
  const int room = panel.contentsRect().width() - 2 * panel.margin() - 2;
  double points = base.pointSizeF() > 0 ? base.pointSizeF() : 9;
  for (; points > kSmallestPoints; points -= 0.5) {
    font.setPointSizeF(points);
    const QFontMetrics metrics(font);
    bool fits = true;
    for (const QString& text : mustFit) fits = fits && metrics.horizontalAdvance(text) <= room;
    if (fits) break;
  }
  font.setPointSizeF(std::max(points, kSmallestPoints));
  return font;
}

}  // namespace

StatusStrip::StatusStrip(const std::vector<int>& widths, const QStringList& mustFit,
                         QWidget* parent)
    : QWidget(parent) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  for (const int width : widths) {
    auto* label = new QLabel(this);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setFixedWidth(width);
    m_panels.push_back(label);
  }
  if (!m_panels.empty()) {
    const QFont font = fittingFont(this->font(), *m_panels.front(), mustFit);
    for (QLabel* label : m_panels) label->setFont(font);
  }
  placePanels();
}

QSize StatusStrip::sizeHint() const {
  int width = 0;
  int height = 0;
  for (const QLabel* label : m_panels) {
    width += label->width();
    height = std::max(height, label->sizeHint().height());
  }
  return {width, height};
}

// Asks for no width: the bar gives the strip what it has, and the strip clips.
QSize StatusStrip::minimumSizeHint() const { return {0, sizeHint().height()}; }

void StatusStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placePanels();
}

void StatusStrip::placePanels() {
  int x = 0;
  for (QLabel* label : m_panels) {
    label->setGeometry(x, 0, label->width(), height());
    x += label->width();
  }
}

}  // namespace app
