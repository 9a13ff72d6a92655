#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSaveFile>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <cstddef>
#include <memory>

#include "app/download_limits.h"
#include "info/qt_outcome.h"

class QNetworkReply;
class QWidget;

namespace app {

class Dialogs;

// Fetches a stock code table over HTTP into a temporary file beside the target. A reply is
// good when it is complete: no network error, status 200, within the size limit, as many bytes
// as Content-Length announced, and at least one record in the text. Any failure discards the
// temporary file, so the target stays as it was; a good reply waits there until the caller,
// having seen what came (received()), commits it over the target or discards it.
// Redirects are not followed: a code table is served where it was asked for.
class CodeDownload : public QObject {
  Q_OBJECT

 public:
  explicit CodeDownload(DownloadLimits limits = {}, QObject* parent = nullptr);
  ~CodeDownload() override;

  // What a good reply brought.
  struct Received {
    std::size_t records = 0;   // stock records in the text (quotes::countStockRecords)
    bool endVerified = false;  // its end was announced: Content-Length, or HTTP/2's stream end
  };

  // Starts the download. `finished` follows exactly once, possibly before start() returns
  // (an address that is not http or https, a target that cannot be written). The reason of a
  // failure is in words for the user. A download that has not been committed is discarded.
  void start(const QUrl& url, const QString& targetPath);

  // After a good reply: what came.
  const Received& received() const { return m_received; }
  // After a good reply: replaces the target with it. The reason of a failure is in words.
  info::QtOutcome commit();
  // After a good reply: drops it; the target stays as it was.
  void discard();

  // Stops a running download; it finishes with the reason "已取消".
  void cancel();

  bool isRunning() const { return m_reply != nullptr; }
  // The outcome of the download; until it has finished, a failure without a reason.
  const info::QtOutcome& result() const { return m_result; }

 signals:
  // Bytes so far and the announced total (-1 when the server did not announce one).
  void progress(qint64 received, qint64 total);
  void finished(const info::QtOutcome& result);

 private:
  void onMetaDataChanged();
  void onReadyRead();
  void onReplyFinished();
  void abortWith(const QString& reason);
  info::QtOutcome judgeReply();
  void finish(info::QtOutcome result);

  DownloadLimits m_limits;
  QNetworkAccessManager m_network;
  QNetworkReply* m_reply = nullptr;
  std::unique_ptr<QSaveFile> m_file;
  QTimer m_deadline;
  QByteArray m_body;
  QString m_abortReason;  // set when this side ended the transfer
  QString m_writeError;   // set when the temporary file refused bytes
  info::QtOutcome m_result = info::QtOutcome::failure({});
  Received m_received;
};

// Runs `download` of `url` for `targetPath` while a modal progress dialog with a cancel button
// is shown over `parent`; the window keeps being painted, as the wait runs an event loop. A good
// reply is left for the caller to commit.
info::QtOutcome downloadWithProgress(QWidget* parent, CodeDownload& download, const QUrl& url,
                                     const QString& targetPath);

// The question to ask before a good reply of `received` records replaces a table of
// `oldRecords`; empty when it replaces it without asking. Asked when the reply's end could not be
// verified (a body ended only by the connection may have been cut off at a line end), and in any
// case when the new table holds fewer than half the old one's records.
QString replacementQuestion(const CodeDownload::Received& received, std::size_t oldRecords);

// "更新代码"'s download: ServerBaseUrl followed by "dm.txt" into `targetPath`, with the progress
// dialog, then replacementQuestion asked through `dialogs` (No keeps the old table: a failure
// without a reason). A base address that cannot be used (see info::serverAddress) is refused
// before anything is asked of any server, the reason naming the address.
info::QtOutcome downloadCodeTable(QWidget* parent, Dialogs& dialogs, const QString& serverBaseUrl,
                                  const QString& targetPath, const DownloadLimits& limits);

}  // namespace app
