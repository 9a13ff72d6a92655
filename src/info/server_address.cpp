/*
 * Checks the server's base address, appends a relative name and words the reason when either step
 * fails. The base is checked alone because the relative part may itself carry a query, as
 * "obv.asp?dm=600000" does.
 */
#include "info/server_address.h"

namespace info {
namespace {

constexpr qsizetype kShownWhole = 120;
// Head, "…" and tail make 111 UTF-16 units, fewer than kShownWhole, so a text that is cut always
// gets shorter.
constexpr qsizetype kShownHead = 80;
constexpr qsizetype kShownTail = 30;

// Why the base cannot be used; empty when it can.
QString baseProblem(const QString& base) {
  // Tested before parsing, so an overlong base is never handed to QUrl.
  if (base.size() > kMaxServerBaseUrlLength) {
    return QStringLiteral("地址太长（%1 个字符）").arg(base.size());
  }
  const QUrl url(base, QUrl::StrictMode);
  if (!url.isValid()) return QStringLiteral("地址的写法不对");
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
    return QStringLiteral("只能是 http 或 https 地址");
  }
  if (url.host().isEmpty()) return QStringLiteral("地址中没有服务器名");
  if (url.hasQuery() || url.hasFragment() || base.contains(QLatin1Char('?')) ||
      base.contains(QLatin1Char('#'))) {
    return QStringLiteral("地址中不能有 ? 或 #");
  }
  return {};
}

}  // namespace

QtResult<QUrl> serverAddress(const QString& serverBaseUrl, const QString& relative) {
  const QString problem = baseProblem(serverBaseUrl);
  if (!problem.isEmpty()) {
    return QtResult<QUrl>::failure(
        QStringLiteral("服务器地址无效：%1（%2）")
            .arg(shortenedForMessage(serverBaseUrl + relative), problem));
  }
  QUrl url(serverBaseUrl + relative, QUrl::StrictMode);
  if (!url.isValid()) {
    return QtResult<QUrl>::failure(QStringLiteral("服务器地址无效：%1（地址的写法不对）")
                                       .arg(shortenedForMessage(serverBaseUrl + relative)),
                                   std::move(url));
  }
  return QtResult<QUrl>::success(std::move(url));
}

QString shortenedForMessage(const QString& text) {
  if (text.size() <= kShownWhole) return text;
  qsizetype head = kShownHead;
  // A cut after a high surrogate would leave half a character, so the head gives it up and keeps
  // 79 units.
  if (text.at(head - 1).isHighSurrogate()) --head;
  qsizetype tail = kShownTail;
  // Likewise a tail that would start on a low surrogate starts one unit later.
  if (text.at(text.size() - tail).isLowSurrogate()) --tail;
  return text.left(head) + QStringLiteral("…") + text.right(tail);
}

}  // namespace info
