/*
 * Checks how a start's environment, arguments and window state decide which document opens,
 * whether the welcome screen shows, and the theme, tab, page, zoom and edit script. Most tests ask
 * StartupCommands directly; the last sends the same questions and some state-changing commands
 * through a Dispatcher and compares the replies. A Start owns the data, and the command objects
 * made from it share its state, so a change made through one is seen by the others.
 */
#include "bridge/startup_commands.h"

#include <gtest/gtest.h>

#include <memory>

#include "bridge/core_commands.h"
#include "bridge/editor_module.h"
#include "bridge_test_support.h"

namespace {
using namespace tavrin_app;
using namespace bridge_test;

// One start of the program: its environment, command line and state.
struct Start {
  Environment env;
  std::vector<std::string> args;
  // Shared by all command objects of this start, so what one of them has handed out stays handed
  // out for the next.
  StartState state;
  std::vector<std::string> notices;

  // The default argument list holds the program path alone, which means no document was named.
  explicit Start(std::vector<std::string> entries, std::vector<std::string> arguments = {"/opt/tavrin/tavrin-app"})
      : env(std::move(entries)), args(std::move(arguments)) {}

  // The result points into this object and its notice function captures `this`, so the Start must
  // stay in place and outlive whatever uses the sources.
  StartupSources sources() {
    return StartupSources{.environment = &env,
                          .arguments = &args,
                          .starting_folder = "/home/ayse/belgeler",
                          .state = &state,
                          .notice = [this](std::string_view line) { notices.emplace_back(line); }};
  }
  // Makes a new object at each call; answers given only once therefore have to be remembered in
  // `state`, not in the commands.
  StartupCommands commands() { return StartupCommands(sources()); }
};

TEST(StartupCommands, WhichDocumentAndWhetherTheWelcomeScreenShows) {
  // No document at all, as opposed to "", which is an answer naming an empty path.
  const std::optional<std::string> none;
  // A usable TAVRIN_OPEN wins over an argument; one made of blanks only, including the wide blank
  // U+3000, counts as unset. Of two arguments the first is taken. Joining to the starting folder
  // keeps ".." as written. TAVRIN_NEW counts only when it is exactly "1", so "01" and "1 " leave
  // the welcome screen on.
  const struct {
    std::vector<std::string> env;
    std::vector<std::string> args;  // after the program path
    std::optional<std::string> file;
    bool empty;
  } cases[] = {
      {{}, {}, none, true},
      {{"TAVRIN_OPEN= \t\u3000"}, {}, none, true},
      {{"TAVRIN_OPEN=  /d/a b.udf "}, {}, "  /d/a b.udf ", false},  // answered with its blanks
      {{"TAVRIN_OPEN=/d/env.udf"}, {"/d/arg.udf"}, "/d/env.udf", false},
      {{"TAVRIN_OPEN=\xff"}, {}, none, true},  // not text: absent
      {{}, {"-psn_0_1"}, none, true},
      {{}, {""}, "", false},  // an empty argument opens a blank document
      {{}, {"/d/a.udf"}, "/d/a.udf", false},
      // Main has moved to the program's folder by now: relative arguments
      // are made absolute against the folder the user started in.
      {{}, {"dava/dilekce.udf", "ikinci.udf"}, "/home/ayse/belgeler/dava/dilekce.udf", false},
      {{}, {"../x.udf"}, "/home/ayse/belgeler/../x.udf", false},
      {{"TAVRIN_NEW=1"}, {}, none, false},
      {{"TAVRIN_NEW=true"}, {}, none, true},
      {{"TAVRIN_NEW=01"}, {}, none, true},
      {{"TAVRIN_NEW=1 "}, {}, none, true},
  };
  for (const auto& c : cases) {
    // The program path fills position 0, so the case's first argument lands at position 1.
    std::vector<std::string> args = {"/opt/tavrin/tavrin-app"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Start start(c.env, args);
    const std::string label = (c.env.empty() ? "" : c.env[0]) + " | " + (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(start.commands().startup_file(), c.file) << label;
    EXPECT_EQ(start.commands().startup_empty(), c.empty) << label;
  }
}

TEST(StartupCommands, TheWindowsOwnStateComesBeforeEnvironmentAndArguments) {
  Start start({"TAVRIN_OPEN=/d/env.udf", "TAVRIN_NEW=1"}, {"/opt/tavrin/tavrin-app", "/d/arg.udf"});
  const StartupCommands commands = start.commands();

  // A child window started for a blank document.
  start.state.set_current_file("");
  // The empty current file hides both the variable and the argument: there is nothing to load, yet
  // the welcome screen stays away.
  EXPECT_EQ(commands.startup_file(), std::nullopt);
  EXPECT_FALSE(commands.startup_empty());

  start.state.close_document();
  // Closing brings up the welcome screen even with TAVRIN_NEW=1 set, while the file question falls
  // back to the environment.
  EXPECT_TRUE(commands.startup_empty());
  EXPECT_EQ(commands.startup_file(), "/d/env.udf");

  start.state.set_current_file("/d/yeni ad.udf");
  // Naming a file again undoes the closed mark.
  EXPECT_FALSE(commands.startup_empty());
  EXPECT_EQ(commands.startup_file(), "/d/yeni ad.udf");

  // A path of blanks is treated like the empty one: no file, and no fallback to /d/env.udf.
  start.state.set_current_file(" \t");
  EXPECT_EQ(commands.startup_file(), std::nullopt);
}

TEST(StartupCommands, NewThemeTabAndTheNativePathNotice) {
  Start plain({"TAVRIN_THEME= light", "TAVRIN_TAB=ekle", "TAVRIN_NATIVE=0"});
  EXPECT_FALSE(plain.commands().startup_new());
  EXPECT_EQ(plain.commands().startup_theme(), " light");  // unchanged
  EXPECT_EQ(plain.commands().startup_tab(), "ekle");
  EXPECT_TRUE(plain.commands().startup_wasm());
  EXPECT_TRUE(plain.notices.empty());

  // Only the exact value "1" selects the native path; near misses keep wasm on and write no
  // notice.
  for (const char* other : {"TAVRIN_NATIVE=1 ", "TAVRIN_NATIVE=yes", "TAVRIN_NATIVE="}) {
    Start start({other});
    EXPECT_TRUE(start.commands().startup_wasm()) << other;
    EXPECT_TRUE(start.notices.empty()) << other;
  }

  Start native({"TAVRIN_NATIVE=1", "TAVRIN_NEW=1"});
  EXPECT_TRUE(native.commands().startup_new());
  EXPECT_FALSE(native.commands().startup_wasm());
  EXPECT_FALSE(native.commands().startup_wasm());
  // startup_info asks the wasm question again by itself, so it adds the third notice after the two
  // direct calls.
  const StartupInfo info = native.commands().startup_info();
  EXPECT_FALSE(info.wasm);
  EXPECT_FALSE(info.empty);
  // Each call writes the notice once.
  EXPECT_EQ(native.notices, std::vector<std::string>(3, std::string(kNativePathNotice)));

  Start nothing({});
  EXPECT_EQ(to_json(nothing.commands().startup_info()),
            R"({"theme":"","empty":true,"wasm":true,"tab":"","debug":false})");
}

TEST(StartupCommands, PageAndZoomAreSigned32BitNumbersOrZero) {
  // Blanks around the number are dropped, Unicode ones such as U+00A0 included, but blanks inside
  // it make it invalid. Values outside the range give 0 and are not clamped: 2147483647 is kept,
  // 2147483648 is not. The smallest value is written as a subtraction because 2147483648 does not
  // fit an int literal.
  const struct {
    const char* value;  // nullptr: absent
    std::int32_t page;
  } cases[] = {
      {nullptr, 0},
      {"12", 12},
      {" 7 ", 7},
      {"\u00a012\u3000", 12},
      {"+5", 5},
      {"+3", 3},
      {"-2", -2},
      {"1.5", 0},
      {"+", 0},
      {"-", 0},
      {"", 0},
      {"12a", 0},
      {"1 2", 0},
      {"++1", 0},
      {"2147483647", 2147483647},
      {"2147483648", 0},
      {"-2147483648", -2147483647 - 1},
      {"-2147483649", 0},
      {"\xff"
       "1",
       0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> env;
    // A null value adds neither variable, which is a different case from "", where both are set
    // but empty.
    if (c.value != nullptr) {
      env.push_back(std::string("TAVRIN_PAGE=") + c.value);
      env.push_back(std::string("TAVRIN_ZOOM=") + c.value);
    }
    Start start(env);
    EXPECT_EQ(start.commands().startup_page(), c.page) << (c.value ? c.value : "<absent>");
    EXPECT_EQ(start.commands().startup_zoom(), c.page) << (c.value ? c.value : "<absent>");
  }
}

TEST(StartupCommands, TheEditScriptAndTheImportReportAreHandedOutOnce) {
  Start twice({"TAVRIN_EDIT=type merhaba; save"});
  EXPECT_EQ(twice.commands().startup_edit(), "type merhaba; save");
  // A new command object, yet the script is gone: the turn is recorded in the shared state.
  EXPECT_EQ(twice.commands().startup_edit(), "");
  EXPECT_EQ(twice.commands().post_open_info().edit, "");

  Start after_post({"TAVRIN_EDIT=type x"});
  after_post.state.set_import_report("Word → A4 (595×842 pt) · 3 par · 0 tablo · 1 görsel");
  // One call takes both the report and the script, so either of them asked for later comes back
  // empty.
  const PostOpenInfo first = after_post.commands().post_open_info();
  EXPECT_EQ(first.import_report, "Word → A4 (595×842 pt) · 3 par · 0 tablo · 1 görsel");
  EXPECT_EQ(first.edit, "type x");
  EXPECT_EQ(after_post.commands().startup_edit(), "");
  EXPECT_EQ(to_json(after_post.commands().post_open_info()), R"({"import_report":null,"edit":""})");

  // Without the variable the first call still takes the one turn.
  Start absent({});
  EXPECT_EQ(absent.commands().startup_edit(), "");
  // False means the turn was already used, although the call before had no script to give.
  EXPECT_FALSE(absent.state.take_edit_script_turn());
}

TEST(StartupCommands, OneScriptForTwoRacingCallers) {
  // Repeated because a race shows up only with some timings; each round needs a new Start, since
  // the turn can be taken once.
  for (int round = 0; round < 50; ++round) {
    Start start({"TAVRIN_EDIT=script"});
    const StartupCommands commands = start.commands();
    // Each thread writes its own string, and both are read only after the joins.
    std::string a, b;
    std::thread t1([&] { a = commands.startup_edit(); });
    std::thread t2([&] { b = commands.post_open_info().edit; });
    t1.join();
    t2.join();
    // Whichever thread wins, the other gets "", so the sum is the script exactly once. Two winners
    // would give "scriptscript", none would give "".
    EXPECT_EQ(a + b, "script");
  }
}

// The bridge's own bodies, through the dispatcher.
TEST(CoreCommands, AnswerThroughTheBridge) {
  Start start({"TAVRIN_PAGE= 4", "TAVRIN_THEME=dark"}, {"/opt/tavrin/tavrin-app", "a.udf"});
  DocumentStash stash;
  MainLoop loop;
  Dispatcher d(with_loop(loop));
  // The commands keep working on `start` and `stash`, both declared before the dispatcher and so
  // destroyed after it.
  register_core_commands(d, CoreSources{start.sources(), &stash});

  EXPECT_EQ(show(call_json(d, loop, "startup_page")), "json:4");
  EXPECT_EQ(show(call_json(d, loop, "startup_zoom")), "json:0");
  EXPECT_EQ(show(call_json(d, loop, "startup_file")), R"(json:"/home/ayse/belgeler/a.udf")");
  EXPECT_EQ(show(call_json(d, loop, "startup_theme")), R"(json:"dark")");
  EXPECT_EQ(show(call_json(d, loop, "startup_new")), "json:false");
  EXPECT_EQ(show(call_json(d, loop, "startup_info")),
            R"(json:{"theme":"dark","empty":false,"wasm":true,"tab":"","debug":false})");
  EXPECT_EQ(show(call_json(d, loop, "wasm_stamp")), "json:\"" + wasm_stamp_value() + "\"");

  // The current file and the closed flag.
  EXPECT_EQ(show(call_json(d, loop, "close_document")), "json:null");
  EXPECT_EQ(show(call_json(d, loop, "startup_empty")), "json:true");
  // Closing does not forget the command line: the argument is still the answer until a current
  // file is set.
  EXPECT_EQ(show(call_json(d, loop, "startup_file")), R"(json:"/home/ayse/belgeler/a.udf")");
  EXPECT_EQ(show(call_json(d, loop, "set_current_file", R"({"path":""})")), "json:null");
  EXPECT_EQ(start.state.current_file(), "");  // empty text, not absent
  EXPECT_EQ(show(call_json(d, loop, "startup_empty")), "json:false");
  EXPECT_EQ(show(call_json(d, loop, "startup_file")), "json:null");
  EXPECT_EQ(show(call_json(d, loop, "set_current_file", R"({"path":"/d/b\u0000.udf"})")),
            "error:invalid args `path` for command `set_current_file`: invalid value: a string containing U+0000, "
            "expected a path");
  // The refused path left the earlier value in place.
  EXPECT_EQ(start.state.current_file(), "");

  // The import report, taken once.
  start.state.set_import_report("Word → Letter (612×792 pt) · 1 par");
  EXPECT_EQ(show(call_json(d, loop, "last_import_report")), R"(json:"Word → Letter (612×792 pt) · 1 par")");
  EXPECT_EQ(show(call_json(d, loop, "last_import_report")), "json:null");

  // The stash: raw bytes only; an empty body empties it.
  EXPECT_EQ(show(call(d, loop, "stash_doc", Body::bytes({'P', 'K', 3, 4, 0}))), "json:5");
  EXPECT_EQ(show(call_json(d, loop, "stash_doc", "{}")), "error:stash_doc ham gövde bekler");
  // The refused JSON body did not touch the bytes stashed before it.
  EXPECT_EQ(stash.copy()->size(), 5u);
  EXPECT_EQ(show(call(d, loop, "stash_doc", Body::bytes({}))), "json:0");
  ASSERT_FALSE(stash.copy().ok());
  EXPECT_EQ(stash.copy().error(), kNothingStashed);

  EXPECT_EQ(show(call_json(d, loop, "tavrin_instance_count")), "json:1");
  EXPECT_EQ(show(call_json(d, loop, "js_log", R"({"msg":"iz"})")), "json:null");
  // A file that does not exist is answered with null, not with an error.
  EXPECT_EQ(show(call_json(d, loop, "file_identity", R"({"path":"/nonexistent/a.udf"})")), "json:null");
  EXPECT_EQ(show(call_json(d, loop, "locate_renamed", R"({"path":"/nonexistent/a.udf","id":"x"})")), "json:null");
  // Rows the bridge leaves to others keep the stub.
  EXPECT_EQ(show(call_json(d, loop, "read_file_bytes", R"({"path":"/etc/hostname"})")),
            "error:komut henüz yok: read_file_bytes");
}

}  // namespace
