// The energy K-line address on arbitrary codes and base addresses. The input is
// "BASE\nCODE". For a base the settings can hand over (a valid http address with no query or
// fragment, ending in "/", as the settings reader makes it) the built address must be valid,
// keep the base as its start, name obv.asp, and hold exactly one query item, dm, whose value
// reads back as the code unchanged. The query is read back the way the companion server
// reads it (server::parseQuery on the encoded query), byte for byte: QUrlQuery's decoding is
// not used for this, since it turns percent-encoded Unicode noncharacters (U+FFFF, U+FDD0)
// into U+FFFD although the address carries their exact bytes. The code is compared as the
// UTF-8 text it becomes as a QString (bytes that are not UTF-8 are replaced in that step).

#include <QString>
#include <QUrl>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "info/obv_address.h"
#include "server/request_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = fuzz::asText(data, size);
  std::string_view baseText = fuzz::takeUntil(rest, '\n');
  if (baseText.empty()) baseText = "http://127.0.0.1:8618/";
  const std::string code(rest);

  QString base = QString::fromUtf8(baseText.data(), static_cast<qsizetype>(baseText.size()));
  if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
  const QUrl baseUrl(base, QUrl::StrictMode);

  const QUrl url = info::obvPageUrl(base, code);  // must not crash for any base

  const bool usableBase = baseUrl.isValid() && baseUrl.scheme() == QLatin1String("http") &&
                          !baseUrl.host().isEmpty() && !baseUrl.hasQuery() &&
                          !baseUrl.hasFragment() && !base.contains(QLatin1Char('?')) &&
                          !base.contains(QLatin1Char('#'));
  if (!usableBase) return 0;

  FUZZ_CHECK(url.isValid());
  FUZZ_CHECK(url.scheme() == baseUrl.scheme());
  FUZZ_CHECK(url.host() == baseUrl.host());
  FUZZ_CHECK(url.port() == baseUrl.port());
  FUZZ_CHECK(url.path(QUrl::FullyDecoded) ==
             baseUrl.path(QUrl::FullyDecoded) + QStringLiteral("obv.asp"));
  FUZZ_CHECK(!url.hasFragment());
  FUZZ_CHECK(url.hasQuery());
  const std::string expected = QString::fromStdString(code).toStdString();
  const auto readBack = [&](const QUrl& address) {
    const server::QueryItems items =
        server::parseQuery(address.query(QUrl::FullyEncoded).toStdString());
    FUZZ_CHECK(items.size() == 1);
    FUZZ_CHECK(items.front().first == "dm");
    FUZZ_CHECK(items.front().second == expected);
  };
  readBack(url);
  // Through the full text form as a browser sends it, and back.
  const QUrl reread(QString::fromLatin1(url.toEncoded()), QUrl::StrictMode);
  FUZZ_CHECK(reread.isValid());
  readBack(reread);
  return 0;
}
