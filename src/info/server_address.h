#pragma once

#include <QString>
#include <QUrl>

#include "info/qt_outcome.h"

namespace info {

// The longest server base address (ServerBaseUrl) the program asks anything of.
constexpr qsizetype kMaxServerBaseUrlLength = 2048;

// An address of the server: ServerBaseUrl followed by `relative` ("dm.txt",
// "obv.asp?dm=600000"), checked before anything is asked of it. The base must be an absolute
// http or https address with a server name and a valid port, without a query or a fragment
// (the name appended to it would land there), and no longer than kMaxServerBaseUrlLength.
// Otherwise the reason, for the user, is "服务器地址无效：" with the whole address, cut in the
// middle when long, and why.
QtResult<QUrl> serverAddress(const QString& serverBaseUrl, const QString& relative);

// `text` as a message shows an address: unchanged up to 120 characters, else its first 80 and
// last 30 characters around "…", never splitting a character.
QString shortenedForMessage(const QString& text);

}  // namespace info
