/*
 * Checks the window commands, from their plain calculations to calls through the dispatcher.
 * restore_rect and parse_window_bg are compared with tables of exact results. For the rest, a
 * recording window notes what it is asked to do, so the tests can compare the order of the
 * requests as well as the answers. Laying out depends on whether a window has been marked as
 * revealed, so the last test makes its calls in a fixed order.
 */
#include "shell/window_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/named_events.h"

namespace {

using namespace tavrin_app;

TEST(RestoreRect, SeventyTwoPercentAtLeast1100By850AtMostTheWorkArea) {
  struct Case {
    Rect work;
    Rect restore;
  };
  // For 1920x1040, 72% is 1382 by 748; the height is raised to 850, and centring gives x = (1920 -
  // 1382) / 2 = 269 and y = (1040 - 850) / 2 = 95. A work area of 1024x728 is below the minimum,
  // so the window fills it. In the fourth case the area's own origin is added: 1920 + 269 = 2189
  // and 40 + 95 = 135. Halves are rounded down: 717 / 2 gives 358.
  const std::vector<Case> cases = {
      {{0, 0, 1920, 1040}, {269, 95, 1382, 850}},
      {{0, 0, 1024, 728}, {0, 0, 1024, 728}},
      {{0, 0, 2560, 1400}, {358, 196, 1843, 1008}},
      {{1920, 40, 1920, 1040}, {2189, 135, 1382, 850}},
      {{0, 0, 1101, 851}, {0, 0, 1100, 850}},
  };
  for (const Case& c : cases) EXPECT_EQ(restore_rect(c.work), c.restore) << c.work.width << "x" << c.work.height;
}

TEST(WindowBackground, SixHexDigitsAfterAnyHashes) {
  // Just the length decides between a colour and nullopt: after the hashes there must be six
  // bytes, and three two-byte letters pass that test. Each pair is then read by itself, and one
  // that is no number becomes 0, so "ff00gg" keeps its red. A plus sign is taken as part of a
  // number: "+f" is 0x0F.
  const std::vector<std::pair<std::string, std::optional<Rgb>>> cases = {
      {"#0e1112", Rgb{0x0E, 0x11, 0x12}},
      {"0e1112", Rgb{0x0E, 0x11, 0x12}},
      {"##0E1112", Rgb{0x0E, 0x11, 0x12}},
      {"#707a82", Rgb{0x70, 0x7A, 0x82}},
      {"+f+f+f", Rgb{0x0F, 0x0F, 0x0F}},
      {"zzzzzz", Rgb{0, 0, 0}},
      {"ff00gg", Rgb{0xFF, 0, 0}},
      {"\xC4\x9F\xC4\x9F\xC4\x9F", Rgb{0, 0, 0}},
      {"#fff", std::nullopt},
      {"", std::nullopt},
      {"#0e11120", std::nullopt},
  };
  for (const auto& [hex, colour] : cases) EXPECT_EQ(parse_window_bg(hex), colour) << hex;
}

// Records what the commands ask of the window.
class RecordingWindow final : public WindowControl {
 public:
  std::vector<std::string> calls;
  void lay_out_hidden() override { calls.push_back("lay out"); }
  void fit_when_degenerate() override { calls.push_back("fit"); }
  void reveal(bool focus) override { calls.push_back(focus ? "reveal focused" : "reveal"); }
  void reveal_when_set(std::string event) override { calls.push_back("reveal when " + event); }
  void set_background(Rgb c) override {
    calls.push_back("background " + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue));
  }
  bool set_fullscreen(bool on) override {
    calls.push_back(on ? "fullscreen on" : "fullscreen off");
    // True for both directions, yet the bridge test below expects "false" for switching off, so
    // the command's answer is not simply this value.
    return true;
  }
  void emit(std::string_view, std::string_view) override {}
};

TEST(WindowCommands, ReadyTakesTheChildVariablesOnce) {
  // The process id keeps the name apart from that of another test process running at the same
  // time.
  const std::string ready = "Local\\com.tavrin.editor-reveal-" + std::to_string(::getpid()) + "-9-ready-1";
  auto event = create_named_event(ready);
  ASSERT_TRUE(event);
  Environment environment({"TAVRIN_READY_SIGNAL=" + ready, "TAVRIN_REVEAL_GATE=batch-event"});
  RecordingWindow window;

  // The first call sets the ready event, takes both variables out of the environment and leaves
  // the reveal to the gate's event. The second finds no gate and so reveals directly.
  app_ready(&window, environment);
  EXPECT_TRUE(event->is_set());
  EXPECT_FALSE(environment.present("TAVRIN_READY_SIGNAL"));
  EXPECT_FALSE(environment.present("TAVRIN_REVEAL_GATE"));
  // After a reload the window shows at once.
  app_ready(&window, environment);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"fit", "reveal when batch-event", "fit", "reveal focused"}));
}

TEST(WindowCommands, ThroughTheBridge) {
  Environment environment({});
  Dispatcher dispatcher;
  register_window_commands(dispatcher, environment);
  RecordingWindow window;
  // Returns the reply's text straight after the call, so it relies on the reply having come by
  // then. If none had, the result would be an empty string, which no check here expects.
  auto ask = [&](std::string_view name, std::string args, WindowControl* target) {
    std::string answer;
    dispatcher.call(name, Body::json(std::move(args)), Context(std::string(kAppOrigin), target),
                    [&](Reply reply) { answer = reply.text(); });
    return answer;
  };
  EXPECT_EQ(ask("set_window_bg", R"({"hex":"#707a82"})", &window), "null");
  // A colour that cannot be read is answered with "null" too, but the window is not asked: the
  // list below holds one background, 0x70, 0x7A, 0x82 in decimal.
  EXPECT_EQ(ask("set_window_bg", R"({"hex":"#fff"})", &window), "null");
  EXPECT_EQ(ask("set_fullscreen_smooth", R"({"on":true})", &window), "true");
  EXPECT_EQ(ask("set_fullscreen_smooth", R"({"on":false})", &window), "false");
  EXPECT_EQ(ask("set_fullscreen_smooth", R"({"on":true})", nullptr), "false") << "no window to reach";
  EXPECT_EQ(ask("app_layout", "{}", nullptr), "null");
  EXPECT_EQ(window.calls, (std::vector<std::string>{"background 112,122,130", "fullscreen on", "fullscreen off"}));

  window.calls.clear();
  EXPECT_EQ(ask("app_layout", "{}", &window), "null");
  EXPECT_EQ(ask("app_ready", "{}", &window), "null");
  // Takes no window, so the mark is not tied to this one. The recording window's reveal() does not
  // set it, hence the explicit call. The layout expected to reach the window has to come before
  // this line.
  mark_window_revealed();
  EXPECT_EQ(ask("app_layout", "{}", &window), "null");
  EXPECT_EQ(window.calls, (std::vector<std::string>{"lay out", "fit", "reveal focused"}))
      << "a layout after the reveal (a reload) leaves the window where it is";
}

}  // namespace
