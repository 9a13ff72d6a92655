#pragma once

#include <QLabel>
#include <QWidget>
#include <vector>

namespace app {

// The status bar's row of text panels. Each panel keeps its width whatever the window's width:
// the strip never asks the bar for more room than it is given, and panels beyond the bar's
// right edge are cut off there instead of being squeezed over each other.
class StatusStrip : public QWidget {
  Q_OBJECT

 public:
  // Panels of these widths in pixels, from the left; their texts use a font in which the
  // widest of `mustFit` fits the first panel.
  StatusStrip(const std::vector<int>& widths, const QStringList& mustFit, QWidget* parent);

  QLabel* panel(int index) const { return m_panels.at(static_cast<std::size_t>(index)); }
  int count() const { return static_cast<int>(m_panels.size()); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placePanels();

  std::vector<QLabel*> m_panels;
};

}  // namespace app
