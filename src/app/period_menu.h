#pragma once

#include <QObject>
#include <optional>
#include <string>
#include <vector>

#include "analysis/period_bars.h"
#include "app/settings.h"

class QAction;
class QActionGroup;
class QMenu;
class QTimer;
class QWidget;

namespace app {

// The menu "周期" and F8: which bars the chart is built from, the file's own ("原始") or those
// of a longer period built from them (周线, 月线 from a daily file; 15, 30, 60 分钟 from a minute
// file). The choice is kept in quorvel.ini and across files: the window's session shows it for
// every file it applies to (session::PeriodFit::OwnBars), and a file it does not apply to shows
// its own bars with the choice kept for the next one. Items that do not apply to the current file
// are disabled, with the reason as their tooltip; F8 steps through the items that apply, back to
// 原始 after the last.
//
//   auto* periods = new PeriodMenu(folders, window);
//   menuBar->addMenu(periods->menu());
//   session.setPeriod(periods->choice(), session::PeriodFit::OwnBars);
//   connect(periods, &PeriodMenu::periodChosen, window, [...](bool barsChange) {
//     if (barsChange) apply(session.showPeriod(periods->choice(), session::PeriodFit::OwnBars));
//     else session.setPeriod(periods->choice(), session::PeriodFit::OwnBars);
//   });
//   // after every load: periods->showFile(session.filePeriod());
class PeriodMenu : public QObject {
  Q_OBJECT

 public:
  // The menu's items, in the menu's order: 原始 first, then analysis::builtPeriods().
  static constexpr int kItems = 6;
  static constexpr int kSaveDelayMs = 400;

  // Reads the kept choice; the menu and the F8 action belong to `window`.
  PeriodMenu(ProgramFolders folders, QWidget& window);
  // Keeps a choice not yet written.
  ~PeriodMenu() override;
  PeriodMenu(const PeriodMenu&) = delete;
  PeriodMenu& operator=(const PeriodMenu&) = delete;

  QMenu* menu() const { return m_menu; }

  // The chosen period (empty: the file's own bars), whether or not it applies to this file.
  std::optional<analysis::BuiltPeriod> choice() const { return m_choice; }
  // The period whose bars are shown: the choice when it applies to the current file.
  std::optional<analysis::BuiltPeriod> shownPeriod() const;

  // A file of period `filePeriod` ("日线" ..., empty when not recognised) was loaded: the items
  // enabled for it, the shown period checked.
  void showFile(std::string filePeriod);

  // Chooses menu item `item` (0 原始, 1 周线 ... 5 60分钟) as its click does: announced by
  // periodChosen, and kept in quorvel.ini once no other choice has followed for kSaveDelayMs
  // (F8 held down writes the file once), or when the menu goes; nothing for an item that does
  // not apply.
  void choose(int item);
  // F8: the next item that applies after the shown one, 原始 after the last.
  void chooseNext();

 signals:
  // The user chose another period; when `barsChange`, the current file is shown in another
  // period and the chart is to be built again from its bars.
  void periodChosen(bool barsChange);

 private:
  void enableItems();
  void saveChoice();
  static std::optional<analysis::BuiltPeriod> periodOfItem(int item);

  ProgramFolders m_folders;
  QMenu* m_menu = nullptr;
  QActionGroup* m_group = nullptr;
  QTimer* m_save = nullptr;  // writes the choice a while after the last one
  std::vector<QAction*> m_items;
  std::optional<analysis::BuiltPeriod> m_choice;
  std::string m_filePeriod;  // the current file's own period ("日线" ...), empty when unknown
  bool m_loaded = false;     // a file has been loaded
};

}  // namespace app
