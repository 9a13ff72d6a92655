// Quote files from outside the window: the one the command line names, opened at start, and
// one dropped on the window. Either becomes CurrentFile, and its directory the quote directory
// for the rest of the run (TPATH gives it; set.ini is left as it is). A drop is taken only of
// exactly one local file that is a quote file: a name ending with ".txt" and a regular file
// (a directory, a FIFO or a device is refused without being opened); it then loads as a click
// in the quote file list does: Data, draw 0, 2, 1, the list hidden.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "app/command_line.h"
#include "app/frm_main.h"
#include "app/quote_list_pane.h"

namespace app {
namespace {

// The bytes of the local file a file: URL names. The path's percent-decoded bytes are the name's
// own (a file manager encodes them so); toLocalFile() decodes them as UTF-8, and a name that is
// not UTF-8 then names no file.
std::string localFileBytes(const QUrl& url) {
  const QString host = url.host();
  if (!host.isEmpty() && host != QLatin1String("localhost"))
    return QFile::encodeName(url.toLocalFile()).toStdString();  // "//host/path"
  return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

std::optional<std::string> droppedQuoteFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return std::nullopt;
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return std::nullopt;
  std::string path = localFileBytes(urls.front());
  std::error_code error;
  if (!isQuoteFileName(QFile::decodeName(QByteArray::fromStdString(path))) ||
      !std::filesystem::is_regular_file(path, error))
    return std::nullopt;
  return path;
}

}  // namespace

void FrmMain::takeQuoteFile(const std::string& path) {
  const QuoteDirSetting::FileInDir taken = m_quoteDirs.useDirectoryOf(path);
  m_session.setQuoteDir(taken.dir);
  setCurrentFile(taken.fileName);
}

void FrmMain::dragEnterEvent(QDragEnterEvent* event) {
  if (droppedQuoteFile(event->mimeData())) event->acceptProposedAction();
}

void FrmMain::dragMoveEvent(QDragMoveEvent* event) {
  if (droppedQuoteFile(event->mimeData())) event->acceptProposedAction();
}

void FrmMain::dropEvent(QDropEvent* event) {
  const std::optional<std::string> path = droppedQuoteFile(event->mimeData());
  if (!path) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  takeQuoteFile(*path);
  openQuoteFile(m_session.currentFile());
  m_quoteList->close();
}

}  // namespace app
