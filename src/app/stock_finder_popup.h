#pragma once

#include <QFrame>
#include <QPoint>
#include <QString>
#include <string>
#include <vector>

#include "quotes/code_table.h"
#include "quotes/stock_finder.h"

class QLabel;
class QLineEdit;
class QListWidget;

namespace app {

// The stock finder over the chart area: an input line and the quote files that match what is
// typed (quotes::StockFinder), at most ten, or the line "无匹配" when nothing matches. ↑ / ↓ choose
// a match (the first at the start), Enter or a click on a match reports it by fileChosen and closes
// the finder; Esc, a click elsewhere or the input losing the focus closes it with nothing chosen. A
// child widget of the window, so that window managers leave it alone.
class StockFinderPopup : public QFrame {
  Q_OBJECT

 public:
  explicit StockFinderPopup(QWidget* parent);

  // Shows the finder with its top-left corner at `topLeft` of the parent (moved in as far as it
  // must to stay inside), over the quote files `quoteDir` holds now, named from `table`, with
  // `typed` in the input line and its matches listed, those of `listedCodes` (the current watch
  // list's) first.
  void open(const quotes::CodeTable& table, const std::string& quoteDir, QPoint topLeft,
            const QString& typed, std::vector<std::string> listedCodes = {});
  // Hides the finder; the window gets the focus back when the input had it.
  void dismiss();

  QLineEdit* input() const { return m_input; }
  QListWidget* matches() const { return m_matches; }
  // "无匹配", shown instead of the list when something is typed and nothing matches it.
  QLabel* noMatch() const { return m_noMatch; }

 signals:
  void fileChosen(const QString& fileName);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showMatches(const QString& query);
  void moveChoice(int step);
  void choose(int row);
  bool takeInputKey(int key);
  void placeInsideParent();

  QLineEdit* m_input = nullptr;
  QListWidget* m_matches = nullptr;
  QLabel* m_noMatch = nullptr;
  quotes::StockFinder m_finder;
  std::vector<std::string> m_listed;  // codes whose matches come first
  QPoint m_anchor;                    // where open() put the top-left corner
  bool m_dismissing = false;
};

}  // namespace app
