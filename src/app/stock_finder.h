#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <string>

#include "quotes/code_table.h"

class QKeyEvent;
class QWidget;

namespace app {

class StockFinderPopup;

// The stock finder of the main window: a code, pinyin initials or a Latin letter typed over the
// chart opens it with that character; the file chosen there is reported.
class StockFinder : public QObject {
  Q_OBJECT

 public:
  // The finder, once opened, is a child of `area`.
  StockFinder(QWidget& window, QWidget& area, const quotes::CodeTable& table);

  // Opens the finder at `topLeft` of the area over the files of `quoteDir` for a letter or
  // digit typed without Ctrl, Alt or Meta, when `chartHasKeys` (no dialog, the quote list or
  // another control has the focus, and the card is hidden). Whether it opened.
  bool open(const QKeyEvent& event, bool chartHasKeys, const std::string& quoteDir, QPoint topLeft);

 signals:
  void fileChosen(const QString& fileName);

 private:
  QWidget& m_area;
  const quotes::CodeTable& m_table;
  StockFinderPopup* m_popup = nullptr;  // once opened
};

}  // namespace app
