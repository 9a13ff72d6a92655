/*
 * Decides which typed answers count as a stock code, builds the page address for a code, and tests
 * whether an address lies under a base. SilentPage applies that test to each navigation request,
 * with the folder of the requested page as the base. The functions share no state.
 */
#include "info/obv_address.h"

namespace info {
namespace {

// Whole-text decimal number: blanks, sign, digits with at most one point, exponent, blanks.
bool readsAsNumber(const std::u32string& text) {
  std::size_t pos = 0;
  const auto skipBlanks = [&] {
    while (pos < text.size() && text[pos] == U' ') ++pos;
  };
  const auto digits = [&] {
    const std::size_t from = pos;
    while (pos < text.size() && text[pos] >= U'0' && text[pos] <= U'9') ++pos;
    return pos - from;
  };
  skipBlanks();
  if (pos < text.size() && (text[pos] == U'+' || text[pos] == U'-')) ++pos;
  std::size_t mantissa = digits();
  if (pos < text.size() && text[pos] == U'.') {
    ++pos;
    mantissa += digits();
  }
  // Digits on either side of the point count, so "5." and ".5" pass while "." or a lone sign
  // fails.
  if (mantissa == 0) return false;
  if (pos < text.size() && (text[pos] == U'e' || text[pos] == U'E')) {
    ++pos;
    if (pos < text.size() && (text[pos] == U'+' || text[pos] == U'-')) ++pos;
    // An exponent mark needs a digit after it: "1e5" reads, "1e" does not.
    if (digits() == 0) return false;
  }
  skipBlanks();
  return pos == text.size();
}

}  // namespace

bool isStockCodeAnswer(const QString& answer) {
  const std::u32string text = answer.toStdU32String();
  // Blanks count towards the six, so " 60000" passes and "600000 " does not.
  return text.size() == 6 && readsAsNumber(text);
}

QUrl obvPageUrl(const QString& serverBaseUrl, const std::string& code) {
  const QByteArray encoded = QUrl::toPercentEncoding(QString::fromStdString(code));
  return QUrl(serverBaseUrl + QStringLiteral("obv.asp?dm=") + QString::fromLatin1(encoded),
              QUrl::StrictMode);
}

bool isUnderBaseAddress(const QUrl& url, const QUrl& base) {
  if (!base.isValid() || base.isRelative() || base.host().isEmpty() || !url.isValid()) return false;
  // QUrl keeps schemes and host names in lower case.
  if (url.scheme() != base.scheme() || url.host() != base.host()) return false;
  const int defaultPort = url.scheme() == QStringLiteral("https")  ? 443
                          : url.scheme() == QStringLiteral("http") ? 80
                                                                   : -1;
  // A port left out equals the scheme's default: http with no port matches http with port 80.
  if (url.port(defaultPort) != base.port(defaultPort)) return false;
  if (!url.userInfo().isEmpty()) return false;
  // Dot segments are resolved on both sides first, so "/a/../b" does not pass as lying under
  // "/a/".
  QString basePath = base.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded);
  if (basePath.isEmpty()) basePath = QStringLiteral("/");
  QString path = url.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded);
  if (path.isEmpty()) path = QStringLiteral("/");
  // This compares text, so the base path should end in "/" to mean a folder; FrmObv::navigate gets
  // that by removing the file name.
  return path.startsWith(basePath);
}

}  // namespace info
