#pragma once

#include <QObject>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace info {
class InfoCard;
}

namespace app {

class Dialogs;
struct Program;

// The information card PIC_GP over the charts: "基本信息" shows the stock's basic information
// (StockInfo) from the code table on the card; a click on the card hides it and gives the keys
// back to the chart.
class InfoCardPane : public QObject {
  Q_OBJECT

 public:
  // The card is a hidden child of `area`; messages are the window's.
  InfoCardPane(QWidget& window, QWidget& area, double twipsPerPixel, Program& program,
               Dialogs& dialogs);

  info::InfoCard& card() const { return *m_card; }
  bool isVisible() const;
  // The card's texts: the code table's row of the stock last shown.
  const std::vector<std::string>& stockInfo() const { return m_stockInfo; }

  // "基本信息" for the stock of the file shown (none for an index or an unknown file).
  void open(const std::optional<std::string>& stockCode);
  // Draws the card from StockInfo.
  void draw();
  // The click on the card.
  void close();

 signals:
  void clicked();

 private:
  QWidget& m_window;
  Program& m_program;
  Dialogs& m_dialogs;
  info::InfoCard* m_card = nullptr;
  std::vector<std::string> m_stockInfo;
};

}  // namespace app
