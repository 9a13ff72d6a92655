// Quote files from outside the window: the one the command line names, opened at start, and
// one dropped on the window. Either becomes CurrentFile, and its directory the quote directory
// for the rest of the run (TPATH gives it; set.ini is left as it is). A drop is taken only of
// exactly one local file that is a quote file: a name ending with ".txt" and a regular file
// (a directory, a FIFO or a device is refused without being opened); it then loads as a click
// in the quote file list does: Data, draw 0, 2, 1, the list hidden.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>
#include <optional>

#include "app/command_line.h"
#include "app/frm_main.h"
#include "app/settings.h"

namespace app {
namespace {

std::optional<QString> droppedQuoteFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return std::nullopt;
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return std::nullopt;
  const QString path = urls.front().toLocalFile();
  if (!isQuoteFileName(path) || !QFileInfo(path).isFile()) return std::nullopt;
  return path;
}

}  // namespace

void FrmMain::takeQuoteFile(const QString& path) {
  const QFileInfo file(path);
  m_runQuoteDir = withSeparator(file.absolutePath().toStdString());
  m_state.quoteDir = *m_runQuoteDir;
  setCurrentFile(file.fileName().toStdString());
}

void FrmMain::dragEnterEvent(QDragEnterEvent* event) {
  if (droppedQuoteFile(event->mimeData())) event->acceptProposedAction();
}

void FrmMain::dragMoveEvent(QDragMoveEvent* event) {
  if (droppedQuoteFile(event->mimeData())) event->acceptProposedAction();
}

void FrmMain::dropEvent(QDropEvent* event) {
  const std::optional<QString> path = droppedQuoteFile(event->mimeData());
  if (!path) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  takeQuoteFile(*path);
  openQuoteFile(m_state.currentFile);
  m_listFill->stop();
  m_list->hide();
}

}  // namespace app
