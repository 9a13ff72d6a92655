#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "quotes/watchlist.h"

namespace app {

// The watch lists (自选股分组) of the program: one file per list in `folder`
// (quotes::watchlistFileName), the default list "自选股" there from the first start on (its file
// written with its first code), one list the current one. Each list is read once, when first
// needed, and kept for the run: every change is written to its file at once, whole (saveFileWhole),
// and the list in memory stays what the user made of it even when the write fails. A file that is
// not a list (not text, over 1 MB, unreadable) is never written over: it is set aside as
// NAME.txt.bad and the list starts empty. What goes wrong is told through `tell`; a failed write
// only the first time in a run.
class WatchlistBook {
 public:
  using Tell = std::function<void(const QString& message)>;

  WatchlistBook(QString folder, Tell tell);

  // Finds the lists of the folder, with the default list when there is none; the default list
  // (else the first) becomes the current one. Writes nothing.
  void open();

  const QString& folder() const { return m_folder; }
  QStringList names() const;
  const QString& currentName() const { return m_current; }
  const quotes::Watchlist& current() { return listOf(m_current); }
  // The list of that name (an empty one for a name that is no list).
  const quotes::Watchlist& listOf(const QString& name);
  QString pathOf(const QString& name) const;

  // Makes the list of that name the current one; false when there is none.
  bool choose(const QString& name);

  // Edits of the current list, each written at once; false when nothing changed.
  bool add(const std::string& code);
  bool remove(const std::string& code);
  bool move(std::size_t from, std::size_t to);
  // Appends the codes the current list does not hold yet, in their order; how many.
  std::size_t addAll(const std::vector<std::string>& codes);

  // A new empty list, which becomes the current one; false (told why) for a name that cannot be
  // a list's or that a list has.
  bool create(const QString& name);
  // Gives the current list another name (its file is renamed); false, told why, when it cannot.
  bool renameCurrent(const QString& name);
  // Deletes the current list and its file; the default list (else the first) becomes current,
  // and an empty default list is there again when none is left.
  bool removeCurrent();

 private:
  struct Entry {
    quotes::Watchlist list;
    bool loaded = false;
    bool mayWrite = true;  // false for a file that could not be set aside
  };

  Entry& entryOf(const QString& name);
  void load(const QString& name, Entry& entry);
  void save(const QString& name, Entry& entry);
  bool makeFolder();
  bool checkNewName(const QString& name);
  void chooseFirst();

  QString m_folder;
  Tell m_tell;
  std::map<QString, Entry> m_lists;  // by name; the order of names() is its own
  QString m_current;
  bool m_toldSaveFailure = false;
};

}  // namespace app
