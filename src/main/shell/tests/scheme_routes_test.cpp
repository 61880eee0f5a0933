/*
 * Checks how a scheme path becomes an answer, from splitting and number reading up to status,
 * headers and body. sources() builds a small set of things to serve, with two fonts and two
 * background modules looked up through callbacks. The main test sends a table of paths through
 * route_scheme and compares whole answers; the others check that embedded bytes are not copied and
 * try the path helpers directly.
 */
#include "shell/scheme_routes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tavrin_app;

using Headers = std::vector<std::pair<std::string, std::string>>;

// A view, not a copy. It is given string literals here, which live as long as the program, so the
// spans stay valid after sources() has returned.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
std::string text_of(const AnswerBody& body) {
  return std::string(reinterpret_cast<const char*>(body.view().data()), body.size());
}

const std::string kPolicy = "script-src 'self'";

RouteSources sources() {
  RouteSources s;
  // The text begins with a zero byte, so its length of 11 is given; measured as a C string it
  // would be empty.
  s.wasm = bytes_of(std::string_view("\0asm-module", 11));
  s.index_html = bytes_of("<html>");
  s.main_js = bytes_of("main();");
  s.content_security_policy = kPolicy;
  // Font 0 exists so that a bad number read as zero shows up: "/font/" or "/font/+" would then
  // answer "f0" instead of 404.
  s.font_face = [](std::uint64_t index) -> std::optional<std::vector<std::uint8_t>> {
    if (index == 7) return std::vector<std::uint8_t>{'f', '7'};
    if (index == 0) return std::vector<std::uint8_t>{'f', '0'};
    return std::nullopt;
  };
  s.bg_module = [](std::string_view id) -> std::optional<std::span<const std::uint8_t>> {
    if (id == "yargitay") return bytes_of("png");
    // An id with a slash in it: everything after "/bgmodule/" has to reach the callback as one id.
    if (id == "adalet/solust") return bytes_of("jpeg");
    return std::nullopt;
  };
  return s;
}

const Headers kWasm = {{"Content-Type", "application/wasm"},
                       {"Access-Control-Allow-Origin", "*"},
                       {"Cache-Control", "public, max-age=31536000, immutable"}};
const Headers kFont = {{"Content-Type", "font/ttf"},
                       {"Access-Control-Allow-Origin", "*"},
                       {"Cache-Control", "public, max-age=31536000, immutable"}};
const Headers kPng = {{"Content-Type", "image/png"},
                      {"Access-Control-Allow-Origin", "*"},
                      {"Cache-Control", "public, max-age=31536000, immutable"}};
const Headers kJpeg = {{"Content-Type", "image/jpeg"},
                       {"Access-Control-Allow-Origin", "*"},
                       {"Cache-Control", "public, max-age=31536000, immutable"}};

struct RouteCase {
  std::string path;
  int status;
  Headers headers;
  std::string body;
};

// Query and fragment are cut off, and leading slashes do not count. Segments after /wasm or a font
// number are ignored, but /index.html/x is not the page. "%2F" is not decoded, so it does not
// match the id with a real slash. 18446744073709551615 is a valid number without a font; one more
// overflows 64 bits and must not wrap round to font 0.
TEST(SchemeRoutes, AnswersEachPathWithItsStatusHeadersAndBody) {
  const std::string module("\0asm-module", 11);
  const std::vector<RouteCase> cases = {
      {"/wasm", 200, kWasm, module},
      {"wasm?v=abc", 200, kWasm, module},
      {"/wasm/", 200, kWasm, module},
      {"//wasm", 200, kWasm, module},
      {"/wasm/x/y", 200, kWasm, module},
      {"/wasm#top", 200, kWasm, module},
      {"/WASM", 404, {}, ""},
      {"", 404, {}, ""},
      {"/", 404, {}, ""},
      {"/font/7", 200, kFont, "f7"},
      {"/font/+7", 200, kFont, "f7"},
      {"/font/007", 200, kFont, "f7"},
      {"/font/7/extra", 200, kFont, "f7"},
      {"/font/0", 200, kFont, "f0"},
      {"/font/-1", 404, {}, ""},
      {"/font/", 404, {}, ""},
      {"/font/+", 404, {}, ""},
      {"/font/7a", 404, {}, ""},
      {"/font/ 7", 404, {}, ""},
      {"/font/18446744073709551615", 404, {}, ""},
      {"/font/18446744073709551616", 404, {}, ""},
      {"/font/3", 404, {}, ""},
      {"/font", 404, {}, ""},
      {"/bgmodule/yargitay", 200, kPng, "png"},
      {"/bgmodule/adalet/solust", 200, kJpeg, "jpeg"},
      {"/bgmodule/adalet%2Fsolust", 404, {}, ""},
      {"/bgmodule/", 404, {}, ""},
      {"/bgmodule", 404, {}, ""},
      {"/page/1/0/4", 404, {}, ""},
      {"/index.html", 200, {{"Content-Type", "text/html; charset=utf-8"},
                             {"Content-Security-Policy", kPolicy},
                             {"Cache-Control", "no-store"}}, "<html>"},
      {"/main.js", 200, {{"Content-Type", "text/javascript; charset=utf-8"}, {"Cache-Control", "no-store"}}, "main();"},
      {"/index.html/x", 404, {}, ""},
      {"/ipc/js_log", 404, {}, ""},
  };
  const RouteSources s = sources();
  for (const RouteCase& c : cases) {
    const SchemeAnswer answer = route_scheme(c.path, s);
    // The path is printed with each failure, since all cases share these three lines.
    EXPECT_EQ(answer.status, c.status) << c.path;
    EXPECT_EQ(answer.headers, c.headers) << c.path;
    EXPECT_EQ(text_of(answer.body), c.body) << c.path;
  }
}

TEST(SchemeRoutes, EmbeddedBytesAreServedInPlace) {
  const RouteSources s = sources();
  // Equal addresses show that the answer points into the source's own bytes. `s` is kept in a
  // variable so that both sides look at the same source.
  EXPECT_EQ(route_scheme("/wasm", s).body.view().data(), s.wasm.data());
  EXPECT_EQ(route_scheme("/index.html", s).body.view().data(), s.index_html.data());
}

// The width sets the upper limit: 4294967295 is the last value for 32 bits, and the next one is
// refused rather than cut down. One plus sign and leading zeros are allowed; an empty text, a
// minus even before 0, a hex prefix and a full-width digit are not.
TEST(SchemeRoutes, NumbersReadAsUnsignedDecimalsOfTheirWidth) {
  EXPECT_EQ(parse_route_number("4294967295", 32), 4294967295u);
  EXPECT_FALSE(parse_route_number("4294967296", 32));
  EXPECT_EQ(parse_route_number("+00012", 64), 12u);
  EXPECT_EQ(parse_route_number("18446744073709551615", 64), UINT64_MAX);
  for (const char* bad : {"", "+", "-0", "++1", "1+", "0x1", "１"}) EXPECT_FALSE(parse_route_number(bad, 64)) << bad;
}

TEST(SchemeRoutes, PathSegments) {
  // Leading slashes give no segments, but the closing slash leaves an empty last one.
  EXPECT_EQ(path_segments("//font/3/"), (std::vector<std::string_view>{"font", "3", ""}));
  EXPECT_TRUE(route_reads_files("/font/1?x"));
  // The whole first segment must be "font"; beginning with it is not enough.
  EXPECT_FALSE(route_reads_files("/fonts/1"));
}

}  // namespace
