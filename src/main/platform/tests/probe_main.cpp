// tavrin-app-probe: another editor process for the tests. Each command runs
// one platform operation the way an editor process would and reports on
// standard output, one line per fact; "hold" points wait until standard
// input is closed, so that the test decides when the process ends.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/atomic_write.h"
#include "platform/log.h"
#include "platform/named_events.h"
#include "platform/process_start.h"
#include "platform/processes.h"
#include "platform/startup_gate.h"

extern char** environ;

namespace {

long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Blocks until the test closes our standard input (or sends a line when
// `line` is set, answering true).
bool wait_for_test(bool line = false) {
  char c;
  while (::read(STDIN_FILENO, &c, 1) == 1) {
    if (line && c == '\n') return true;
  }
  return false;
}

int gate(int argc, char** argv) {
  // gate <wait_ms> [spawn]
  tavrin_app::testing::GateTimings timings;
  timings.wait = std::chrono::milliseconds(std::atoll(argv[2]));
  const bool taken = tavrin_app::testing::acquire_startup_gate(timings);
  say(std::string(taken ? "taken " : "not-taken ") + std::to_string(now_ms()));
  if (argc > 3 && std::strcmp(argv[3], "spawn") == 0) {
    pid_t child;
    char* args[] = {const_cast<char*>("sleep"), const_cast<char*>("30"), nullptr};
    if (posix_spawnp(&child, "sleep", nullptr, nullptr, args, environ) == 0) say("child " + std::to_string(child));
  }
  wait_for_test();
  // The time is read before the release: a waiting process may take the
  // gate before this one gets to print, and must never seem to have taken
  // it before it was released.
  const long long releasing_at = now_ms();
  const bool released = tavrin_app::release_startup_gate();
  say(std::string(released ? "released " : "not-released ") + std::to_string(releasing_at));
  return 0;
}

int windows(int argc, char** argv) {
  // windows WxH... : maps the windows in order (the last lies on top).
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) return 3;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const char* pid_name = "_NET_WM_PID";
  xcb_intern_atom_reply_t* pid_atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(pid_name)), pid_name),
      nullptr);
  const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
  std::string ids;
  for (int i = 2; i < argc; ++i) {
    unsigned w = 0, h = 0;
    std::sscanf(argv[i], "%ux%u", &w, &h);
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, static_cast<std::uint16_t>(w),
                      static_cast<std::uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0,
                      nullptr);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, pid_atom->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_map_window(connection, window);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    ids += (ids.empty() ? "" : " ") + std::to_string(window);
    ::usleep(100000);
  }
  std::free(pid_atom);
  say("windows " + ids);
  wait_for_test();
  xcb_disconnect(connection);
  return 0;
}

int run(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "count") {
    // A line on standard input asks for the count.
    say("ready");
    while (wait_for_test(true)) say(std::to_string(tavrin_app::tavrin_instance_count()));
    return 0;
  }
  if (command == "gate") return gate(argc, argv);
  if (command == "write" && argc == 4) {
    auto written = tavrin_app::write_atomic(argv[2], std::string_view(argv[3]));
    say(written.ok() ? "ok" : written.error());
    return 0;
  }
  if (command == "log" && argc == 4) {
    const int lines = std::atoi(argv[2]);
    for (int i = 0; i < lines; ++i) tavrin_app::log_line(std::string(argv[3]) + " satır " + std::to_string(i));
    return 0;
  }
  if (command == "jslog" && argc == 3) {
    tavrin_app::js_log(argv[2]);
    return 0;
  }
  if (command == "event-create" && argc == 3) {
    // Reports its pid, creates the event (with "%PID%" in the name standing
    // for that pid) when told, reports the state it found, and keeps the
    // event until it ends.
    say("pid " + std::to_string(::getpid()));
    if (!wait_for_test(true)) return 0;
    std::string name = argv[2];
    if (const auto at = name.find("%PID%"); at != std::string::npos) name.replace(at, 5, std::to_string(::getpid()));
    auto event = tavrin_app::create_named_event(name);
    say(!event ? "failed" : event->is_set() ? "set" : "unset");
    wait_for_test();
    return 0;
  }
  if (command == "event-wait" && argc == 4) {
    const long long start = now_ms();
    tavrin_app::wait_named_event(argv[2], static_cast<std::uint32_t>(std::atoll(argv[3])));
    say("waited " + std::to_string(now_ms() - start));
    return 0;
  }
  if (command == "event-signal" && argc == 3) {
    tavrin_app::signal_named_event(argv[2]);
    return 0;
  }
  if (command == "windows") return windows(argc, argv);
  if (command == "start") {
    // What the process started with, after main has moved elsewhere.
    tavrin_app::capture_process_start();
    if (::chdir("/") != 0) return 4;
    for (const std::string& argument : tavrin_app::process_arguments()) say("arg " + argument);
    say("folder " + tavrin_app::starting_folder().string());
    say("umask " + std::to_string(tavrin_app::process_umask()));
    say("exe " + tavrin_app::executable_path().value_or(std::filesystem::path("?")).string());
    return 0;
  }
  std::fprintf(stderr, "bilinmeyen komut: %s\n", command.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
