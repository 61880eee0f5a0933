// Timing what a user waits for in a process that has just started: the
// benchmark program runs itself again as a child for each measurement, the
// child does its untimed preparation (faces, reading a file), times the task
// and prints the milliseconds, and the parent reports them as the iteration's
// time. Fresh memory and an unwarmed heap are then part of the figure, as
// they are for a user who opens a document.
//
// A task may also report figures of its own run (page faults, memory) with
// report_fresh_figure(name, value): the parent sets them as the iteration's
// counters.
//
// A program with such tasks defines its own main with
// TAVRIN_BENCHMARK_MAIN_WITH_FRESH_TASKS() instead of BENCHMARK_MAIN(), and
// registers tasks with TAVRIN_FRESH_TASK(name, function), where the function
// takes the task's arguments and answers milliseconds (a negative value when
// it could not run).
#pragma once

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace bench_support {

using FreshTask = double (*)(const std::vector<std::string>& args);

inline std::map<std::string, FreshTask, std::less<>>& fresh_tasks() {
  static std::map<std::string, FreshTask, std::less<>> tasks;
  return tasks;
}

inline bool register_fresh_task(const char* name, FreshTask task) {
  fresh_tasks().emplace(name, task);
  return true;
}

inline constexpr std::string_view kFreshFlag = "--fresh-task=";

// Figures the running task reports, in the child.
inline std::map<std::string, double, std::less<>>& fresh_figures() {
  static std::map<std::string, double, std::less<>> figures;
  return figures;
}

inline void report_fresh_figure(const std::string& name, double value) { fresh_figures()[name] = value; }

// In the child: runs the task named by the first argument and prints its
// milliseconds. True when the program was started as such a child.
inline bool run_fresh_task_if_asked(int argc, char** argv) {
  if (argc < 2 || !std::string_view(argv[1]).starts_with(kFreshFlag)) return false;
  const std::string_view name = std::string_view(argv[1]).substr(kFreshFlag.size());
  const auto it = fresh_tasks().find(name);
  const double ms = it == fresh_tasks().end() ? -1.0 : it->second(std::vector<std::string>(argv + 2, argv + argc));
  std::printf("%.6f\n", ms);
  for (const auto& [figure, value] : fresh_figures()) std::printf("%s %.6f\n", figure.c_str(), value);
  std::fflush(stdout);
  return true;
}

// In the parent: the milliseconds a fresh copy of this program reports for
// the task, or none when it could not be run. The figures it reports go to
// `figures` when given.
inline std::optional<double> time_in_fresh_process(const std::string& name, const std::vector<std::string>& args,
                                                   std::map<std::string, double>* figures = nullptr) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  std::vector<std::string> words = {"/proc/self/exe", std::string(kFreshFlag) + name};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  std::string out;
  if (spawned == 0) {
    char buffer[256];
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_ends[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  char* end = nullptr;
  const double ms = std::strtod(out.c_str(), &end);
  if (end == out.c_str() || ms < 0) return std::nullopt;
  if (figures != nullptr) {
    // One "name value" line per figure after the milliseconds.
    std::size_t line = out.find('\n');
    while (line != std::string::npos && line + 1 < out.size()) {
      const std::size_t next = out.find('\n', line + 1);
      const std::string text = out.substr(line + 1, next == std::string::npos ? std::string::npos : next - line - 1);
      const std::size_t space = text.find(' ');
      if (space != std::string::npos) (*figures)[text.substr(0, space)] = std::strtod(text.c_str() + space + 1, nullptr);
      line = next;
    }
  }
  return ms;
}

// One iteration per fresh process, with its reported time as the
// iteration's (register with UseManualTime()) and the figures of the last
// as counters.
inline void time_fresh_iterations(benchmark::State& state, const std::string& name,
                                  const std::vector<std::string>& args) {
  std::map<std::string, double> figures;
  for (auto _ : state) {
    const auto ms = time_in_fresh_process(name, args, &figures);
    if (!ms) {
      state.SkipWithError("the fresh process failed");
      return;
    }
    state.SetIterationTime(*ms / 1000.0);
  }
  for (const auto& [figure, value] : figures) state.counters[figure] = value;
}

}  // namespace bench_support

#define TAVRIN_FRESH_TASK_CONCAT2(a, b) a##b
#define TAVRIN_FRESH_TASK_CONCAT(a, b) TAVRIN_FRESH_TASK_CONCAT2(a, b)
#define TAVRIN_FRESH_TASK(name, function)                                                   \
  [[maybe_unused]] static const bool TAVRIN_FRESH_TASK_CONCAT(fresh_task_, __LINE__) = \
      ::bench_support::register_fresh_task(name, function)

#define TAVRIN_BENCHMARK_MAIN_WITH_FRESH_TASKS()                                  \
  int main(int argc, char** argv) {                                               \
    if (::bench_support::run_fresh_task_if_asked(argc, argv)) return 0;           \
    ::benchmark::Initialize(&argc, argv);                                         \
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;           \
    ::benchmark::RunSpecifiedBenchmarks();                                        \
    ::benchmark::Shutdown();                                                      \
    return 0;                                                                     \
  }                                                                               \
  int main(int, char**)
