/*
 * Answers requests for the page's own scheme from memory and from the callbacks in RouteSources.
 * The query is cut off, the path is split at slashes, and the first segment picks the route; fonts
 * and background images then go through a callback, while the page, its script and the wasm module
 * are borrowed bytes. Whatever matches no route, or has no source, gets the same not-found answer.
 */
#include "shell/scheme_routes.h"

namespace tavrin_app {
namespace {

constexpr std::string_view kCacheYear = "public, max-age=31536000, immutable";

// Used for content that may be cached for a year, in contrast to page_file, whose answers are not
// stored.
SchemeAnswer asset(std::string_view content_type, AnswerBody body, bool cross_origin) {
  SchemeAnswer answer;
  answer.status = 200;
  answer.headers.emplace_back("Content-Type", std::string(content_type));
  if (cross_origin) answer.headers.emplace_back("Access-Control-Allow-Origin", "*");
  answer.headers.emplace_back("Cache-Control", std::string(kCacheYear));
  answer.body = std::move(body);
  return answer;
}

SchemeAnswer page_file(std::string_view content_type, std::span<const std::uint8_t> bytes, const std::string* policy) {
  SchemeAnswer answer;
  answer.status = 200;
  answer.headers.emplace_back("Content-Type", std::string(content_type));
  if (policy) answer.headers.emplace_back("Content-Security-Policy", *policy);
  // The page changes with every build; it is never kept.
  answer.headers.emplace_back("Cache-Control", "no-store");
  answer.body = AnswerBody::borrowed(bytes);
  return answer;
}

SchemeAnswer font_route(const std::vector<std::string_view>& segments, const RouteSources& sources) {
  if (segments.size() < 2 || !sources.font_face) return scheme_not_found();
  // The index has to fit 64 bits; segments after it are ignored.
  const auto index = parse_route_number(segments[1], 64);
  if (!index) return scheme_not_found();
  auto bytes = sources.font_face(*index);
  if (!bytes) return scheme_not_found();
  return asset("font/ttf", AnswerBody::owned(std::move(*bytes)), true);
}

SchemeAnswer bgmodule_route(const std::vector<std::string_view>& segments, const RouteSources& sources) {
  if (segments.size() < 2 || !sources.bg_module) return scheme_not_found();
  std::string id;
  // The id may itself contain slashes, so the rest of the path is joined again: bgmodule/a/b asks
  // for "a/b".
  for (std::size_t i = 1; i < segments.size(); ++i) {
    if (i > 1) id += '/';
    id += segments[i];
  }
  const auto bytes = sources.bg_module(id);
  if (!bytes) return scheme_not_found();
  const bool png = id.size() >= 8 && id.starts_with("yargitay");
  return asset(png ? "image/png" : "image/jpeg", AnswerBody::owned({bytes->begin(), bytes->end()}), true);
}

}  // namespace

AnswerBody AnswerBody::owned(std::vector<std::uint8_t> bytes) {
  auto held = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  // The view is taken before held is moved into the body. It points into the heap vector, which
  // does not move when the shared pointer does.
  const std::span<const std::uint8_t> view(*held);
  return shared(std::move(held), view);
}

// No owner is kept, so the bytes must outlive each copy of the body.
AnswerBody AnswerBody::borrowed(std::span<const std::uint8_t> bytes) { return shared(nullptr, bytes); }

AnswerBody AnswerBody::shared(std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes) {
  AnswerBody body;
  body.owner_ = std::move(owner);
  body.view_ = bytes;
  return body;
}

SchemeAnswer scheme_not_found() { return SchemeAnswer{}; }

// Yields at least one segment, even for an empty path, which is why callers may use front()
// untested. Only leading slashes are dropped: "/font//3" gives "font", "" and "3". The segments
// point into the path's own text.
std::vector<std::string_view> path_segments(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  std::vector<std::string_view> segments;
  for (;;) {
    const std::size_t slash = path.find('/');
    segments.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return segments;
}

// Accepts decimal digits after at most one plus sign. bits must be at least 4, or limit - digit
// could wrap below zero.
std::optional<std::uint64_t> parse_route_number(std::string_view text, unsigned bits) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  const std::uint64_t limit = bits >= 64 ? UINT64_MAX : (std::uint64_t{1} << bits) - 1;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so value cannot overflow. With 8 bits the limit is 255: after 25,
    // a 5 passes as 250 / 10 is 25, while a 6 fails as 249 / 10 is 24.
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string_view without_query(std::string_view path) { return path.substr(0, path.find_first_of("?#")); }

// Splits the path just as route_scheme does, so both agree on which requests are font requests.
bool route_reads_files(std::string_view path) { return path_segments(without_query(path)).front() == "font"; }

SchemeAnswer route_scheme(std::string_view path, const RouteSources& sources) {
  const auto segments = path_segments(without_query(path));
  const std::string_view route = segments.front();
  if (route == "wasm") return asset("application/wasm", AnswerBody::borrowed(sources.wasm), true);
  if (route == "font") return font_route(segments, sources);
  if (route == "bgmodule") return bgmodule_route(segments, sources);
  if (segments.size() == 1 && route == "index.html") {
    return page_file("text/html; charset=utf-8", sources.index_html, &sources.content_security_policy);
  }
  if (segments.size() == 1 && route == "main.js") {
    return page_file("text/javascript; charset=utf-8", sources.main_js, nullptr);
  }
  return scheme_not_found();
}

}  // namespace tavrin_app
