/*
 * Reads a request target as raw text: judges its length and item count, and cuts it into path and
 * query. Path and query both go through one helper that drops the scheme and authority of an
 * absolute form, so they are cut from the same remainder. The views handed out point into the
 * caller's target, which must outlive them; the decoded path is a string of its own.
 */
#include "server/request_head.h"

#include <algorithm>

namespace server {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [&lower](char x, char y) { return lower(x) == lower(y); });
}

std::optional<AbsoluteTarget> splitAbsoluteTarget(std::string_view target) {
  const std::size_t marker = target.find("://");
  if (marker == std::string_view::npos) return std::nullopt;
  const std::string_view scheme = target.substr(0, marker);
  if (!equalsIgnoringCase(scheme, "http") && !equalsIgnoringCase(scheme, "https")) {
    return std::nullopt;
  }
  const std::string_view afterScheme = target.substr(marker + 3);
  // With no "/" or "?" the search gives npos, which min turns into the full length, leaving `rest`
  // empty.
  const std::size_t end = std::min(afterScheme.find_first_of("/?"), afterScheme.size());
  return AbsoluteTarget{afterScheme.substr(0, end), afterScheme.substr(end)};
}

std::optional<Refusal> checkRequestTarget(std::string_view target) {
  if (target.size() > kMaxTargetBytes) {
    return Refusal{414, "地址过长", "请求的地址太长。"};
  }
  std::size_t items = 0;
  std::string_view query = targetQuery(target);
  while (!query.empty()) {
    const std::size_t end = std::min(query.find('&'), query.size());
    // Empty pieces do not count: "a&&b" has two items.
    if (end > 0) ++items;
    // The last piece has no "&" after it, so end + 1 would pass the end of the view.
    query.remove_prefix(std::min(end + 1, query.size()));
  }
  if (items > kMaxQueryItems) return Refusal{400, "请求错误", "请求的参数太多。"};
  return std::nullopt;
}

namespace {

// The origin form of a target: as it is, or what follows the authority of an absolute form.
std::string_view originForm(std::string_view target) {
  const std::optional<AbsoluteTarget> absolute = splitAbsoluteTarget(target);
  return absolute ? absolute->rest : target;
}

}  // namespace

std::string targetPath(std::string_view target) {
  const std::string_view origin = originForm(target);
  const std::string_view path = origin.substr(0, std::min(origin.find('?'), origin.size()));
  if (path.empty() && origin.size() != target.size()) return "/";
  return percentDecode(path, false);
}

std::string_view targetQuery(std::string_view target) {
  target = originForm(target);
  const std::size_t mark = target.find('?');
  return mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
}

}  // namespace server
