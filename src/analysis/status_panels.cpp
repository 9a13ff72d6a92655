/*
 * Turns a caption into panel texts, showCaption passing its bar on to showBar, while the verdict
 * is set separately by showVerdict. Nothing here clears a panel, so a length or volume that is
 * absent leaves the earlier text standing.
 */
#include "analysis/status_panels.h"

namespace analysis {

void StatusPanels::showCaption(const Caption& caption) {
  set(kNamePanel, caption.name);
  if (caption.kn) set(kLengthPanel, "KN=" + std::to_string(*caption.kn));
  if (caption.bar) showBar(*caption.bar);
  set(kPeriodPanel, caption.period);
}

void StatusPanels::showBar(const CaptionBar& bar) {
  set(kDatePanel, formatDateCell(bar.date));
  set(kOpenPanel, "开盘: " + formatValueCell(bar.open));
  set(kHighPanel, "最高: " + formatValueCell(bar.high));
  set(kLowPanel, "最低: " + formatValueCell(bar.low));
  set(kClosePanel, "收盘: " + formatValueCell(bar.close));
  if (bar.volume) set(kVolumePanel, "成交量: " + formatValueCell(*bar.volume));
}

void StatusPanels::showVerdict(const Caption& caption) { set(kSignalPanel, caption.verdict); }

}  // namespace analysis
