#include "app/code_download.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QProgressDialog>
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/settings.h"
#include "base/file_reading.h"
#include "base/text_decoding.h"
#include "info/server_address.h"
#include "quotes/code_table.h"

namespace app {

using info::QtOutcome;

namespace {

const QString kCancelled = QStringLiteral("已取消");
const QString kTimedOut = QStringLiteral("下载超时");
const QString kTooLarge = QStringLiteral("文件过大");
const QString kIncomplete = QStringLiteral("数据不完整");
const QString kNotACodeTable = QStringLiteral("不是股票代码表");

QString writeFailure(const QSaveFile& file) {
  return QStringLiteral("无法写入 %1：%2").arg(file.fileName(), file.errorString());
}

// `answered` says whether an HTTP status had arrived: a connection closed after it means a
// truncated body, one closed before it means no reply at all.
QString networkFailure(const QNetworkReply& reply, bool answered) {
  switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
      return QStringLiteral("连接被拒绝");
    case QNetworkReply::HostNotFoundError:
      return QStringLiteral("找不到服务器");
    // Not cancelled by this side: the inactivity limit ran out.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
      return kTimedOut;
    case QNetworkReply::RemoteHostClosedError:
      return answered ? kIncomplete : QStringLiteral("服务器关闭了连接");
    default:
      return QStringLiteral("网络错误：%1").arg(reply.errorString());
  }
}

}  // namespace

CodeDownload::CodeDownload(DownloadLimits limits, QObject* parent)
    : QObject(parent), m_limits(limits) {
  // Redirects are not followed, so a 302 ends as an ordinary reply that judgeReply() turns down.
  m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  m_deadline.setSingleShot(true);
  // Bounds the whole transfer, even one that keeps trickling; the transfer timeout set on the
  // request only catches silence.
  connect(&m_deadline, &QTimer::timeout, this, [this] { abortWith(kTimedOut); });
}

CodeDownload::~CodeDownload() {
  if (m_reply) {
    // Disconnected before the abort, which emits finished() and would otherwise run
    // onReplyFinished() on an object being destroyed.
    m_reply->disconnect(this);
    m_reply->abort();
    m_reply->deleteLater();
    m_reply = nullptr;
  }
  if (m_file) m_file->cancelWriting();  // the destructor of QSaveFile removes the temporary file
}

QtOutcome CodeDownload::commit() {
  if (m_reply || !m_file || !m_result.ok())
    return QtOutcome::failure(QStringLiteral("没有可替换的下载"));
  const bool committed = m_file->flush() && m_file->commit();
  QtOutcome result = committed ? QtOutcome::success() : QtOutcome::failure(writeFailure(*m_file));
  m_file.reset();
  return result;
}

void CodeDownload::discard() {
  if (m_reply || !m_file) return;
  m_file->cancelWriting();
  m_file.reset();
}

void CodeDownload::start(const QUrl& url, const QString& targetPath) {
  if (m_reply) return;
  discard();
  m_received = {};
  m_body.clear();
  m_abortReason.clear();
  m_writeError.clear();
  m_result = QtOutcome::failure({});

  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    finish(QtOutcome::failure(QStringLiteral("服务器地址无效：%1").arg(url.toString())));
    return;
  }
  m_file = std::make_unique<QSaveFile>(targetPath);
  m_file->setDirectWriteFallback(false);
  // Unbuffered: each chunk reaches the file as it comes, and a full disk shows at its write.
  if (!m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    finish(QtOutcome::failure(writeFailure(*m_file)));
    return;
  }

  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  // The body as stored, so that its length can be held against Content-Length.
  request.setRawHeader("Accept-Encoding", "identity");
  request.setTransferTimeout(static_cast<int>(m_limits.inactivity.count()));

  m_reply = m_network.get(request);
  connect(m_reply, &QNetworkReply::metaDataChanged, this, &CodeDownload::onMetaDataChanged);
  connect(m_reply, &QNetworkReply::readyRead, this, &CodeDownload::onReadyRead);
  connect(m_reply, &QNetworkReply::finished, this, &CodeDownload::onReplyFinished);
  m_deadline.start(m_limits.total);
}

void CodeDownload::cancel() { abortWith(kCancelled); }

// The first reason wins, so a later cancel cannot hide a timeout. The abort can run
// onReplyFinished() before it returns, leaving m_reply null; callers therefore return at once.
void CodeDownload::abortWith(const QString& reason) {
  if (!m_reply) return;
  if (m_abortReason.isEmpty()) m_abortReason = reason;
  m_reply->abort();  // finishes the reply, which ends the download
}

// Refuses an oversized file from its announced length, before the body is read. The header may be
// absent, so onReadyRead() counts the bytes as well.
void CodeDownload::onMetaDataChanged() {
  if (!m_reply) return;
  const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
  if (length.isValid() && length.toLongLong() > m_limits.maxBytes) abortWith(kTooLarge);
}

void CodeDownload::onReadyRead() {
  if (!m_reply) return;
  const qint64 available = m_reply->bytesAvailable();
  // Tested before reading, so m_body never grows past the limit: with maxBytes 1000, 900 bytes
  // held and 150 waiting, the download is aborted and the 150 stay unread.
  if (m_body.size() + available > m_limits.maxBytes) {
    abortWith(kTooLarge);
    return;
  }
  const QByteArray chunk = m_reply->read(available);
  m_body += chunk;
  if (m_writeError.isEmpty() && !writeAll(*m_file, chunk)) {
    m_writeError = writeFailure(*m_file);
    abortWith(m_writeError);
    return;
  }
  const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
  // A total of -1 means the server announced no length.
  emit progress(m_body.size(), length.isValid() ? length.toLongLong() : -1);
}

void CodeDownload::onReplyFinished() {
  if (!m_reply) return;
  if (m_abortReason.isEmpty() && m_reply->bytesAvailable() > 0) {
    // What arrived together with the end of the reply.
    const QByteArray rest = m_reply->readAll();
    if (m_body.size() + rest.size() > m_limits.maxBytes) {
      m_abortReason = kTooLarge;
    } else {
      m_body += rest;
      if (!writeAll(*m_file, rest)) m_abortReason = writeFailure(*m_file);
    }
  }
  // Judged while the reply still exists, since its status and headers are read. m_reply is cleared
  // before finish(), so a slot connected to finished() may call start() again; deleteLater() is
  // needed because this runs inside the reply's own signal.
  QtOutcome result = judgeReply();
  m_reply->disconnect(this);
  m_reply->deleteLater();
  m_reply = nullptr;
  finish(std::move(result));
}

QtOutcome CodeDownload::judgeReply() {
  if (!m_abortReason.isEmpty()) return QtOutcome::failure(m_abortReason);

  const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid() && status.toInt() != 200) {
    const int code = status.toInt();
    if (code >= 300 && code < 400)
      return QtOutcome::failure(QStringLiteral("服务器返回 %1（转到了别的地址）").arg(code));
    return QtOutcome::failure(QStringLiteral("服务器返回 %1").arg(code));
  }
  if (m_reply->error() != QNetworkReply::NoError)
    return QtOutcome::failure(networkFailure(*m_reply, status.isValid()));
  if (!status.isValid()) return QtOutcome::failure(QStringLiteral("服务器没有回答"));

  const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
  if (length.isValid() && length.toLongLong() != m_body.size())
    return QtOutcome::failure(kIncomplete);
  if (m_body.size() > m_limits.maxBytes) return QtOutcome::failure(kTooLarge);
  m_received.records = quotes::countStockRecords(
      std::string_view(m_body.constData(), static_cast<std::size_t>(m_body.size())));
  if (m_received.records == 0) return QtOutcome::failure(kNotACodeTable);
  // An HTTP/2 body ends with its stream's end, and a reply cut off before it is an error of the
  // reply. Without a length, an HTTP/1.1 body is ended by the connection's close, and a close
  // cut short looks the same. A chunked one should end with its last, empty chunk, but Qt 6.4
  // does not always see that one missing: a server that closes right after a whole chunk left
  // a reply without error in 5 of 30 runs on a busy machine. So only a length or HTTP/2 verify
  // the end.
  m_received.endVerified =
      length.isValid() || m_reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
  return QtOutcome::success();
}

void CodeDownload::finish(QtOutcome result) {
  m_deadline.stop();
  if (m_file && !result.ok()) {
    // Drop the temporary file; the target keeps its bytes.
    m_file->cancelWriting();
    m_file.reset();
  }
  m_result = std::move(result);
  emit finished(m_result);
}

QtOutcome downloadWithProgress(QWidget* parent, CodeDownload& download, const QUrl& url,
                               const QString& targetPath) {
  QProgressDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("codeDownloadProgress"));
  dialog.setWindowTitle(QStringLiteral("更新代码"));
  dialog.setLabelText(QStringLiteral("正在下载股票代码…"));
  dialog.setCancelButtonText(QStringLiteral("取消"));
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  dialog.setMinimumDuration(0);
  // The bar is moved directly: QProgressDialog::setValue would run nested event loops from
  // inside the network handlers.
  auto* bar = new QProgressBar(&dialog);
  bar->setRange(0, 0);
  dialog.setBar(bar);

  QObject::connect(&dialog, &QProgressDialog::canceled, &download, &CodeDownload::cancel);
  QObject::connect(
      &download, &CodeDownload::progress, &dialog, [&dialog, bar](qint64 received, qint64 total) {
        if (total > 0 && total <= INT_MAX) {
          bar->setRange(0, static_cast<int>(total));
          bar->setValue(static_cast<int>(received));
        }
        dialog.setLabelText(QStringLiteral("正在下载股票代码… %1 KB").arg(received / 1024));
      });
  QEventLoop loop;
  QObject::connect(&download, &CodeDownload::finished, &loop, &QEventLoop::quit);

  download.start(url, targetPath);
  if (download.isRunning()) {
    dialog.show();
    loop.exec();
  }
  dialog.hide();
  return download.result();
}

QString replacementQuestion(const CodeDownload::Received& received, std::size_t oldRecords) {
  const bool shrinks = received.records * 2 < oldRecords;
  if (received.endVerified && !shrinks) return {};
  QString question = shrinks ? QStringLiteral("新代码表只有 %1 条记录，原有 %2 条，是否替换？")
                             : QStringLiteral("新代码表有 %1 条记录，原有 %2 条，是否替换？");
  question = question.arg(received.records).arg(oldRecords);
  if (received.endVerified) return question;
  return QStringLiteral("服务器没有告知数据的长度，无法确认下载完整。\n") + question;
}

QtOutcome downloadCodeTable(QWidget* parent, Dialogs& dialogs, const QString& serverBaseUrl,
                            const QString& targetPath, const DownloadLimits& limits) {
  const info::QtResult<QUrl> address = info::serverAddress(serverBaseUrl, QStringLiteral("dm.txt"));
  if (!address.ok()) return QtOutcome::failure(address.reason());
  CodeDownload download(limits);
  QtOutcome downloaded = downloadWithProgress(parent, download, address.value(), targetPath);
  if (!downloaded.ok()) return downloaded;

  // The table it would replace, counted by the same rule; none when it cannot be read.
  const base::FileRead old = base::readRegularFile(QFile::encodeName(targetPath).toStdString(),
                                                   static_cast<std::size_t>(limits.maxBytes));
  const std::size_t oldRecords = old.ok() ? quotes::countStockRecords(old.value()) : 0;
  const QString question = replacementQuestion(download.received(), oldRecords);
  if (!question.isEmpty() && !dialogs.askYesNo(parent, question)) {
    download.discard();
    return QtOutcome::failure({});
  }
  return download.commit();
}

}  // namespace app
