// The shell against a bare WebKitGTK window (bench-bare-window), run
// alternately at the same load on a display of its own:
//   BM_ExecToReveal: from exec to the shown window, 20 runs each (medians),
//     the memory of the UI, web and network processes 1.5 s later, and the
//     start-up steps of both, from the spawn;
//   BM_PageWork: 1,000 small commands, 8 MiB up, 8 MiB down, nine faces of
//     about 400 KB, over the shell's page API and over the bare window's.
// Run by hand: build/bench/shell/bench_shell (two to three minutes).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Milliseconds on the steady clock, whose zero point is arbitrary, so a value is of use only as a
// difference. The runs subtract it from times that the child programs print, which needs both
// sides to read the same monotonic clock.
double now_ms() {
  return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

// Reads to the end of the stream rather than asking for a size, since files under /proc report a
// size of zero. A file that can't be opened gives an empty string, which the callers take as
// nothing there yet.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A copy of this process's environment with `changes` laid over it: inherited entries of the same
// name are left out first, so a child never sees two values for one variable.
std::vector<std::string> environment(const std::map<std::string, std::string>& changes) {
  std::vector<std::string> entries;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    if (!changes.contains(name)) entries.push_back(entry);
  }
  for (const auto& [name, value] : changes) entries.push_back(name + "=" + value);
  return entries;
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Truncated on open, because the bare runs share one output file and a "revealed" line left from
  // the run before would end the wait at once.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Both arrays borrow the strings of `argv` and `env`, which outlive the call, and need a closing
  // null pointer each.
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void stop(pid_t pid) {
  ::kill(pid, SIGKILL);
  // Reaping after the kill leaves no zombie behind and holds the next run back until this process
  // is gone.
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// The first line of a file that contains `text`, waiting for it.
std::optional<std::string> await_line(const fs::path& file, const std::string& text, double timeout_ms = 60000) {
  const double deadline = now_ms() + timeout_ms;
  while (now_ms() < deadline) {
    // The whole file is read again on each pass, so the wait may begin before the child has
    // created it. An empty `text` matches the first line, whatever it holds.
    std::istringstream lines(read_file(file));
    for (std::string line; std::getline(lines, line);) {
      if (line.find(text) != std::string::npos) return line;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::nullopt;
}

double number_after(const std::string& line, const std::string& key) {
  const std::size_t at = line.find(key);
  return at == std::string::npos ? 0 : std::strtod(line.c_str() + at + key.size(), nullptr);
}

// Relies on the number being the last word: "time small commands 12.5" gives 12.5. Without a
// space, rfind gives npos, and adding 1 wraps to 0, so the whole line is parsed.
double last_number(const std::string& line) { return std::strtod(line.c_str() + line.rfind(' ') + 1, nullptr); }

// Takes the upper of the two middle values for an even count: 20 runs give the 11th smallest, 9
// runs the fifth. The copy leaves the caller's order alone.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Proportional set sizes in MB of a process and of its children by name.
std::map<std::string, double> pss_of(pid_t pid) {
  auto pss = [](const fs::path& proc) {
    std::istringstream rollup(read_file(proc / "smaps_rollup"));
    for (std::string line; std::getline(rollup, line);) {
      // The colon keeps "Pss_Dirty:" and the like out. The kernel gives kB, so "Pss: 2048 kB"
      // becomes 2.0.
      if (line.starts_with("Pss:")) return std::stod(line.substr(4)) / 1024.0;
    }
    return 0.0;
  };
  std::map<std::string, double> sizes{{"ui", pss(fs::path("/proc") / std::to_string(pid))}};
  for (const auto& entry : fs::directory_iterator("/proc")) {
    if (entry.path().filename().string().find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string text = read_file(entry.path() / "stat");
    // The process name stands in parentheses and may itself hold spaces or a ')', so the fields
    // are counted from the last one: first the state, then the parent's pid.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    if (parent != pid) continue;
    const std::string name = read_file(entry.path() / "comm");
    // The kernel cuts names in comm to 15 characters, hence the clipped spellings. Several web
    // processes add up to one figure.
    if (name.starts_with("WebKitWebProces")) sizes["web"] += pss(entry.path());
    if (name.starts_with("WebKitNetworkPr")) sizes["network"] += pss(entry.path());
  }
  return sizes;
}

// The display, window manager and test files that all runs share. Made on first use and torn down
// at exit, the window manager before the server it is connected to.
class Session {
 public:
  static Session& get() {
    static Session session;
    return session;
  }
  std::string display;
  fs::path folder;
  std::vector<std::string> fonts;

 private:
  Session() {
    char pattern[] = "/tmp/tavrin-bench-XXXXXX";
    folder = ::mkdtemp(pattern);
    fs::create_directories(folder / "run");
    // The shell gets this folder as XDG_RUNTIME_DIR, which must be open to its owner alone.
    fs::permissions(folder / "run", fs::perms::owner_all);
    fs::create_directories(folder / "data");
    const fs::path number = folder / "display";
    // With -displayfd the server picks a free display and writes its number to descriptor 1, which
    // spawn has pointed at the file. The number appears once the server is ready, so waiting for
    // it also orders the start of the window manager.
    server_ = spawn({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"},
                    environment({}), number);
    display = ":" + await_line(number, "").value_or("99");
    display.erase(display.find_last_not_of("\n ") + 1);
    wm_ = spawn({"openbox", "--sm-disable"}, environment({{"DISPLAY", display}}), folder / "wm.out");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::ofstream(folder / "big.bin", std::ios::binary) << std::string(8 << 20, 'x');
    for (const char* name : {"LiberationSans-Regular", "LiberationSans-Bold", "LiberationSans-Italic",
                             "LiberationSerif-Regular", "LiberationSerif-Bold", "LiberationSerif-Italic",
                             "LiberationMono-Regular", "LiberationMono-Bold", "LiberationMono-Italic"}) {
      fonts.push_back(std::string("/usr/share/fonts/truetype/liberation2/") + name + ".ttf");
    }
  }
  ~Session() {
    stop(wm_);
    stop(server_);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  pid_t server_ = -1;
  pid_t wm_ = -1;
};

struct Run {
  double reveal_ms = 0;
  std::map<std::string, double> pss;
  std::map<std::string, double> values;  // "time …" lines, the shell's stamps
};

Run run_bare(bool timings) {
  // Fetched before the clock is read, so that setting up the display is not counted in the first
  // run.
  Session& s = Session::get();
  std::vector<std::string> argv = {BENCH_BARE_WINDOW};
  if (timings) {
    argv.push_back("timings");
    argv.push_back((s.folder / "big.bin").string());
    argv.insert(argv.end(), s.fonts.begin(), s.fonts.end());
  }
  const fs::path out = s.folder / "bare.out";
  const double started = now_ms();
  const pid_t pid = spawn(argv, environment({{"DISPLAY", s.display}}), out);
  Run run;
  // The window prints a clock reading, not a duration: spawned at 5000 and "revealed 5400" make
  // 400 ms. The polling interval therefore adds nothing to the figure.
  if (const auto line = await_line(out, "revealed ")) run.reveal_ms = number_after(*line, "revealed ") - started;
  // Memory once both have painted their page.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  run.pss = pss_of(pid);
  // A plain run reads what is there by now; a timed one first waits for the work to end. If "done"
  // does not come in time, `values` stays empty.
  if (!timings || await_line(out, "done")) {
    std::istringstream lines(read_file(out));
    for (std::string line; std::getline(lines, line);) {
      // The name lies between the prefix and the last space, so it may have spaces of its own:
      // "time small commands 12.5" is stored under "small commands".
      if (line.starts_with("time ")) run.values[line.substr(5, line.rfind(' ') - 5)] = last_number(line);
      if (line.starts_with("step ")) run.values["at " + line.substr(5, line.rfind(' ') - 5)] = last_number(line) - started;
    }
  }
  stop(pid);
  return run;
}

Run run_shell(bool timings) {
  Session& s = Session::get();
  const fs::path trace = s.folder / "shell.trace";
  // Emptied before the spawn, since the path is the same in every run and an old app_ready line
  // would be taken for this one's.
  std::ofstream(trace).close();
  const double started = now_ms();
  const pid_t pid = spawn({TAVRIN_TESTPAGE_APP},
                          environment({{"DISPLAY", s.display},
                                       {"XDG_RUNTIME_DIR", (s.folder / "run").string()},
                                       {"XDG_DATA_HOME", (s.folder / "data").string()},
                                       {"TAVRIN_NOAGENT", "1"},
                                       {"TAVRIN_FONT_DIRS", "/usr/share/fonts/truetype/liberation2"},
                                       {"TAVRIN_EDIT", std::string(timings ? "timings " : "plain ") + s.folder.string()},
                                       {"TAVRIN_TRACE_FILE", trace.string()}}),
                          s.folder / "shell.out");
  Run run;
  if (const auto line = await_line(trace, "kabuk: app_ready ")) {
    run.reveal_ms = number_after(*line, "monotonik ") - started;
  }
  // Memory once both have painted their page.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  run.pss = pss_of(pid);
  // Each stamp as the time since the spawn, on the same clock.
  std::istringstream lines(read_file(trace));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find("kabuk: ");
    if (at == std::string::npos) continue;
    const std::string rest = line.substr(at + 7);
    const std::size_t ms = rest.find(" ms (");
    // Cuts the number before " ms (" off the name: in "app_ready 812 ms (monotonik 5812" the
    // search back from the 2 finds the space at 9, leaving "app_ready". The value comes from the
    // clock reading, not from the 812.
    const std::string name = rest.substr(0, rest.rfind(' ', ms - 1));
    run.values["at " + name] = number_after(rest, "monotonik ") - started;
  }
  if (timings && await_line(trace, "timings done")) {
    std::istringstream again(read_file(trace));
    for (std::string line; std::getline(again, line);) {
      const std::size_t at = line.find("] time ");
      if (at != std::string::npos) {
        const std::string rest = line.substr(at + 7);
        run.values[rest.substr(0, rest.rfind(' '))] = last_number(rest);
      }
    }
  }
  stop(pid);
  return run;
}

// The one-minute load average, or 0 if the system gives none.
double load_now() {
  double load[1] = {0};
  ::getloadavg(load, 1);
  return load[0];
}

// Turns the runs into one column per name and reports its median. A name missing from some runs is
// judged by the runs that have it; the prefix keeps the two programs' counters apart.
void report(benchmark::State& state, const std::string& prefix, const std::vector<Run>& runs) {
  std::map<std::string, std::vector<double>> columns;
  for (const Run& run : runs) {
    columns["reveal ms"].push_back(run.reveal_ms);
    for (const auto& [name, mb] : run.pss) columns["pss " + name + " MB"].push_back(mb);
    for (const auto& [name, value] : run.values) columns[name].push_back(value);
  }
  for (const auto& [name, values] : columns) state.counters[prefix + name] = median(values);
}

void BM_ExecToReveal(benchmark::State& state) {
  std::vector<Run> bare, shell;
  const double load_before = load_now();
  for (auto _ : state) {
    // Bare and shell take turns so that a drift in the machine's load touches both alike. The
    // repeats sit inside a single iteration, so the figures to read are the counters, not the
    // benchmark's own time.
    for (int i = 0; i < 20; ++i) {
      bare.push_back(run_bare(false));
      shell.push_back(run_shell(false));
    }
  }
  report(state, "bare ", bare);
  report(state, "shell ", shell);
  state.counters["load before"] = load_before;
  state.counters["load after"] = load_now();
}
BENCHMARK(BM_ExecToReveal)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PageWork(benchmark::State& state) {
  std::vector<Run> bare, shell;
  const double load_before = load_now();
  for (auto _ : state) {
    for (int i = 0; i < 9; ++i) {
      bare.push_back(run_bare(true));
      shell.push_back(run_shell(true));
    }
  }
  report(state, "bare ", bare);
  report(state, "shell ", shell);
  state.counters["load before"] = load_before;
  state.counters["load after"] = load_now();
}
BENCHMARK(BM_PageWork)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
