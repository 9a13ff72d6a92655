#pragma once

#include <QObject>
#include <QPointer>
#include <optional>
#include <string>
#include <vector>

#include "app/quote_list_pane.h"
#include "app/watchlist_book.h"

class QAction;
class QActionGroup;
class QListWidget;
class QMenu;
class QTabBar;

namespace app {

class Dialogs;
class FrmMain;
class MarketScanWindow;

// "自选股" of the main window: the watch lists (WatchlistBook, in the settings folder's
// watchlists/), the menu with 加入自选 (Insert) / 移出自选 (Ctrl+Delete) for the current stock, the
// lists to choose from, 新建分组… / 重命名… / 删除分组 and 导入… / 导出…; the quote list's switch
// 全部 / the current list at its top; Ctrl+↑ / Ctrl+↓ to the previous / next stock of what the
// quote list shows, wrapping, without opening it; and the current list's codes for the finder and
// the market scan's "只看自选".
class WatchlistFeature : public QObject {
  Q_OBJECT

 public:
  // `quoteList` is the quote list pane, whose rows the list gives while the switch is on it; the
  // menu goes into the window's menu bar.
  WatchlistFeature(FrmMain& window, Dialogs& dialogs, QuoteListPane& quoteList);
  ~WatchlistFeature() override;

  // Reads the lists (the load handler's step): the default list is made at the first start.
  void load();

  WatchlistBook& book() { return m_book; }
  // Whether the quote list shows the current list (the switch on it) rather than all files.
  bool showsList() const { return m_showList; }
  // The current list's codes, for the finder's order.
  std::vector<std::string> currentCodes();

  // "只看自选" of the market scan window, kept up to date with the lists.
  void attachScanWindow(MarketScanWindow& scan);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createMenu();
  void createSwitch();
  void placeSwitch();
  void showLists();
  void listsChanged();
  QString folder() const;
  // The window's CurrentFile and QuoteDir.
  const std::string& currentFile() const;
  const std::string& quoteDir() const;
  std::optional<std::string> currentCode() const;
  // The quote files, without directory, in the order the quote list shows them now.
  std::vector<std::string> shownFiles();
  bool hasQuoteFile(const std::string& code) const;
  // The quote list's rows with the switch on the list: its stocks in the list's order, a code
  // without a quote file greyed "(无文件)" and not to be chosen.
  std::vector<QuoteListPane::ShownRow> listRows();

  void addCurrent();
  void removeCurrent();
  void stepStock(int step);
  void createList();
  void renameList();
  void deleteList();
  void importCodes();
  void exportList();

  FrmMain& m_window;
  Dialogs& m_dialogs;
  QuoteListPane& m_quoteList;
  QListWidget& m_list;
  WatchlistBook m_book;
  bool m_showList = false;

  QMenu* m_menu = nullptr;
  QAction* m_listsEnd = nullptr;  // the separator after the lists
  QActionGroup* m_listGroup = nullptr;
  QTabBar* m_switch = nullptr;
  int m_listTop = 0;            // where the window lays the list out from
  int m_placedListHeight = -1;  // the list's height as the switch last left it
  bool m_placing = false;
  QPointer<MarketScanWindow> m_scan;
};

}  // namespace app
