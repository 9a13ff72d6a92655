/*
 * Gives Qt's accessibility framework its view of the chart panels, and the names they carry. Once
 * the factory is registered, Qt asks it for a panel's interface and gets a ChartPanelAccessible
 * around that panel. The wrapper stores no list: counting, indexing and hit testing all go through
 * controls(), which walks the panel's children anew at each call, so their indexes agree as long
 * as those children stay the same.
 */
#include "app/chart_accessibility.h"

#include <QAccessibleWidget>
#include <array>

#include "app/chart_panel.h"

namespace app {
namespace {

const std::array<QString, 3> kPanelNames{QStringLiteral("价格"), QStringLiteral("离散"),
                                         QStringLiteral("成交量")};

// A chart panel as a reader sees it: a chart whose children are its controls without the
// crosshair lines. Name and description are the widget's own (QAccessibleWidget).
class ChartPanelAccessible : public QAccessibleWidget {
 public:
  explicit ChartPanelAccessible(ChartPanel* panel) : QAccessibleWidget(panel, QAccessible::Chart) {}

  int childCount() const override { return static_cast<int>(controls().size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> shown = controls();
    if (index < 0 || index >= shown.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(shown.at(index));
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // An interface whose object is gone has no index; -1 is also what indexOf gives for a
    // crosshair line.
    if (child == nullptr || !child->object()) return -1;
    return static_cast<int>(controls().indexOf(qobject_cast<QWidget*>(child->object())));
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (QWidget* control : controls()) {
      QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(control);
      if (shown != nullptr && shown->rect().contains(x, y)) return shown;
    }
    return nullptr;
  }

 private:
  QList<QWidget*> controls() const {
    // The factory creates this class only for a ChartPanel, which is what the unchecked cast
    // relies on.
    const auto* panel = static_cast<const ChartPanel*>(widget());
    QList<QWidget*> controls;
    for (QObject* object : panel->children()) {
      auto* control = qobject_cast<QWidget*>(object);
      if (control != nullptr && !control->isWindow() && !panel->isCrosshairLine(control))
        controls.append(control);
    }
    return controls;
  }
};

QAccessibleInterface* chartPanelFactory(const QString& className, QObject* object) {
  if (className == QLatin1String(ChartPanel::staticMetaObject.className()))
    if (auto* panel = qobject_cast<ChartPanel*>(object)) return new ChartPanelAccessible(panel);
  // Null lets Qt go on to its other factories.
  return nullptr;
}

}  // namespace

QString chartPanelName(int index) { return kPanelNames.at(static_cast<std::size_t>(index)); }

QString valueLabelName(int index) { return chartPanelName(index) + QStringLiteral("读数"); }

void presentChartPanelsToReaders() {
  // Each panel's constructor comes here; the static's initialiser runs for the first call alone.
  static const bool installed = [] {
    QAccessible::installFactory(chartPanelFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace app
