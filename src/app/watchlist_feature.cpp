/*
 * Puts the watch lists into the main window: a menu to edit and choose them, a two-tab switch on
 * top of the quote list, and rows for the list tab. Commands go to m_book, which reports its own
 * failures; when it returns that something changed, listsChanged() brings the menu, the tab's
 * name, the rows and the scan window up to date. m_showList, set by the switch, decides whether
 * rows and stepping follow the watch list or the quote directory. The constructor builds the
 * controls, and load() then has to read the lists before there is a current one.
 */
#include "app/watchlist_feature.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/dialogs.h"
#include "app/frm_main.h"
#include "app/market_scan_window.h"
#include "app/settings.h"
#include "base/file_reading.h"
#include "quotes/code_table.h"
#include "quotes/quote_list.h"
#include "quotes/watchlist.h"
#include "quotes/watchlist_file.h"
#include "session/market_scan.h"

namespace app {
namespace {

// A text file to import from is read up to this size (a whole market's table with many columns
// takes a few MB).
constexpr std::size_t kMaxImportBytes = 16 * 1024 * 1024;

// The switch's tabs.
constexpr int kAllTab = 0;
constexpr int kListTab = 1;

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

QString joinCodes(const std::vector<std::string>& codes) {
  QStringList texts;
  for (const std::string& code : codes) texts << fromUtf8(code);
  return texts.join(QLatin1Char(' '));
}

}  // namespace

WatchlistFeature::WatchlistFeature(FrmMain& window, Dialogs& dialogs, QuoteListPane& quoteList)
    : QObject(&window),
      m_window(window),
      m_dialogs(dialogs),
      m_quoteList(quoteList),
      m_list(quoteList.list()),
      m_book(folder(),
             [this](const QString& message) { m_dialogs.showMessage(&m_window, message); }) {
  createMenu();
  createSwitch();
}

WatchlistFeature::~WatchlistFeature() = default;

// Called while m_book is being constructed, so it may use only members initialized before m_book,
// as m_window must be.
QString WatchlistFeature::folder() const {
  return m_window.program().folders.settings + QLatin1Char('/') +
         fromUtf8(std::string(quotes::kWatchlistFolderName));
}

void WatchlistFeature::load() {
  m_book.open();
  // Also builds the menu's list entries for the first time; until then the menu has none.
  listsChanged();
}

void WatchlistFeature::createMenu() {
  // Beside "股票行情", the quote list it switches.
  QMenuBar* bar = m_window.menuBar();
  m_menu = new QMenu(QStringLiteral("自选股"), bar);
  m_menu->setObjectName(QStringLiteral("munWatch"));
  const QList<QAction*> top = bar->actions();
  const auto quoteList = std::find_if(top.begin(), top.end(), [](const QAction* action) {
    return action->objectName() == QLatin1String("munIndex");
  });
  // insertMenu() puts a menu in front of an action, so the action after "munIndex" is needed. When
  // "munIndex" is last or absent this is null, and the menu goes to the end of the bar.
  QAction* before =
      quoteList != top.end() && quoteList + 1 != top.end() ? *(quoteList + 1) : nullptr;
  bar->insertMenu(before, m_menu);
  // For commands that take no argument. The two stepping commands below pass a direction and are
  // connected by hand.
  const auto item = [this](const QString& text, const char* name, const QKeySequence& keys,
                           void (WatchlistFeature::*run)()) {
    QAction* action = m_menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(keys);
    connect(action, &QAction::triggered, this, run);
    return action;
  };
  // Insert adds; removing needs Ctrl, so that a Delete meant elsewhere never takes a stock out.
  item(QStringLiteral("加入自选"), "munWatchAdd", QKeySequence(Qt::Key_Insert),
       &WatchlistFeature::addCurrent);
  item(QStringLiteral("移出自选"), "munWatchRemove", QKeySequence(Qt::CTRL | Qt::Key_Delete),
       &WatchlistFeature::removeCurrent);
  QAction* previous = m_menu->addAction(QStringLiteral("上一只"));
  previous->setObjectName(QStringLiteral("munWatchPrevious"));
  previous->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
  connect(previous, &QAction::triggered, this, [this] { stepStock(-1); });
  QAction* next = m_menu->addAction(QStringLiteral("下一只"));
  next->setObjectName(QStringLiteral("munWatchNext"));
  next->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
  connect(next, &QAction::triggered, this, [this] { stepStock(1); });
  m_menu->addSeparator();
  m_listGroup = new QActionGroup(this);
  m_listGroup->setExclusive(true);
  // The entries for the lists go between the separator above and this one: showLists() inserts
  // each of them in front of m_listsEnd, which keeps them in the order of names().
  m_listsEnd = m_menu->addSeparator();
  item(QStringLiteral("新建分组…"), "munWatchNew", {}, &WatchlistFeature::createList);
  item(QStringLiteral("重命名…"), "munWatchRename", {}, &WatchlistFeature::renameList);
  item(QStringLiteral("删除分组"), "munWatchDelete", {}, &WatchlistFeature::deleteList);
  m_menu->addSeparator();
  item(QStringLiteral("导入…"), "munWatchImport", {}, &WatchlistFeature::importCodes);
  item(QStringLiteral("导出…"), "munWatchExport", {}, &WatchlistFeature::exportList);
}

void WatchlistFeature::showLists() {
  // actions() returns a list of its own, so the group can be emptied while this runs. An old
  // action lives on until the event loop deletes it; its object name is cleared because a new
  // action takes the same "munWatchList" number.
  for (QAction* old : m_listGroup->actions()) {
    m_listGroup->removeAction(old);
    m_menu->removeAction(old);
    // Later: the action may be the one whose trigger runs this.
    old->setObjectName(QString());
    old->deleteLater();
  }
  const QStringList names = m_book.names();
  for (int n = 0; n < names.size(); ++n) {
    auto* choice = new QAction(names[n], m_menu);
    choice->setObjectName(QStringLiteral("munWatchList%1").arg(n));
    choice->setCheckable(true);
    choice->setChecked(names[n] == m_book.currentName());
    m_listGroup->addAction(choice);
    m_menu->insertAction(m_listsEnd, choice);
    // Holds its own copy of the name, as `names` is gone when the action is triggered.
    connect(choice, &QAction::triggered, this, [this, name = names[n]] {
      if (m_book.choose(name)) listsChanged();
    });
  }
}

namespace {

// The quote list's viewport margins, which QAbstractScrollArea keeps for its subclasses: the
// switch lies in the top margin, inside the list's frame, so that the list keeps the place and
// the height the window gives it and the switch shows and hides with it.
struct QuoteListMargins : QListWidget {
  using QAbstractScrollArea::setViewportMargins;
};

}  // namespace

void WatchlistFeature::createSwitch() {
  m_switch = new QTabBar(&m_list);
  m_switch->setObjectName(QStringLiteral("watchlistSwitch"));
  m_switch->setExpanding(true);
  m_switch->setDrawBase(false);
  m_switch->setFocusPolicy(Qt::NoFocus);
  m_switch->addTab(QStringLiteral("全部"));
  m_switch->addTab(fromUtf8(std::string(quotes::kDefaultWatchlistName)));
  // Connected after the tabs are added, because adding the first tab makes it current and already
  // emits currentChanged.
  connect(m_switch, &QTabBar::currentChanged, this, [this](int tab) {
    // Set before the list is filled again, since the row source below reads it.
    m_showList = tab == kListTab;
    // The list's rows can be dragged into another order; the directory's files cannot.
    m_list.setDragDropMode(m_showList ? QAbstractItemView::InternalMove
                                      : QAbstractItemView::NoDragDrop);
    if (m_list.isVisible()) m_window.GZLS();
  });
  // setViewportMargins is protected. The using-declaration above makes its address reachable,
  // while the pointer's type stays that of QAbstractScrollArea, so it can be called on m_list,
  // which is no QuoteListMargins. The declared type also picks the QMargins overload.
  void (QAbstractScrollArea::*setMargins)(const QMargins&) = &QuoteListMargins::setViewportMargins;
  (m_list.*setMargins)(QMargins(0, m_switch->sizeHint().height(), 0, 0));
  // The switch is a plain child outside any layout, so it has to follow the list's width by hand
  // on each resize.
  m_list.installEventFilter(this);
  placeSwitch();
  m_quoteList.setRowSource([this]() -> std::optional<std::vector<QuoteListPane::ShownRow>> {
    // With the first tab chosen no rows are supplied from here.
    if (!m_showList) return std::nullopt;
    return listRows();
  });
  // A row dragged to another place: the list takes that order (each row stands for the code at
  // its place), and is listed again with its numbers after the drop has ended.
  connect(m_list.model(), &QAbstractItemModel::rowsMoved, this,
          [this](const QModelIndex&, int first, int last, const QModelIndex&, int before) {
            // Only a move of a single row is carried over to the list.
            if (!m_showList || first != last) return;
            // `before` counts rows as they were before the move, while the book wants the final
            // place. Dragging row 1 down to between rows 3 and 4 gives before = 4 and to = 3;
            // dragging row 3 up in front of row 1 gives 1 unchanged.
            const int to = before > first ? before - 1 : before;
            if (first < 0 || to < 0) return;
            if (m_book.move(static_cast<std::size_t>(first), static_cast<std::size_t>(to)))
              QMetaObject::invokeMethod(this, &WatchlistFeature::listsChanged,
                                        Qt::QueuedConnection);
          });
}

bool WatchlistFeature::eventFilter(QObject* watched, QEvent* event) {
  // Only watches: the event still reaches the list.
  if (watched == &m_list && event->type() == QEvent::Resize) placeSwitch();
  return QObject::eventFilter(watched, event);
}

// Across the top of the list, inside its frame.
void WatchlistFeature::placeSwitch() {
  // With a frame of 1 and a list 200 pixels wide the switch starts at 1, 1 and is 198 wide. Its
  // height is the same size hint that createSwitch() reserved as the top margin, so it covers no
  // row.
  const int frame = m_list.frameWidth();
  m_switch->setGeometry(frame, frame, std::max(0, m_list.width() - 2 * frame),
                        m_switch->sizeHint().height());
}

// Has to follow every change of the lists or of the current one, as nothing here watches the book.
// It replaces the menu's list actions, including one whose trigger may be running.
void WatchlistFeature::listsChanged() {
  showLists();
  m_switch->setTabText(kListTab, m_book.currentName());
  if (m_showList && m_list.isVisible()) m_quoteList.fill(quoteDir());
  // Unset until attachScanWindow(). The window gets the names and a function for the codes, so a
  // list it does not ask for need not be read from its file.
  if (m_scan)
    m_scan->setWatchlists(m_book.names(), m_book.currentName(),
                          [this](const QString& name) { return m_book.listOf(name).codes(); });
}

void WatchlistFeature::attachScanWindow(MarketScanWindow& scan) {
  m_scan = &scan;
  // Hands over the lists as they are now; otherwise the window would wait for the next change.
  listsChanged();
}

std::vector<std::string> WatchlistFeature::currentCodes() { return m_book.current().codes(); }

const std::string& WatchlistFeature::currentFile() const {
  return m_window.session().currentFile();
}

const std::string& WatchlistFeature::quoteDir() const { return m_window.session().quoteDir(); }

std::optional<std::string> WatchlistFeature::currentCode() const {
  const std::string_view code = quotes::codeOfFileName(currentFile());
  // The view points into the session's file name, so the code is copied before it is returned. A
  // file not named by a stock code has none, and adding or removing it does nothing to the list.
  if (!quotes::isStockCode(code)) return std::nullopt;
  return std::string(code);
}

bool WatchlistFeature::hasQuoteFile(const std::string& code) const {
  // With an error code the check answers false for a path that cannot be examined, where the other
  // overload would throw. The disk is asked on each call, so a file that appears or goes is
  // noticed at the next listing or step.
  std::error_code error;
  return std::filesystem::is_regular_file(
      session::quoteFilePath(quoteDir(), quotes::quoteFileNameOfCode(code)), error);
}

std::vector<QuoteListPane::ShownRow> WatchlistFeature::listRows() {
  const quotes::CodeTable& table = m_window.program().codeTable;
  std::vector<QuoteListPane::ShownRow> rows;
  int number = 0;
  for (const std::string& code : m_book.current().codes()) {
    // Counts codes without a file too, so that row n - 1 stands for code n. The drag handler in
    // createSwitch() uses row indexes as places in the list and would move the wrong code if a row
    // were left out.
    ++number;
    const std::string file = quotes::quoteFileNameOfCode(code);
    const quotes::FileNames names = quotes::namesOfFile(table, file);
    if (hasQuoteFile(code)) {
      rows.push_back({QStringLiteral("%1 %2").arg(number).arg(fromUtf8(names.displayText)), file});
      continue;
    }
    // Listed without a file: shown greyed, and a click on it does nothing.
    QString text = QStringLiteral("%1 %2").arg(number).arg(fromUtf8(code));
    if (!names.name.empty()) text += QLatin1Char(' ') + fromUtf8(names.name);
    rows.push_back({text + QStringLiteral(" (无文件)"), std::nullopt});
  }
  return rows;
}

// The files to step through, in the order of the chosen tab. Codes without a quote file are left
// out here although listRows() shows them, because there is nothing to open. For the other tab the
// directory is read anew, and names the numbering gives no row are skipped.
std::vector<std::string> WatchlistFeature::shownFiles() {
  std::vector<std::string> files;
  if (m_showList) {
    for (const std::string& code : m_book.current().codes())
      if (hasQuoteFile(code)) files.push_back(quotes::quoteFileNameOfCode(code));
    return files;
  }
  quotes::QuoteFileNames names(quoteDir());
  quotes::QuoteListNumbering numbering(m_window.program().codeTable);
  while (const std::optional<std::string> name = names.next())
    if (std::optional<quotes::QuoteListRow> row = numbering.addName(*name))
      files.push_back(std::move(row->fileName));
  return files;
}

void WatchlistFeature::stepStock(int step) {
  const std::vector<std::string> files = shownFiles();
  if (files.empty()) return;
  const auto count = static_cast<std::ptrdiff_t>(files.size());
  const auto found = std::find(files.begin(), files.end(), currentFile());
  std::ptrdiff_t at = 0;
  if (found == files.end())
    at = step > 0 ? 0 : count - 1;  // not among them: the first or the last
  else
    at = ((found - files.begin()) + step + count) % count;
  m_window.openQuoteFile(files[static_cast<std::size_t>(at)]);
}

void WatchlistFeature::addCurrent() {
  const std::optional<std::string> code = currentCode();
  if (!code) {
    m_dialogs.showMessage(
        &m_window,
        QStringLiteral("%1 不是六位代码的行情文件，不能加入自选。").arg(fromUtf8(currentFile())));
    return;
  }
  // A code the list already holds changes nothing, so nothing is redrawn.
  if (m_book.add(*code)) listsChanged();
}

void WatchlistFeature::removeCurrent() {
  if (const std::optional<std::string> code = currentCode(); code && m_book.remove(*code))
    listsChanged();
}

void WatchlistFeature::createList() {
  const QString name = m_dialogs.askText(&m_window, QStringLiteral("新建分组"),
                                         QStringLiteral("请输入新分组的名称:"), QString());
  if (name.isEmpty()) return;
  if (m_book.create(name)) listsChanged();
}

void WatchlistFeature::renameList() {
  const QString current = m_book.currentName();
  const QString name =
      m_dialogs.askText(&m_window, QStringLiteral("重命名分组"),
                        QStringLiteral("请输入分组“%1”的新名称:").arg(current), current);
  // An unchanged name ends here in silence; renameCurrent() would refuse it without a message as
  // well.
  if (name.isEmpty() || name == current) return;
  if (m_book.renameCurrent(name)) listsChanged();
}

void WatchlistFeature::deleteList() {
  const QString current = m_book.currentName();
  // Asking for the size loads the list if need be, so the question names the real number of codes.
  const std::size_t count = m_book.current().size();
  if (!m_dialogs.askYesNo(&m_window,
                          QStringLiteral("确定要删除分组“%1”吗？\n其中的 %2 个代码将一并删除。")
                              .arg(current)
                              .arg(count)))
    return;
  if (m_book.removeCurrent()) listsChanged();
}

void WatchlistFeature::importCodes() {
  const QString path =
      m_dialogs.askOpenFileName(&m_window, QStringLiteral("导入自选股"), QDir::homePath(),
                                QStringLiteral("文本文件 (*.txt *.csv);;所有文件 (*)"));
  if (path.isEmpty()) return;
  const base::FileRead read = base::readRegularFile(path.toStdString(), kMaxImportBytes);
  if (!read.ok()) {
    // The reader's own reason stands for failures other than the three worded below.
    QString reason = fromUtf8(read.reason());
    if (read.status() == base::FileStatus::Missing) reason = QStringLiteral("文件不存在");
    if (read.status() == base::FileStatus::NotRegular) reason = QStringLiteral("不是普通文件");
    if (read.status() == base::FileStatus::TooLarge) reason = QStringLiteral("文件超过 16 MB");
    m_dialogs.showMessage(&m_window, QStringLiteral("无法导入 %1（%2）。").arg(path, reason));
    return;
  }
  // Checked before looking for codes, so that a binary file is named as such and not as a text
  // without codes.
  if (!quotes::looksLikeText(read.value())) {
    m_dialogs.showMessage(&m_window, QStringLiteral("%1 不是文本文件，没有导入。").arg(path));
    return;
  }
  const std::vector<std::string> codes = quotes::codesOfText(read.value());
  if (codes.empty()) {
    m_dialogs.showMessage(&m_window, QStringLiteral("%1 中没有六位股票代码。").arg(path));
    return;
  }
  // Saves once for the whole import, not per code. Codes without a quote file are added as well;
  // the message only names them.
  const std::size_t added = m_book.addAll(codes);
  std::vector<std::string> withoutFile;
  for (const std::string& code : codes)
    if (!hasQuoteFile(code)) withoutFile.push_back(code);
  QString message = QStringLiteral("已从 %1 导入 %2 个代码到分组“%3”")
                        .arg(path)
                        .arg(added)
                        .arg(m_book.currentName());
  // With 10 codes read and 7 added the message tells of the other 3. The comparison also keeps the
  // unsigned subtraction from wrapping.
  if (added < codes.size())
    message += QStringLiteral("（另有 %1 个已在分组中）").arg(codes.size() - added);
  message += QStringLiteral("。");
  if (!withoutFile.empty())
    message += QStringLiteral("\n以下 %1 个代码没有行情文件：%2")
                   .arg(withoutFile.size())
                   .arg(joinCodes(withoutFile));
  m_dialogs.showMessage(&m_window, message);
  if (added > 0) listsChanged();
}

void WatchlistFeature::exportList() {
  const QString name = m_book.currentName();
  const QString path = m_dialogs.askSaveFileName(
      &m_window, QStringLiteral("导出自选股"),
      QDir::homePath() + QLatin1Char('/') + fromUtf8(quotes::watchlistFileName(name.toStdString())),
      QStringLiteral("文本文件 (*.txt)"));
  if (path.isEmpty()) return;
  // Writes the same text as the list's own file, and replaces an existing target only once the new
  // one is complete. Unlike the book's saving, each failure is reported.
  const info::QtOutcome saved =
      saveFileWhole(path, QByteArray::fromStdString(quotes::watchlistText(m_book.current())));
  if (!saved.ok())
    m_dialogs.showMessage(&m_window,
                          QStringLiteral("无法导出到 %1（%2）。").arg(path, saved.reason()));
}

}  // namespace app
