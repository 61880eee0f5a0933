// The `tavrin` scheme as a pure function: the path of a request in, the
// answer (status, headers, body) out. The shell's glue and the loopback test
// host both serve it; neither adds or changes a header.
//
// Routes, chosen by the first path segment (case-sensitive, percent escapes
// not decoded, the query not part of the path):
//   wasm               the engine module built into the program
//   font/<n>           face n of the font catalogue as a standalone font
//   bgmodule/<id...>   a built-in page-background image
//   index.html, main.js the page itself (with its security policy)
// Every other path, a missing parameter, a malformed or out-of-range number,
// an unreadable font and an unknown module answer 404 with no header and no
// body.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin_app {

// The bytes of an answer: a view, and whatever keeps the viewed bytes alive
// (nothing for data that lives as long as the program, such as the embedded
// module and page, which are never copied).
class AnswerBody {
 public:
  AnswerBody() = default;
  static AnswerBody owned(std::vector<std::uint8_t> bytes);
  static AnswerBody borrowed(std::span<const std::uint8_t> bytes);
  static AnswerBody shared(std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes);

  std::span<const std::uint8_t> view() const { return view_; }
  std::size_t size() const { return view_.size(); }
  const std::shared_ptr<const void>& owner() const { return owner_; }

 private:
  std::shared_ptr<const void> owner_;
  std::span<const std::uint8_t> view_;
};

struct SchemeAnswer {
  int status = 404;
  // In the order they are written; Content-Type, when there is one, first.
  std::vector<std::pair<std::string, std::string>> headers;
  AnswerBody body;
};

// The one failure answer: 404, no headers, empty body.
SchemeAnswer scheme_not_found();

// What the routes serve, supplied by the program or by a test.
struct RouteSources {
  std::span<const std::uint8_t> wasm;
  std::span<const std::uint8_t> index_html;
  std::span<const std::uint8_t> main_js;
  // The Content-Security-Policy header of index.html.
  std::string content_security_policy;
  // Face n of the font catalogue as a standalone font file; none for an
  // index beyond the catalogue or a face that cannot be read.
  std::function<std::optional<std::vector<std::uint8_t>>(std::uint64_t)> font_face;
  // The image of a background module.
  std::function<std::optional<std::span<const std::uint8_t>>(std::string_view)> bg_module;
};

// The segments of a path after its leading "/" characters are removed;
// empty segments count ("font/3/" has three).
std::vector<std::string_view> path_segments(std::string_view path);

// An unsigned decimal of at most `bits` bits: an optional "+", then one or
// more ASCII digits and nothing else (leading zeros allowed).
std::optional<std::uint64_t> parse_route_number(std::string_view text, unsigned bits);

// A path with its query ("?…") and fragment ("#…") cut off.
std::string_view without_query(std::string_view path);

// Whether the answer to this path is worth computing off the main thread
// (it reads files).
bool route_reads_files(std::string_view path);

// The answer to a path ("/wasm", "font/3?x": leading "/" and the query
// do not matter).
SchemeAnswer route_scheme(std::string_view path, const RouteSources& sources);

}  // namespace tavrin_app
