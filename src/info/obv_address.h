#pragma once

#include <QString>
#include <QUrl>
#include <string>

namespace info {

// Whether a typed answer names a stock for the view: exactly six characters, all of which
// together read as a decimal number (blanks around it allowed).
bool isStockCodeAnswer(const QString& answer);

// The energy K-line page of a stock: the base address, "obv.asp?dm=" and the code,
// percent-encoded (six digits stay as they are).
QUrl obvPageUrl(const QString& serverBaseUrl, const std::string& code);

// Whether `url` lies under the base address `base`: the same scheme, host and port, no user
// name, and a path that begins with the base's path. An invalid or relative base holds nothing.
bool isUnderBaseAddress(const QUrl& url, const QUrl& base);

}  // namespace info
