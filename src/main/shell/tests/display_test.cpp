// The editor's window and page on a display of the tests' own: the test
// build's page drives the routes, commands, bytes and refusals and the
// window's states, and reports on the trace channel.
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <map>
#include <sstream>

#include "bridge/editor_module.h"
#include "display_support.h"
#include "shell/font_catalogue.h"
#include "shell/window_geometry.h"
#include "snapshot/background.h"

namespace {

namespace fs = std::filesystem;
using namespace display_support;
using test_support::TempDir;

constexpr const char* kFonts = "/usr/share/fonts/truetype";

// GLib returns the digest as an allocated lowercase hex string, which is copied before it is
// freed.
std::string sha256(std::span<const std::uint8_t> bytes) {
  gchar* hash = g_compute_checksum_for_data(G_CHECKSUM_SHA256, bytes.data(), bytes.size());
  std::string text(hash);
  g_free(hash);
  return text;
}
std::string sha256(const std::string& bytes) {
  return sha256({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Trace lines "<kind> <label> <rest>" by label, for labels without blanks
// after a fixed prefix: "route /wasm 200 …" → {"/wasm", "200 …"}.
std::map<std::string, std::string> lines_after(const std::vector<std::string>& trace, const std::string& prefix) {
  std::map<std::string, std::string> found;
  for (const std::string& line : trace) {
    if (!line.starts_with(prefix)) continue;
    const std::string rest = line.substr(prefix.size());
    const std::size_t space = rest.find(' ');
    // A label that occurs twice keeps its last line, and a label with nothing after it maps to an
    // empty string. With no blank, substr(0, npos) takes the whole rest as the label.
    found[rest.substr(0, space)] = space == std::string::npos ? "" : rest.substr(space + 1);
  }
  return found;
}

std::string map_state(const std::string& window) {
  const std::string info = Display::get().run({"xwininfo", "-id", window});
  const std::size_t at = info.find("Map State: ");
  // The offset 11 is the length of "Map State: ", so the result is the bare word, such as
  // IsViewable. Output without that text gives an empty string, which lets callers poll before the
  // window exists.
  return at == std::string::npos ? "" : info.substr(at + 11, info.find('\n', at) - at - 11);
}

std::string wm_state(const std::string& window) {
  return Display::get().run({"xprop", "-id", window, "_NET_WM_STATE"});
}

bool maximised(const std::string& state) {
  // Both axes are required, because a window can be maximised in one direction alone.
  return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
         state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
}

// The time a closed window may take to end its process: longer on a
// machine that runs more than it has cores.
// The processes whose parent is `pid` (the view's web and network
// processes).
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Process folders in /proc have purely numeric names; anything else there is passed over.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::istringstream stat(test_support::read_file(entry.path() / "stat"));
    std::string text = stat.str();
    // The command name stands in parentheses and may itself hold blanks or parentheses, so reading
    // starts after the last one. The two characters skipped are the parenthesis and a blank; then
    // come the state letter and the parent's pid.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    if (parent == pid) children.push_back(std::stoi(name));
  }
  return children;
}

// The page runs its whole scenario and reports by trace lines. The test waits for the closing
// line, takes one copy of the trace and checks routes, command replies, raw bytes and refusals
// against it.
TEST(Window, RoutesCommandsBytesAndRefusals) {
  TempDir dir;
  test_support::write_file(dir / "plain.txt", "merhaba");
  test_support::write_file(dir / "old.DOC", "x");
  test_support::write_file(dir / "new.docx", "y");
  // Opening a FIFO for reading can block until a writer comes. The "read fifo" case below expects
  // a refusal instead, so a reader that simply opened it would stall the scenario.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::string big(8 << 20, '\0');
  // The bytes are reproducible and cover zeros as well as values above 127: byte 0 is 0 and byte 1
  // is 187. A transfer that stopped at a NUL or passed through text would change the digest.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
  test_support::write_file(dir / "big.bin", big);

  // The argument is relative and the editor starts in the temporary folder, so startup_file must
  // answer the absolute path below that folder. The document itself is not created.
  Editor editor(dir.path, "bridge", {{"TAVRIN_FONT_DIRS", kFonts}}, {"docs/a.udf"});
  ASSERT_TRUE(editor.await_trace("done bridge", 60000)) << test_support::read_file(editor.trace_path());
  const auto trace = editor.trace();

  // Routes: the module and a face byte for byte, the headers in one map.
  const auto routes = lines_after(trace, "route ");
  const std::string cached = "cache-control=public, max-age=31536000, immutable";
  // The expected line is the size, the digest and the headers joined by bars in alphabetical
  // order. Size and digest come from the module linked into this test, so the route must serve the
  // same bytes.
  const std::string module = std::to_string(tavrin_app::editor_wasm_bytes().size()) + " " +
                             sha256(tavrin_app::editor_wasm_bytes()) + " access-control-allow-origin=*|" + cached +
                             "|content-type=application/wasm";
  // A query, a trailing or doubled slash and further segments still reach the module. The list of
  // 404 paths below shows that the case of the name does matter.
  for (const char* path : {"/wasm", "/wasm?v=abc", "/wasm/", "//wasm", "/wasm/x/y"}) {
    EXPECT_EQ(routes.at(path), "200 " + module) << path;
  }
  // The test scans the same folder the editor was given through TAVRIN_FONT_DIRS, so index 0 must
  // name the same face in both processes.
  const auto face = tavrin_app::catalogue_face_bytes(tavrin_app::scan_system_fonts({kFonts}), 0);
  ASSERT_TRUE(face);
  const std::string font = std::to_string(face->size()) + " " + sha256(*face) + " access-control-allow-origin=*|" +
                           cached + "|content-type=font/ttf";
  // The index is read as a number, so a plus sign and leading zeros still mean face 0.
  for (const char* path : {"/font/0", "/font/+0", "/font/000"}) EXPECT_EQ(routes.at(path), "200 " + font) << path;
  const auto background = snapshot::bg_module_bytes("yargitay");
  ASSERT_TRUE(background);
  EXPECT_EQ(routes.at("/bgmodule/yargitay"), "200 " + std::to_string(background->size()) + " " +
                                                  sha256(*background) + " access-control-allow-origin=*|" + cached +
                                                  "|content-type=image/png");
  EXPECT_NE(routes.at("/bgmodule/adalet/solust").find("content-type=image/jpeg"), std::string::npos);
  // These cover wrong case, missing names, a negative index, trailing letters and an index beyond
  // the catalogue. 18446744073709551616 is 2 to the 64th, one more than an unsigned 64-bit index
  // can hold. The escaped slash must not be taken as the separator that makes
  // /bgmodule/adalet/solust work.
  for (const char* path : {"/WASM", "/", "/font/-1", "/font/", "/font/7a", "/font/18446744073709551616", "/font/99999",
                           "/font", "/bgmodule/adalet%2Fsolust", "/bgmodule/", "/bgmodule/nope", "/nothing"}) {
    EXPECT_EQ(routes.at(path), "404 0 - -") << path;
  }
  EXPECT_NE(routes.at("/index.html").find("content-security-policy=script-src 'self' 'sha256-"), std::string::npos);
  bool streamed = false;
  // One streaming line without FAILED is enough, and a trace with no such line at all leaves the
  // flag false.
  for (const std::string& line : trace) streamed |= line.starts_with("wasm streaming ") && line.find("FAILED") == std::string::npos;
  EXPECT_TRUE(streamed) << "the module compiles while it streams in";

  // Commands: replies and the exact error texts.
  const std::map<std::string, std::string> commands = {
      {"startup_file", "ok \"" + (dir / "docs/a.udf").string() + "\""},
      {"wasm_stamp", "ok \"" + tavrin_app::wasm_stamp_of(tavrin_app::editor_wasm_bytes()) + "\""},
      {"doc_state 1.5", "err invalid args `id` for command `doc_state`: invalid type: floating point `1.5`, expected u64"},
      {"doc_state -1", "err invalid args `id` for command `doc_state`: invalid value: integer `-1`, expected u64"},
      {"js_log {}", "err invalid args `msg` for command `js_log`: command js_log missing required key msg"},
      {"Doc_state", "err Command Doc_state not found"},
      {"doc_split_cell", "err Command doc_split_cell not found"},
      {"stash_doc json", "err stash_doc ham gövde bekler"},
      {"doc_insert bytes",
       "err invalid args `id` for command `doc_insert`: command doc_insert expected a value for key id but the IPC "
       "call used a bytes payload"},
      {"app_info bytes", "err komut henüz yok: app_info"},
      {"set_window_bg", "ok null"},
      {"set_window_bg short", "ok null"},
      {"font family case", "ok []"},
      {"font family missing",
       "err invalid args `family` for command `wasm_fonts_for_family`: command wasm_fonts_for_family missing required "
       "key family"},
      {"read missing", "err No such file or directory (os error 2)"},
      {"read folder", "err Is a directory (os error 21)"},
      {"read doc", "err Eski .doc biçimi henüz desteklenmiyor. Word'de açıp .docx olarak kaydedin."},
      {"read docx", "err Word dosyası okunamadı: docx konteyner: ZIP açılamadı: ZIP dizin sonu kaydı bulunamadı"},
      {"read text", "bytes 7"},
      {"read nul", "err invalid args `path` for command `read_file_bytes`: invalid value: a string containing U+0000, "
                   "expected a path"},
      {"read fifo", "err düzenli bir dosya değil"},
  };
  std::map<std::string, std::string> answered;
  for (const std::string& line : trace) {
    if (!line.starts_with("cmd ")) continue;
    for (const auto& [label, expected] : commands) {
      // Labels may hold blanks, so lines_after cannot split these lines. Requiring the kind of
      // reply right after the label keeps "set_window_bg" from matching the line of "set_window_bg
      // short".
      if (line.starts_with("cmd " + label + " ok ") || line.starts_with("cmd " + label + " err ") ||
          line.starts_with("cmd " + label + " bytes ")) {
        // Skips "cmd ", the label and one blank: for "cmd read text bytes 7" that is 4 + 9 + 1 =
        // 14 characters, which leaves "bytes 7".
        answered[label] = line.substr(4 + label.size() + 1);
      }
    }
  }
  // Indexing creates an empty answer for a command that left no line, so it fails under its own
  // label and the remaining commands are still compared.
  for (const auto& [label, expected] : commands) EXPECT_EQ(answered[label], expected) << label;
  // A command that runs on a worker answers through the main loop.
  const auto identity = lines_after(trace, "cmd file_identity ");
  // The prefix ends before the kind of reply, so the map's key is "ok" or "err". The identity
  // itself is not compared.
  EXPECT_TRUE(identity.contains("ok")) << "file_identity answered";
  for (const auto& [label, prefix] : std::vector<std::pair<std::string, std::string>>{
           {"cmd font meta ok ", R"([{"idx":)"},
           {"cmd font list ok ", R"(["Arial",)"},
       }) {
    const auto it = std::find_if(trace.begin(), trace.end(), [&](const std::string& l) { return l.starts_with(label); });
    ASSERT_NE(it, trace.end()) << label;
    // Just the beginning is compared, since what follows depends on the fonts installed.
    EXPECT_EQ(it->substr(label.size(), prefix.size()), prefix) << *it << " (keys in their order)";
  }
  const auto window = lines_after(trace, "win ");
  EXPECT_EQ(window.at("isMaximized"), "ok true");
  EXPECT_EQ(window.at("isVisible"), "ok true");
  // The page's window object offers no show, and the raw request for it further down is refused
  // too, so the page cannot reveal the window past app_ready.
  EXPECT_EQ(window.at("show"), "undefined");

  // 8 MiB both ways, byte for byte.
  const auto read = lines_after(trace, "read ");
  // The digest is the label of these lines, so finding it as a key already proves the content. The
  // size is then compared with its trailing blank, so a longer number that starts alike does not
  // pass.
  ASSERT_TRUE(read.contains(sha256(big))) << "the reply's bytes";
  EXPECT_EQ(read.at(sha256(big)).substr(0, 8), "8388608 ");
  // These two lines are awaited instead of being looked up in the copy taken above, so the check
  // also holds if one of them is written after the closing line.
  const auto sent = editor.await_trace("sent ");
  const auto received = editor.await_trace("stash_doc ");
  ASSERT_TRUE(sent && received);
  // The offsets skip "sent " and "stash_doc ". The 72 characters compared are a SHA-256 in hex,
  // which is 64 long, and the eight characters after it.
  EXPECT_EQ(sent->substr(5, 64 + 8), received->substr(10, 64 + 8)) << "the body the native side received";

  // Nothing but the page reaches native code.
  for (const std::string& line : trace) EXPECT_EQ(line.find("LEAK"), std::string::npos) << line;
  // Compares whole lines, so a refusal with a different text or extra words does not count.
  const auto find = [&](const std::string& line) { return std::find(trace.begin(), trace.end(), line) != trace.end(); };
  EXPECT_TRUE(find("eval blocked"));
  EXPECT_TRUE(find("csp script-src-elem")) << "inline script";
  EXPECT_TRUE(find("csp script-src-attr")) << "inline handler";
  EXPECT_TRUE(find("window.open null"));
  EXPECT_TRUE(find("ipc get 403"));
  EXPECT_TRUE(find("ipc reached"));
  EXPECT_TRUE(find("ipc post 200"));
  // A malformed message and forbidden window operations are rejected with an Error object, which
  // the page marks NOT-A-STRING. The failing commands above carry their text directly after "err".
  EXPECT_TRUE(find("raw number err NOT-A-STRING Error: geçersiz komut çağrısı"));
  EXPECT_TRUE(find("raw show err NOT-A-STRING Error: pencere işlemi izinli değil: show"));
  EXPECT_TRUE(find("raw setSize err NOT-A-STRING Error: pencere işlemi izinli değil: setSize"));
  EXPECT_TRUE(find("event equal true"));
  // The page is still at its own address at the end, so what the scenario tried did not navigate
  // the view away.
  EXPECT_TRUE(find("still here tavrin://app/index.html"));
}

// Follows one window through its states. The page stops at named steps until go() creates the file
// of that name, so each state can be examined from outside before the page moves on.
TEST(Window, HiddenAtFullSizeUntilReadyThenMaximisedFullScreenAndRestored) {
  TempDir dir;
  Editor editor(dir.path, "window", {{"TAVRIN_FONT_DIRS", kFonts}});
  const auto layout = editor.await_trace("layout ");
  ASSERT_TRUE(layout) << test_support::read_file(editor.trace_path());
  std::string window;
  // The predicate stores the id it finds, and the checks below use that same window.
  ASSERT_TRUE(eventually([&] { return !(window = editor.window()).empty(); }, 30000));
  EXPECT_EQ(map_state(window), "IsUnMapped");
  int width = 0, height = 0, area_width = 0, area_height = 0;
  // Skips "layout " and reads the page's size followed by the work area's, as the page itself
  // measured them. The work area is used again for the restored placement.
  std::istringstream(layout->substr(7)) >> width >> height >> area_width >> area_height;
  EXPECT_EQ(width, area_width) << "the hidden page is laid out at the work area's size";
  EXPECT_EQ(height, area_height);
  EXPECT_EQ(map_state(window), "IsUnMapped") << "still hidden";

  editor.go("reveal");
  ASSERT_TRUE(editor.await_trace("ready"));
  // The page's ready line does not show that the window manager has acted, so the map state and
  // the maximised state are both polled.
  EXPECT_TRUE(eventually([&] { return map_state(window) == "IsViewable"; }, 20000));
  EXPECT_TRUE(eventually([&] { return maximised(wm_state(window)); }, 20000)) << wm_state(window);
  // Keeps a screenshot for people to look at; nothing is asserted about it.
  Display::get().run({"import", "-window", "root", SHELL_ARTEFACT_DIR "/shell-window.png"});
  const std::string hints = Display::get().run({"xprop", "-id", window, "WM_NORMAL_HINTS", "_NET_WM_NAME"});
  EXPECT_NE(hints.find("minimum size: 600 by 500"), std::string::npos) << hints;
  EXPECT_NE(hints.find("\"Tavrin Editör — UDF Görüntüleyici\""), std::string::npos) << hints;
  // A 256 × 256 icon whose first pixel is the opaque background #1E293B.
  EXPECT_EQ(Display::get().run({"xprop", "-id", window, "-notype", "32c", "_NET_WM_ICON"}).substr(0, 36),
            "_NET_WM_ICON = 256, 256, " + std::to_string(0xFF1E293Bu) + ",");

  // Full screen is asked for twice on purpose. The second request must not replace the remembered
  // maximised state with the full screen one, which the return after fs3 would reveal.
  for (const char* step : {"fs1", "fs2"}) {
    editor.go(step);
    ASSERT_TRUE(editor.await_trace(std::string(step) + " "));
    EXPECT_EQ(*editor.await_trace(std::string(step) + " "), std::string(step) + " ok true");
    EXPECT_TRUE(eventually([&] { return wm_state(window).find("_NET_WM_STATE_FULLSCREEN") != std::string::npos; },
                           20000))
        << step;
  }
  editor.go("fs3");
  // The command answers the state asked for, so a successful return from full screen is reported
  // as false.
  EXPECT_EQ(editor.await_trace("fs3 "), "fs3 ok false");
  EXPECT_TRUE(eventually(
      [&] {
        // One reading serves both conditions, so they cannot be met by two different moments of
        // the transition.
        const std::string state = wm_state(window);
        return maximised(state) && state.find("FULLSCREEN") == std::string::npos;
      },
      20000))
      << "back to maximised, as before the first full screen: " << wm_state(window);

  editor.go("restore");
  const auto restored = editor.await_trace("restored ");
  ASSERT_TRUE(restored);
  // The expected place comes from the shell's own function. If the work area is the whole 1280 by
  // 1024 screen, 0.72 of it is below the floor, so the result is 1100 by 850 at 90,87.
  const tavrin_app::Rect expected = tavrin_app::restore_rect({0, 0, area_width, area_height});
  EXPECT_EQ(*restored, "restored " + std::to_string(expected.x) + " " + std::to_string(expected.y) + " " +
                           std::to_string(expected.width) + " " + std::to_string(expected.height));
  // The blank after the width keeps a longer number with the same first digits from matching.
  EXPECT_TRUE(editor.await_trace("resized " + std::to_string(expected.width) + " "))
      << "the page hears of the new size";

  // A press on the page moves the window (the title bar's drag area).
  ASSERT_TRUE(editor.await_trace("drag armed"));
  const int x = expected.x + 300, y = expected.y + 300;
  // The pointer travels 100 by 50 pixels in two moves with the button held, so motion is still
  // coming once the press has started the window move.
  for (const std::vector<std::string>& step : std::vector<std::vector<std::string>>{
           {"mousemove", std::to_string(x), std::to_string(y)},
           {"mousedown", "1"},
           {"mousemove", std::to_string(x + 50), std::to_string(y + 25)},
           {"mousemove", std::to_string(x + 100), std::to_string(y + 50)},
           {"mouseup", "1"}}) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), step.begin(), step.end());
    Display::get().run(argv);
    // The pause lets the page and the window manager handle one input before the next arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  editor.go("moved");
  const auto moved = editor.await_trace("moved ");
  ASSERT_TRUE(moved);
  int moved_x = 0, moved_y = 0;
  std::istringstream(moved->substr(6)) >> moved_x >> moved_y;
  // Half the pointer's travel is enough, because part of the motion may pass before the window
  // begins to follow.
  EXPECT_GT(moved_x, expected.x + 50) << *moved;
  EXPECT_GT(moved_y, expected.y + 25) << *moved;

  editor.go("close");
  // await_exit gives no value on a timeout or a signal, so this demands a normal exit with code 0.
  EXPECT_EQ(editor.await_exit(30000), 0) << "the page's own close";
}

TEST(Window, ClosingEndsTheProcessAtOnce) {
  TempDir dir;
  Editor editor(dir.path, "plain", {{"TAVRIN_FONT_DIRS", kFonts}});
  ASSERT_TRUE(editor.await_trace("ready"));
  std::string window;
  ASSERT_TRUE(eventually([&] { return map_state(window = editor.window()) == "IsViewable"; }, 30000));
  // The helpers are noted while the editor lives: once it has ended they get another parent and
  // could no longer be found through its pid.
  const std::vector<pid_t> helpers = children_of(editor.pid());
  EXPECT_GE(helpers.size(), 1u) << "the view's processes";

  // The window manager's close (Alt+F4), as a user closes the window.
  // On a loaded machine the window manager can take the key before the
  // window has focus and drop it; a user would press it again.
  long long asked = 0;
  std::optional<int> status;
  for (int attempt = 0; attempt < 5 && !status; ++attempt) {
    Display::get().run({"xdotool", "windowactivate", "--sync", window});
    Display::get().run({"xdotool", "key", "alt+F4"});
    // Taken anew on each attempt, so the printed time counts from the last key press, not from one
    // that was dropped.
    asked = now_ms();  // the key has gone out
    status = editor.await_exit(6000);
  }
  ASSERT_EQ(status, 0) << editor.errors();
  // From the window's destruction, stamped by the editor on the same clock.
  const auto destroyed = editor.await_trace("kabuk: pencere yok edildi ");
  ASSERT_TRUE(destroyed);
  const long long destroyed_ms =
      static_cast<long long>(std::stod(destroyed->substr(destroyed->find("monotonik ") + 10)));
  const long long took = editor.ended_ms() - destroyed_ms;
  // The durations are printed for information and have no limit here; the wait for the exit is
  // what bounds them.
  std::printf("window destroyed to process end: %lld ms (from the key: %lld ms)\n", took,
              editor.ended_ms() - asked);
  EXPECT_NE(editor.errors().find("[iz] pencere yok edildi → uygulama kapatılıyor\n"), std::string::npos);
  EXPECT_EQ(editor.errors().find("EMNIYET"), std::string::npos) << "the loop ended by itself";
  EXPECT_TRUE(eventually([&] {
    for (const pid_t helper : helpers) {
      // Signal 0 is not delivered and merely asks whether the pid exists, so a result of 0 means
      // that helper is still there.
      if (::kill(helper, 0) == 0) return false;
    }
    return true;
  }, 20000)) << "the view's processes end with it";
}

// A page that watches close requests holds them: the window stays while
// the page decides (no exit watchdog runs meanwhile), a request made then
// joins the one being answered, a kept close keeps the window, and the
// next request that the page lets through closes it.
TEST(Window, ACloseRequestWaitsForThePage) {
  TempDir dir;
  Editor editor(dir.path, "closeguard", {{"TAVRIN_FONT_DIRS", kFonts}});
  ASSERT_TRUE(editor.await_trace("guard armed"));
  std::string window;
  ASSERT_TRUE(eventually([&] { return map_state(window = editor.window()) == "IsViewable"; }, 30000));
  // Presses the key again when the awaited line does not come. The trace keeps its old lines, so
  // the callers wait for numbered ones: a plain "close asked" would be met at once by the first
  // request.
  const auto alt_f4 = [&](const std::string& awaited) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      Display::get().run({"xdotool", "windowactivate", "--sync", window});
      Display::get().run({"xdotool", "key", "alt+F4"});
      if (editor.await_trace(awaited, 6000)) return true;
    }
    return false;
  };
  ASSERT_TRUE(alt_f4("close asked 1"));
  // Asked again while the page decides: joined, not asked twice.
  Display::get().run({"xdotool", "key", "alt+F4"});
  // The page is still deciding when the second key goes out; this step then lets it answer that
  // the window stays.
  editor.go("keep");
  ASSERT_TRUE(editor.await_trace("close kept"));
  EXPECT_FALSE(editor.ended()) << "a kept close keeps the window";
  // The window is looked up afresh, which also shows that it still exists under its title.
  EXPECT_EQ(map_state(editor.window()), "IsViewable");

  ASSERT_TRUE(alt_f4("close asked 2"));
  EXPECT_EQ(editor.await_exit(30000), 0) << editor.errors();
  EXPECT_EQ(editor.errors().find("EMNIYET"), std::string::npos) << "the loop ended by itself";
  std::size_t asked = 0;
  for (const std::string& line : editor.trace()) asked += line.starts_with("close asked");
  // Each matching line adds one. The key went out at least three times, and two questions in total
  // mean the press made during the first decision was not put to the page separately.
  EXPECT_EQ(asked, 2u);
}

TEST(Window, ProcessesOfOneSlotTakeTurnsAtTheGate) {
  TempDir dir;
  Editor first(dir.path, "gate", {{"TAVRIN_FONT_DIRS", kFonts}}, {}, "first");
  // The second process is started only after the first has reported taking the gate; otherwise
  // either of them could win it. The tags keep their output and trace files apart in the shared
  // folder.
  ASSERT_TRUE(first.await_errors("[iz] kapı: alındı\n", 30000));
  Editor second(dir.path, "plain", {{"TAVRIN_FONT_DIRS", kFonts}}, {}, "second");
  ASSERT_TRUE(second.await_errors("[iz] kapı: bekleniyor\n", 30000));
  // A wait has no line to look for, so the second process gets time in which it would have taken
  // the gate if it were not held.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(second.errors().find("kapı: alındı"), std::string::npos) << "waits while the first sets up";

  first.go("ready");
  // The release comes from the first page's app_ready, and the first process keeps running. The
  // second must therefore get the gate by that release and not because its holder ended.
  ASSERT_TRUE(first.await_errors("[iz] app_ready: kapı bırakıldı\n", 30000));
  EXPECT_TRUE(second.await_errors("[iz] kapı: alındı\n", 20000));
  EXPECT_TRUE(second.await_trace("ready"));
}

// The view keeps no answer of the scheme: a face that moved to another
// index in a later process is fetched anew.
TEST(Window, FontAnswersAreNotKeptAcrossProcesses) {
  TempDir dir;
  TempDir fonts;
  fs::copy_file(fs::path(kFonts) / "liberation2/LiberationSerif-Regular.ttf", fonts / "m.ttf");
  const std::vector<std::pair<std::string, std::optional<std::string>>> env = {
      {"TAVRIN_FONT_DIRS", fonts.path.string()}};
  {
    // The inner scope ends this editor before the font folder changes, so the two processes do not
    // overlap.
    Editor editor(dir.path, "fonts", env, {}, "one");
    const auto line = editor.await_trace("font0 ");
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "font0 " + sha256(test_support::read_file(fonts / "m.ttf")));
  }
  // The new file sorts before m.ttf and takes index 0. The font route's headers allow a year of
  // caching, so a view that kept the earlier answer would report the digest of m.ttf here.
  fs::copy_file(fs::path(kFonts) / "dejavu/DejaVuSans.ttf", fonts / "a.ttf");
  Editor editor(dir.path, "fonts", env, {}, "two");
  const auto line = editor.await_trace("font0 ");
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "font0 " + sha256(test_support::read_file(fonts / "a.ttf")));
}

}  // namespace
