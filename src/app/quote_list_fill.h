#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "app/quote_dir_watch.h"
#include "quotes/code_table.h"
#include "quotes/quote_list.h"

class QListWidget;
class QListWidgetItem;
class QTimer;

namespace app {

// Fills the quote file list (LST_GZ) from the quote directory without blocking the window: names
// are added for a slice of about kSliceMs, then pending events run before the next slice, so a
// whole market's directory is listed in a few slices while input and painting stay served. Each
// start begins a new filling and ends the one before it; a stopped filling adds no further rows.
//
// While it follows the directory (on unless told), a shown list follows the files added to and
// removed from it in place: its rows become those a new filling would give (the numbering and
// the order of the directory), rows of files still there are kept, with their selection.
class QuoteListFill : public QObject {
  Q_OBJECT

 public:
  // How long one slice adds names before it lets pending events run.
  static constexpr int kSliceMs = 4;

  // `list` and `listFileNames` are the window's; `table` names the stocks. The list is set to
  // rows of one height, which keeps its layout after each added row cheap.
  QuoteListFill(QListWidget& list, std::map<int, std::string>& listFileNames,
                const quotes::CodeTable& table, QObject* parent = nullptr);
  ~QuoteListFill() override;

  // Clears the list and the stored names, then lists `quoteDir` from the next event-loop turn on.
  void start(const std::string& quoteDir);

  // Ends the running filling, if any; the rows listed so far stay.
  void stop();
  // The list shows rows of another source now (a watch list): the filling ends and the
  // directory is no longer followed into the list, until the next start.
  void leave();

  bool isRunning() const { return m_names != nullptr; }

  // Whether the shown list follows its directory's files. Off: it lists what the directory held
  // when it was filled, until the next filling.
  void setFollowing(bool following);
  bool isFollowing() const { return m_following; }
  // How long names that come and go are gathered before the list follows them.
  static constexpr int kGatherMs = 100;

  // The number of a row this filling added, kept beside its text (the text is not read back);
  // empty for a row without one.
  static std::optional<int> rowNumberOf(const QListWidgetItem& row);
  // Adds a row with its text and, for a row that can be chosen, its number.
  static QListWidgetItem* addRow(QListWidget& list, const QString& text, std::optional<int> number);

 signals:
  // The directory has no further name.
  void finished();
  // The shown list has followed its directory.
  void relisted();

 private:
  void scheduleStep();
  void step(unsigned generation);
  void addRow(quotes::QuoteListRow row);
  // A name came or went (or anything may have changed, for an empty name).
  void take(const std::string& name, FileEvent event);
  void relistSoon();
  void relist();

  QListWidget& m_list;
  std::map<int, std::string>& m_listFileNames;
  const quotes::CodeTable& m_table;
  unsigned m_generation = 0;
  std::unique_ptr<quotes::QuoteFileNames> m_names;
  std::unique_ptr<quotes::QuoteListNumbering> m_numbering;

  bool m_following = true;
  std::string m_dir;                          // the directory of the last filling
  std::unordered_set<std::string> m_counted;  // the names it counted
  QuoteDirWatch* m_watch = nullptr;
  QTimer* m_gather = nullptr;  // runs only while names that came or went wait
  bool m_relistAfterFill = false;
};

}  // namespace app
