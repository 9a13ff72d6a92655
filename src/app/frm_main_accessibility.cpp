// The chart for screen readers: each panel's accessible description tells what the status bar
// shows (app/chart_accessibility.h). A new description is announced to readers as a change of
// it, and each status panel's label announces its own new text (QLabel). A key that walks the
// crosshair announces the bar even when it stays the same (at the end of the series), so that a
// reader hears where the walk stands after every key.
#include <QAccessible>

#include "analysis/reader_description.h"
#include "app/frm_main.h"

namespace app {

void FrmMain::describeChartsForReaders() {
  const QString description = QString::fromStdString(analysis::readerDescription(m_statusTexts));
  for (ChartPanel* panel : m_panels)
    if (panel->accessibleDescription() != description) panel->setAccessibleDescription(description);
}

void FrmMain::announceBarToReaders() {
  // To the chart that has the keys, where the reader is.
  auto* chart = qobject_cast<ChartPanel*>(focusWidget());
  if (chart == nullptr) chart = m_panels[0];
  QAccessibleEvent event(chart, QAccessible::DescriptionChanged);
  QAccessible::updateAccessibility(&event);
}

}  // namespace app
