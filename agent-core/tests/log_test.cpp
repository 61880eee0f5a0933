#include "agent_core/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <sstream>

#include "agent_core/time_text.h"
#include "temp_dir.h"

namespace {
namespace fs = std::filesystem;

TEST(UtcTimestamp, CivilCalendar) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {1709211909, "2024-02-29T13:05:09Z"},
      {946684799, "1999-12-31T23:59:59Z"},
      {946684800, "2000-01-01T00:00:00Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {4107542399, "2100-02-28T23:59:59Z"},
      {4107542400, "2100-03-01T00:00:00Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {-86401, "1969-12-30T23:59:59Z"},
      {253402300799, "9999-12-31T23:59:59Z"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(agent_core::utc_timestamp(seconds), text) << seconds;
}

std::vector<std::string> lines_of(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(AppendLine, StampedLinePrivateFile) {
  TempDir tmp;
  const fs::path log = tmp / "agent.log";
  agent_core::log::append_line(log, "ilk satır");
  agent_core::log::append_line(log, "");
  const auto lines = lines_of(log);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] ilk satır)"))) << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\[[^\]]+\] )"))) << lines[1];
  struct stat info {};
  ASSERT_EQ(::stat(log.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(AppendLine, FileBeyond512KiBStartsAnew) {
  for (const std::uintmax_t size : {agent_core::log::kMaxLogBytes, agent_core::log::kMaxLogBytes + 1}) {
    TempDir tmp;
    const fs::path log = tmp / "agent.log";
    write_file(log, std::string(size, 'x'));
    agent_core::log::append_line(log, "yeni");
    const auto content = read_file(log);
    if (size == agent_core::log::kMaxLogBytes) {
      EXPECT_GT(content.size(), size);
      EXPECT_EQ(content.substr(0, 10), std::string(10, 'x'));
    } else {
      EXPECT_EQ(lines_of(log).size(), 1u);
      EXPECT_EQ(content.front(), '[');
    }
  }
}

TEST(AppendLine, UnwritablePlacesAreIgnored) {
  TempDir tmp;
  agent_core::log::append_line(tmp / "missing/folder/agent.log", "kaybolur");
  fs::create_directory(tmp / "a-folder");
  agent_core::log::append_line(tmp / "a-folder", "kaybolur");
  EXPECT_FALSE(fs::exists(tmp / "missing"));
}

TEST(WriteNamed, GoesToTheDataFolder) {
  TempDir tmp;
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("XDG_DATA_HOME", tmp.path.c_str(), 1);
  agent_core::log::write("ajan satırı");
  agent_core::log::write_named("tavrin.log", "editör satırı");
  if (saved) {
    ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
  const auto agent = lines_of(tmp / "com.tavrin.editor/agent.log");
  const auto editor = lines_of(tmp / "com.tavrin.editor/tavrin.log");
  ASSERT_EQ(agent.size(), 1u);
  ASSERT_EQ(editor.size(), 1u);
  EXPECT_TRUE(agent[0].ends_with("] ajan satırı"));
  EXPECT_TRUE(editor[0].ends_with("] editör satırı"));
}

}  // namespace

namespace {

// The clock before 1970 reads as the epoch; far future dates keep four
// digits of year.
TEST(AppendLine, StampsOfAClockBefore1970AndIn2100) {
  TempDir tmp;
  const fs::path log = tmp / "agent.log";
  const std::pair<agent_core::testing::Clock, const char*> cases[] = {
      {[] { return std::int64_t{-86400} * 400; }, "[1970-01-01 00:00:00] önce"},
      {[] { return std::int64_t{4107542399}; }, "[2100-02-28 23:59:59] sonra"},
      {[] { return std::int64_t{1} << 50; }, "[9999-12-31 23:59:59] çok sonra"},
  };
  for (const auto& [clock, line] : cases) {
    agent_core::testing::set_clock(clock);
    const std::string text(line);
    agent_core::log::append_line(log, text.substr(text.find("] ") + 2));
  }
  agent_core::testing::set_clock(nullptr);
  EXPECT_EQ(lines_of(log), (std::vector<std::string>{cases[0].second, cases[1].second, cases[2].second}));
}

}  // namespace
