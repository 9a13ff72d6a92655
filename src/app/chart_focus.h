#pragma once

class QWidget;

namespace app {

// The keyboard of the chart. The chart panels take the focus by a click and by Tab, and the
// window's own focus is the price panel's (its focus proxy), so the keys that a chart panel does
// not use reach the window's key handler. A control that is hidden with the focus (the quote
// list after a click, the stock finder, the card) leaves it to the next control that takes
// focus, a chart panel when no other is shown; the window's handlers that close a control give
// the keys to the chart explicitly all the same.
void makeChartPanelsTakeTheKeys(QWidget& window, QWidget& pricePanel);

// Gives the keys to the chart: the focus to the price panel unless a chart panel has it. In a
// window that is not active, the focus it will get back when activated.
void giveKeysToChart(QWidget& window);

// Whether keys typed into `window` go to the chart: its focus is on a chart panel or on no
// control that is shown.
bool chartHasTheKeys(const QWidget& window);

}  // namespace app
