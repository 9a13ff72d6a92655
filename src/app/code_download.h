#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSaveFile>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "app/download_limits.h"
#include "info/qt_outcome.h"

class QNetworkReply;
class QWidget;

namespace app {

// Fetches a stock code table over HTTP into a file, replacing the file only when the reply is
// complete and good: no network error, status 200, as many bytes as Content-Length announced,
// within the size limit, and at least one record in the text. The body is streamed into a
// temporary file beside the target; any failure discards it, so the target stays as it was.
// Redirects are not followed: a code table is served where it was asked for.
class CodeDownload : public QObject {
  Q_OBJECT

 public:
  explicit CodeDownload(DownloadLimits limits = {}, QObject* parent = nullptr);
  ~CodeDownload() override;

  // Starts the download. `finished` follows exactly once, possibly before start() returns
  // (an address that is not http or https, a target that cannot be written). The reason of a
  // failure is in words for the user.
  void start(const QUrl& url, const QString& targetPath);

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
};

// Downloads `url` into `targetPath` while a modal progress dialog with a cancel button is
// shown over `parent`; the window keeps being painted, as the wait runs an event loop.
info::QtOutcome downloadWithProgress(QWidget* parent, const QUrl& url, const QString& targetPath,
                                     const DownloadLimits& limits);

// "更新代码"'s download: ServerBaseUrl followed by "dm.txt" into `targetPath`, with the progress
// dialog. A base address that cannot be used (see info::serverAddress) is refused before
// anything is asked of any server, the reason naming the address.
info::QtOutcome downloadCodeTable(QWidget* parent, const QString& serverBaseUrl,
                                  const QString& targetPath, const DownloadLimits& limits);

}  // namespace app
