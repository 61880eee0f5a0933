/*
 * Checks the two logging routes by running the probe as a separate process and comparing its
 * standard error with the files it leaves. log_line writes to the console and to a log file under
 * XDG_DATA_HOME that several processes share, while js_log writes just where its two trace
 * variables send it. Each run gets a fresh temporary folder, so whatever is found there comes from
 * the probes of that run.
 */
#include "platform/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <regex>

#include "test_support.h"

namespace {
namespace fs = std::filesystem;
using namespace test_support;

TEST(LogLine, TwoProcessesWriteWholeLinesWithTheirPids) {
  TempDir tmp;
  const auto env = environment_with({{"XDG_DATA_HOME", tmp.path.string()}});
  // Both probes are started before either is drained, so that their writes to the shared file can
  // overlap.
  Child first({TAVRIN_PROBE, "log", "1000", "birinci"}, env);
  Child second({TAVRIN_PROBE, "log", "1000", "ikinci"}, env);
  for (Child* child : {&first, &second}) {
    child->close_input();
    std::string out, err;
    child->drain(out, err);
    const std::string tag = child == &first ? "birinci" : "ikinci";
    const auto console = split_lines(err);
    ASSERT_EQ(console.size(), 1000u);
    EXPECT_EQ(console[999], "[iz] " + tag + " satır 999");
    EXPECT_EQ(child->wait(), 0);
  }
  const auto lines = split_lines(read_file(tmp / "com.tavrin.editor/tavrin.log"));
  ASSERT_EQ(lines.size(), 2000u);
  const std::regex shape(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] pid=(\d+) (birinci|ikinci) satır (\d+))");
  // Holds the line number expected next from each pid. A new pid starts at 0, so "A 0, B 0, A 1"
  // passes, while a lost, repeated or swapped line of A fails.
  std::map<std::string, int> next_of_pid;
  for (const std::string& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
    const std::string expected_pid = std::to_string(m[2] == "birinci" ? first.pid() : second.pid());
    EXPECT_EQ(m[1], expected_pid) << line;
    // Each process's lines arrive whole and in its own order.
    EXPECT_EQ(std::stoi(m[3]), next_of_pid[m[1]]++) << line;
  }
  EXPECT_EQ(next_of_pid.size(), 2u);
}

TEST(LogLine, LineBreaksAreEscapedInTheFileOnly) {
  TempDir tmp;
  std::string err;
  run_to_end({TAVRIN_PROBE, "log", "1", "a\nb\\c\r"}, environment_with({{"XDG_DATA_HOME", tmp.path.string()}}),
             {}, &err);
  // The console gets the text raw, with its line feed and carriage return.
  EXPECT_EQ(err, "[iz] a\nb\\c\r satır 0\n");
  const auto lines = split_lines(read_file(tmp / "com.tavrin.editor/tavrin.log"));
  ASSERT_EQ(lines.size(), 1u);
  // In the file the text stays on one line. Backslashes are doubled as well, so a literal
  // backslash followed by n can be told from an escaped line feed. Comparing just the end skips
  // the time and pid, which vary.
  EXPECT_TRUE(lines[0].ends_with(" a\\nb\\\\c\\r satır 0")) << lines[0];
  struct stat info {};
  ASSERT_EQ(::stat((tmp / "com.tavrin.editor/tavrin.log").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(JsLog, TraceSwitchesAndTraceFile) {
  struct Case {
    const char* what;
    std::optional<std::string> trace;
    std::optional<std::string> trace_file;
    bool to_stderr;
    const char* file_written;  // relative to the probe's folder, or null
  };
  // The trace switch must be exactly "1"; a trailing blank turns it off. A file name of nothing
  // but blanks counts as unset, yet a usable name keeps its leading blanks. Values that are not
  // valid UTF-8 have no effect.
  const Case cases[] = {
      {"neither", std::nullopt, std::nullopt, false, nullptr},
      {"trace 1", "1", std::nullopt, true, nullptr},
      {"trace with a blank", "1 ", std::nullopt, false, nullptr},
      {"trace not text", "\xff", std::nullopt, false, nullptr},
      {"file of blanks", std::nullopt, "   ", false, nullptr},
      {"file with leading blanks", std::nullopt, "  iz.txt", false, "  iz.txt"},
      {"file not text", std::nullopt, "iz\xff.txt", false, nullptr},
      {"both", "1", "iz.txt", true, "iz.txt"},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    std::string err;
    Child probe({TAVRIN_PROBE, "jslog", "sayfa izi"},
                environment_with({{"TAVRIN_TRACE", c.trace}, {"TAVRIN_TRACE_FILE", c.trace_file}}), tmp.path);
    probe.close_input();
    std::string out;
    probe.drain(out, err);
    const pid_t pid = probe.pid();
    probe.wait();
    EXPECT_EQ(err, c.to_stderr ? "[js] sayfa izi\n" : "") << c.what;
    std::vector<std::string> files;
    // The whole folder is listed, so a file created under an unexpected name, such as a trimmed
    // one, is noticed too.
    for (const auto& entry : fs::directory_iterator(tmp.path)) files.push_back(entry.path().filename());
    if (c.file_written == nullptr) {
      EXPECT_TRUE(files.empty()) << c.what;
      continue;
    }
    EXPECT_EQ(files, std::vector<std::string>{c.file_written}) << c.what;
    // The file's line carries the pid in place of the console's "[js]" tag.
    EXPECT_EQ(read_file(tmp / c.file_written), "[" + std::to_string(pid) + "] sayfa izi\n") << c.what;
    struct stat info {};
    ASSERT_EQ(::stat((tmp / c.file_written).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << c.what;
  }
}

}  // namespace
