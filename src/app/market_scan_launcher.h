#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <string>

#include "quotes/code_table.h"

class QWidget;

namespace app {

class MarketScanWindow;

// "市场扫描" from the main window: the market scan window, made at the first opening and shown
// again after, scanning the quote directory at each opening. A file opened from the scan is
// reported, and the main window then takes the keys on its chart.
class MarketScanLauncher : public QObject {
  Q_OBJECT

 public:
  explicit MarketScanLauncher(QWidget& window);

  void open(const std::string& quoteDir, const quotes::CodeTable& table);
  // The scan window, once opened.
  MarketScanWindow* window() const;
  // Whether the scan window follows the quote directory's changes (on at first).
  void setFollowing(bool following);

 signals:
  void fileChosen(const QString& fileName);

 private:
  void openFile(const QString& fileName);

  QWidget& m_window;
  QPointer<MarketScanWindow> m_scan;  // once opened
  bool m_following = true;
};

}  // namespace app
