/*
 * Keeps the watch lists in a map by name, where an entry starts as a bare name and gets its codes
 * from its file on first use. open() has to run first: it fills the map and sets the current list,
 * which the edits then work on. An edit changes the list in memory and, when that changed
 * something, writes the whole file. Renaming and deleting act on the file before the map, so a
 * refusal by the file system leaves the lists as they were.
 */
#include "app/watchlist_book.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <utility>

#include "app/settings.h"
#include "quotes/watchlist_file.h"

namespace app {
namespace {

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }
QString fromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const QString& defaultName() {
  static const QString name = fromUtf8(quotes::kDefaultWatchlistName);
  return name;
}

}  // namespace

WatchlistBook::WatchlistBook(QString folder, Tell tell)
    : m_folder(std::move(folder)), m_tell(std::move(tell)) {}

void WatchlistBook::open() {
  m_lists.clear();
  // Indexing the map makes an unloaded entry for each name; the file is read when entryOf() first
  // asks for it.
  for (const std::string& name : quotes::watchlistNames(m_folder.toStdString()))
    m_lists[fromUtf8(name)];
  // The first start, or every list deleted: the default list, whose file is written with its
  // first code.
  if (m_lists.empty()) m_lists[defaultName()];
  chooseFirst();
}

QStringList WatchlistBook::names() const {
  std::vector<std::string> names;
  names.reserve(m_lists.size());
  for (const auto& [name, entry] : m_lists) names.push_back(name.toStdString());
  // The default list comes first, the others follow in the byte order of their UTF-8 names, which
  // can differ from the map's UTF-16 order.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const bool aDefault = a == quotes::kDefaultWatchlistName;
    const bool bDefault = b == quotes::kDefaultWatchlistName;
    if (aDefault != bDefault) return aDefault;
    return a < b;
  });
  QStringList shown;
  for (const std::string& name : names) shown << fromUtf8(name);
  return shown;
}

QString WatchlistBook::pathOf(const QString& name) const {
  return m_folder + QLatin1Char('/') + fromUtf8(quotes::watchlistFileName(name.toStdString()));
}

const quotes::Watchlist& WatchlistBook::listOf(const QString& name) {
  static const quotes::Watchlist none;
  // Checked first because entryOf() indexes the map and would add a list under an unknown name.
  if (!m_lists.contains(name)) return none;
  return entryOf(name).list;
}

WatchlistBook::Entry& WatchlistBook::entryOf(const QString& name) {
  Entry& entry = m_lists[name];
  if (!entry.loaded) load(name, entry);
  return entry;
}

void WatchlistBook::load(const QString& name, Entry& entry) {
  // Set before reading, so a file that fails is neither read nor reported a second time.
  entry.loaded = true;
  const QString path = pathOf(name);
  quotes::WatchlistRead read = quotes::readWatchlistFile(path.toStdString());
  if (read.ok()) {
    entry.list = std::move(read.value());
    return;
  }
  entry.list = quotes::Watchlist();
  if (!quotes::isSetAsideStatus(read.status())) return;  // missing: an empty list
  const base::Result<std::string> aside = quotes::setAsideFile(path.toStdString());
  if (aside.ok()) {
    m_tell(
        QStringLiteral("自选股分组“%1”的文件 %2 无法使用（%3），已改名为 %4 保留，分组从空开始。")
            .arg(name, path, fromUtf8(read.reason()), fromUtf8(aside.value())));
    return;
  }
  // Never written over: the list lives in memory for this run.
  entry.mayWrite = false;
  m_tell(QStringLiteral("自选股分组“%1”的文件 %2 无法使用（%3），也无法改名（%4）；分组从空开始，"
                        "本次运行不会写入这个文件。")
             .arg(name, path, fromUtf8(read.reason()), fromUtf8(aside.reason())));
}

bool WatchlistBook::makeFolder() { return QDir().mkpath(m_folder); }

void WatchlistBook::save(const QString& name, Entry& entry) {
  // load() has already told the user that this list is not written, so the edit stays in memory
  // without another message.
  if (!entry.mayWrite) return;
  const QString path = pathOf(name);
  // Stands as the result unless the folder can be made; then the outcome of the write replaces it.
  info::QtOutcome saved = info::QtOutcome::failure(QStringLiteral("无法建立目录 ") + m_folder);
  if (makeFolder())
    saved = saveFileWhole(path, QByteArray::fromStdString(quotes::watchlistText(entry.list)));
  if (saved.ok() || m_toldSaveFailure) return;
  m_toldSaveFailure = true;
  m_tell(QStringLiteral("自选股无法保存到 %1（%2）。本次运行中的分组照常使用，但改动不会保存。")
             .arg(path, saved.reason()));
}

bool WatchlistBook::choose(const QString& name) {
  if (!m_lists.contains(name)) return false;
  m_current = name;
  entryOf(name);
  return true;
}

void WatchlistBook::chooseFirst() {
  const QStringList all = names();
  m_current = all.isEmpty() ? QString() : all.front();
  // Loads the list now, so trouble with its file is told here and not at the first edit.
  if (!m_current.isEmpty()) entryOf(m_current);
}

bool WatchlistBook::add(const std::string& code) {
  Entry& entry = entryOf(m_current);
  if (!entry.list.add(code)) return false;
  save(m_current, entry);
  return true;
}

bool WatchlistBook::remove(const std::string& code) {
  Entry& entry = entryOf(m_current);
  if (!entry.list.remove(code)) return false;
  save(m_current, entry);
  return true;
}

bool WatchlistBook::move(std::size_t from, std::size_t to) {
  Entry& entry = entryOf(m_current);
  if (from == to || !entry.list.move(from, to)) return false;
  save(m_current, entry);
  return true;
}

std::size_t WatchlistBook::addAll(const std::vector<std::string>& codes) {
  Entry& entry = entryOf(m_current);
  const std::size_t added = entry.list.addAll(codes);
  if (added > 0) save(m_current, entry);
  return added;
}

bool WatchlistBook::checkNewName(const QString& name) {
  if (!quotes::isWatchlistName(name.toStdString())) {
    m_tell(QStringLiteral("分组名称“%1”不能使用：名称为 1 到 %2 个字符，不含 / \\ 和控制字符，"
                          "不以 . 开头，首尾没有空格。")
               .arg(name)
               .arg(quotes::kMaxWatchlistNameCharacters));
    return false;
  }
  // The map knows only the files found by open() and the lists made since. The check on disk also
  // catches a file that appeared later, which save() would otherwise replace.
  if (m_lists.contains(name) || QFile::exists(pathOf(name))) {
    m_tell(QStringLiteral("已有名为“%1”的分组。").arg(name));
    return false;
  }
  return true;
}

bool WatchlistBook::create(const QString& name) {
  if (!checkNewName(name)) return false;
  Entry& entry = m_lists[name];
  // There is no file to read yet. The list exists and becomes current even if the write below
  // fails.
  entry.loaded = true;
  save(name, entry);
  m_current = name;
  return true;
}

bool WatchlistBook::renameCurrent(const QString& name) {
  if (name == m_current || !checkNewName(name)) return false;
  // A copy, since the map's entry is erased before this one is stored under the new name. Loading
  // comes before the check for the file: an unusable file may be set aside here, and then the new
  // name gets a freshly written empty list.
  Entry entry = entryOf(m_current);
  const QString from = pathOf(m_current);
  if (QFile::exists(from)) {
    if (!entry.mayWrite || !QFile::rename(from, pathOf(name))) {
      m_tell(
          QStringLiteral("分组“%1”无法改名为“%2”：文件 %3 不能改名。").arg(m_current, name, from));
      return false;
    }
  } else {
    save(name, entry);  // never written so far (a folder that could not be written)
  }
  m_lists.erase(m_current);
  m_lists[name] = std::move(entry);
  m_current = name;
  return true;
}

bool WatchlistBook::removeCurrent() {
  const QString path = pathOf(m_current);
  // Loading may set an unusable file aside, and then nothing is left at `path` to delete. If that
  // failed, mayWrite is false and the deletion is refused.
  Entry& entry = entryOf(m_current);
  if (QFile::exists(path) && (!entry.mayWrite || !QFile::remove(path))) {
    m_tell(QStringLiteral("分组“%1”的文件 %2 无法删除。").arg(m_current, path));
    return false;
  }
  // `entry` refers into the map and must not be used from here on.
  m_lists.erase(m_current);
  if (m_lists.empty()) m_lists[defaultName()];
  chooseFirst();
  return true;
}

}  // namespace app
