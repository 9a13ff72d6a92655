#pragma once

#include <QString>
#include <QUrl>

namespace info {

// The longest server base address (ServerBaseUrl) the program asks anything of.
constexpr qsizetype kMaxServerBaseUrlLength = 2048;

// An address of the server: ServerBaseUrl followed by `relative` ("dm.txt",
// "obv.asp?dm=600000"), checked before anything is asked of it.
struct ServerAddress {
  QUrl url;         // valid when `problem` is empty
  QString problem;  // for the user: "服务器地址无效：" with the address and why; empty when usable
};

// The base must be an absolute http or https address with a server name and a valid port,
// without a query or a fragment (the name appended to it would land there), and no longer than
// kMaxServerBaseUrlLength. The problem names the whole address, cut in the middle when long.
ServerAddress serverAddress(const QString& serverBaseUrl, const QString& relative);

// `text` as a message shows an address: unchanged up to 120 characters, else its first 80 and
// last 30 characters around "…", never splitting a character.
QString shortenedForMessage(const QString& text);

}  // namespace info
