/*
 * Checks the scripts that the program gives to the page and the policy that decides which scripts
 * may run. A payload full of characters special to HTML and JavaScript is turned into a JSON
 * literal and put into an event script, which is searched for anything left unescaped. Where Node
 * is available, the page API for both transports and the same event script are written to a
 * directory and run there. The last test compares the policy header for small pages with known
 * script hashes.
 */
#include "shell/page_api.h"

#include <gtest/gtest.h>

#include "bridge/json_writer.h"
#include "test_support.h"

namespace {

using namespace tavrin_app;
using test_support::TempDir;

// A payload that would end a script element, close a string, end a line
// (U+2028, U+2029) or start a template substitution if it were pasted in.
const std::string kTricky =
    "q\"uote' </script><script>window.leaked=1</script> \xE2\x80\xA8 \xE2\x80\xA9 ${leaked=2} \\ \n"
    "<!-- -->";

// Gives `text` as a quoted JSON literal, made by the program's own writer, since event_script
// takes a payload that is already JSON.
std::string json_string(std::string_view text) {
  std::string out;
  json::append_string(out, text);
  return out;
}

TEST(EventScript, PayloadIsAJsonLiteralThatCannotEndItsScript) {
  const std::string script = event_script("tn-test", json_string(kTricky));
  EXPECT_EQ(script.find('<'), std::string::npos);
  EXPECT_EQ(script.find("\xE2\x80\xA8"), std::string::npos);
  EXPECT_EQ(script.find("\xE2\x80\xA9"), std::string::npos);
  EXPECT_NE(script.find("\\u003c/script>"), std::string::npos);
}

#ifdef TAVRIN_NODE
// The page API and an event script, run by Node in a fake window.
TEST(PageApi, SendsCallsAndDeliversRepliesAndEvents) {
  TempDir dir;
  test_support::write_file(dir / "api.js", page_api_script(PageTransport::ScriptMessages));
  test_support::write_file(dir / "api-http.js", page_api_script(PageTransport::Http));
  test_support::write_file(dir / "event.js", event_script("tn-test", json_string(kTricky)));
  // The payload goes in twice: inside the event script and alone as plain JSON.
  test_support::write_file(dir / "payload.json", json_string(kTricky));
  std::string errors;
  const std::string out = test_support::run_to_end(
      {TAVRIN_NODE, SHELL_TEST_DIR "/page_api_test.mjs", dir.path.string()}, test_support::environment_with({}), {},
      &errors);
  // Success is exactly "ok" and a newline on standard output; the child's error output is shown
  // when it differs.
  EXPECT_EQ(out, "ok\n") << errors;
}
#endif

struct PolicyCase {
  const char* html;
  const char* script_sources;
};

// SHA-256 of "" and of "abc", in base64.
constexpr const char* kEmpty = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";
constexpr const char* kAbc = "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='";

// A script with src adds no hash even when it has text, but data-src is not src, so that empty
// script counts as inline and adds the hash of "". "<scripts>" is another element, and a script
// without an end tag adds nothing. Hashes follow the order of the page, each after one space.
TEST(ContentSecurityPolicy, AdmitsExactlyTheInlineScriptsOfThePage) {
  const std::string empty = kEmpty;
  const std::string abc = kAbc;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<p>no script</p>", ""},
      {"<script>abc</script>", " " + abc},
      {"<SCRIPT type=\"text/javascript\">abc</Script>", " " + abc},
      {"<script src=\"main.js\"></script><script>abc</script>", " " + abc},
      {"<script defer src='main.js'>abc</script>", ""},
      {"<script data-src=x></script>", " " + empty},
      {"<scripts>abc</scripts><script>abc</script>", " " + abc},
      {"<script>abc</script><script></script>", " " + abc + " " + empty},
      {"<script>abc", ""},
  };
  for (const auto& [html, sources] : cases) {
    EXPECT_EQ(content_security_policy(html), "script-src 'self'" + sources +
                                                 " 'wasm-unsafe-eval'; frame-src 'none'; object-src 'none'; "
                                                 "base-uri 'none'")
        << html;
  }
}

}  // namespace
