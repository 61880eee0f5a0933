#include "agent_core/spool.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <set>

#include "agent_core/atomic_write.h"
#include "agent_core/time_text.h"
#include "kit.h"

namespace {
namespace fs = std::filesystem;
namespace spool = agent_core::spool;
using spool::Event;

constexpr const char* kAt = "2024-02-29T13:05:09Z";

std::string line(std::uint64_t seq, const std::string& kind = "heartbeat", const std::string& at = kAt,
                 const std::string& version = "1.0.0-rc.32") {
  return "{\"seq\":" + std::to_string(seq) + ",\"kind\":\"" + kind + "\",\"at\":\"" + at + "\",\"version\":\"" +
         version + "\"}";
}

std::string lines(std::uint64_t first, std::uint64_t last) {
  std::string text;
  for (std::uint64_t seq = first; seq <= last; ++seq) text += line(seq) + "\n";
  return text;
}

std::vector<std::uint64_t> seqs_of(const std::vector<Event>& events) {
  std::vector<std::uint64_t> seqs;
  for (const Event& e : events) seqs.push_back(e.seq);
  return seqs;
}

std::vector<std::uint64_t> range(std::uint64_t first, std::uint64_t last) {
  std::vector<std::uint64_t> seqs;
  for (std::uint64_t seq = first; seq <= last; ++seq) seqs.push_back(seq);
  return seqs;
}

// A fixed clock for the tests that look at `at`.
struct FixedClock {
  FixedClock() {
    agent_core::testing::set_clock([] { return std::int64_t{1709211909}; });
  }
  ~FixedClock() { agent_core::testing::set_clock(nullptr); }
};

TEST(SpoolParse, WhichLinesAreEvents) {
  const struct {
    const char* what;
    std::string text;
    std::vector<Event> events;
  } cases[] = {
      {"plain", line(7) + "\n", {{7, "heartbeat", kAt, "1.0.0-rc.32"}}},
      {"no final line feed", line(7), {{7, "heartbeat", kAt, "1.0.0-rc.32"}}},
      {"carriage returns", line(1) + "\r\n" + line(2) + "\r\n", {{1, "heartbeat", kAt, "1.0.0-rc.32"}, {2, "heartbeat", kAt, "1.0.0-rc.32"}}},
      {"seq 0, other members, blanks", "{ \"x\": {\"y\": [1, null, {\"seq\": \"a\"}]}, \"seq\": 0, \"at\": \"" + std::string(kAt) + "\" }",
       {{0, "", kAt, ""}}},
      {"member order and escapes", "{\"version\":\"v\\u00e7\",\"at\":\"" + std::string(kAt) + "\",\"kind\":\"st\\\"art\",\"seq\":18446744073709551615}",
       {{18446744073709551615u, "st\"art", kAt, "v\xC3\xA7"}}},
      {"empty lines", "\n\n\r\n", {}},
      {"cut off", line(1).substr(0, 20), {}},
      {"foreign text", "merhaba dünya", {}},
      {"not an object", "[1,2]\n7\n\"seq\"\nnull", {}},
      {"trailing text", line(1) + " x", {}},
      {"two objects", line(1) + line(2), {}},
      {"seq missing", "{\"kind\":\"start\",\"at\":\"" + std::string(kAt) + "\"}", {}},
      {"seq as text", "{\"seq\":\"1\",\"at\":\"" + std::string(kAt) + "\"}", {}},
      {"seq negative", "{\"seq\":-1,\"at\":\"" + std::string(kAt) + "\"}", {}},
      {"seq fraction", "{\"seq\":1.0,\"at\":\"" + std::string(kAt) + "\"}", {}},
      {"seq beyond 64 bits", "{\"seq\":18446744073709551616,\"at\":\"" + std::string(kAt) + "\"}", {}},
      {"kind of wrong type", "{\"seq\":1,\"kind\":5,\"at\":\"" + std::string(kAt) + "\"}", {}},
      {"version null", "{\"seq\":1,\"version\":null,\"at\":\"" + std::string(kAt) + "\"}", {}},
      {"at missing", "{\"seq\":1,\"kind\":\"start\"}", {}},
      {"at empty", line(1, "start", ""), {}},
      {"at without Z", line(1, "start", "2024-02-29T13:05:09"), {}},
      {"at with offset", line(1, "start", "2024-02-29T13:05:09+03:00"), {}},
      {"at on a day that does not exist", line(1, "start", "2023-02-29T13:05:09Z"), {}},
      {"at in hour 24", line(1, "start", "2024-02-29T24:00:00Z"), {}},
      {"at in year 0", line(1, "start", "0000-01-01T00:00:00Z"), {}},
      {"invalid UTF-8", line(1, "st\xC3(rt"), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(spool::parse_lines(c.text), c.events) << c.what;
}

// Lines spelled as the queue writes them are read directly, others through
// the JSON reader; a blank in front of a line sends it to the reader. Every
// one-byte change and deletion of written lines reads the same both ways.
TEST(SpoolParse, DirectReadingAgreesWithTheJsonReader) {
  const std::string written[] = {
      line(7), line(0), line(18446744073709551615u, "start", kAt, "ç-1.0"), line(12, "", kAt, ""),
      "{\"seq\":18446744073709551616,\"kind\":\"start\",\"at\":\"2024-02-29T13:05:09Z\",\"version\":\"v\"}",
  };
  const char replacements[] = {'0', '9', '"', '\\', ' ', '{', '}', ',', ':', '\x01', '\t', '\xC3', '\xFF', 'a', '-'};
  int compared = 0, readable = 0;
  for (const std::string& original : written) {
    for (std::size_t pos = 0; pos < original.size(); ++pos) {
      std::vector<std::string> variants;
      for (const char r : replacements) {
        std::string changed = original;
        changed[pos] = r;
        variants.push_back(changed);
      }
      variants.push_back(std::string(original).erase(pos, 1));
      for (const std::string& variant : variants) {
        const auto direct = spool::parse_lines(variant);
        ASSERT_EQ(direct, spool::parse_lines(" " + variant)) << variant;
        ++compared;
        readable += !direct.empty();
      }
    }
  }
  EXPECT_GT(compared, 1000);
  EXPECT_GT(readable, 100) << "some changes still read as events";
}

TEST(SpoolParse, LinesRoundTripAndSkipWhatCannotBeWritten) {
  const std::vector<Event> events = {{1, "start", kAt, "1.0.0-rc.32"},
                                     {2, "a\"b\\c\n\x01", kAt, "ç"},
                                     {3, "bad \xFF", kAt, ""},
                                     {18446744073709551615u, "", kAt, ""}};
  const auto written = spool::to_lines(events);
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[0], "{\"seq\":1,\"kind\":\"start\",\"at\":\"2024-02-29T13:05:09Z\",\"version\":\"1.0.0-rc.32\"}");
  EXPECT_EQ(written[1], "{\"seq\":2,\"kind\":\"a\\\"b\\\\c\\n\\u0001\",\"at\":\"2024-02-29T13:05:09Z\",\"version\":\"ç\"}");
  std::string text;
  for (const auto& l : written) text += l + "\n";
  EXPECT_EQ(spool::parse_lines(text), (std::vector<Event>{events[0], events[1], events[3]}));
}

TEST(SpoolAppend, NumbersAndLines) {
  FixedClock clock;
  const struct {
    const char* what;
    std::optional<std::string> stored;  // spool_seq.txt before
    std::string queue;                  // spool.jsonl before
    std::uint64_t seq;
  } cases[] = {
      {"first event", std::nullopt, "", 1},
      {"stored with a line end", "41\n", "", 42},
      {"stored with plus and blanks", " +41 ", "", 42},
      {"not a number", "kırk bir", "", 1},
      {"longer than a counter", std::string(70, '0') + "41", "", 1},
      {"beyond 64 bits", "18446744073709551616", "", 1},
      {"saturated", "18446744073709551615", "", 18446744073709551615u},
      {"queue ahead of a lost counter", std::nullopt, lines(48, 50), 51},
      {"queue ahead of a reset counter", "3", lines(48, 50), 51},
      {"queue with a cut last line", "3", lines(48, 50) + line(51).substr(0, 12), 51},
      {"counter ahead of the queue", "90", lines(48, 50), 91},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kit::DataFolder data;
    fs::create_directories(data.path);
    if (c.stored) write_file(data / "spool_seq.txt", *c.stored);
    if (!c.queue.empty()) write_file(data / "spool.jsonl", c.queue);
    const Event event = spool::append("start");
    EXPECT_EQ(event, (Event{c.seq, "start", kAt, "1.0.0-rc.32"}));
    EXPECT_EQ(read_file(data / "spool_seq.txt"), std::to_string(c.seq));
    const std::string queue = read_file(data / "spool.jsonl");
    EXPECT_TRUE(queue.ends_with("\n" + line(c.seq, "start") + "\n") || queue == line(c.seq, "start") + "\n") << queue;
    EXPECT_EQ(spool::read_all().back(), event);
  }
  kit::DataFolder data;
  spool::append("start");
  for (const char* name : {"spool.jsonl", "spool_seq.txt"}) {
    struct stat info {};
    ASSERT_EQ(::stat((data / name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
  }
}

// A line cut off by a crash must not swallow the next event; the rewrite
// that follows drops it.
TEST(SpoolAppend, AfterACutLine) {
  kit::DataFolder data;
  fs::create_directories(data.path);
  write_file(data / "spool.jsonl", lines(1, 2) + line(3).substr(0, 25));
  write_file(data / "spool_seq.txt", "3");
  const Event event = spool::append("heartbeat");
  EXPECT_EQ(event.seq, 4u);
  EXPECT_EQ(seqs_of(spool::read_all()), (std::vector<std::uint64_t>{1, 2, 4}));
  const std::uint64_t sent[] = {1};
  spool::remove_sent(sent);
  EXPECT_EQ(read_file(data / "spool.jsonl"), line(2) + "\n" + line(4, "heartbeat", event.at) + "\n");
}

TEST(SpoolAppend, ClockBefore1970AndIn2100) {
  kit::DataFolder data;
  const std::pair<agent_core::testing::Clock, const char*> cases[] = {
      {[] { return std::int64_t{-5}; }, "1970-01-01T00:00:00Z"},
      {[] { return std::int64_t{4102444800}; }, "2100-01-01T00:00:00Z"},
  };
  for (const auto& [clock, at] : cases) {
    agent_core::testing::set_clock(clock);
    EXPECT_EQ(spool::append("start").at, at);
  }
  agent_core::testing::set_clock(nullptr);
  const auto events = spool::read_all();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].at, "1970-01-01T00:00:00Z");
  EXPECT_EQ(events[1].at, "2100-01-01T00:00:00Z");
}

TEST(SpoolRead, AnInvalidByteLosesOnlyItsLine) {
  kit::DataFolder data;
  fs::create_directories(data.path);
  write_file(data / "spool.jsonl", lines(1, 3) + line(4, "he\xFFrtbeat") + "\n" + lines(5, 6));
  EXPECT_EQ(seqs_of(spool::read_all()), (std::vector<std::uint64_t>{1, 2, 3, 5, 6}));
  fs::remove(data / "spool.jsonl");
  EXPECT_TRUE(spool::read_all().empty());
}

TEST(SpoolRemove, RemovesTheSentAndDeletesAnEmptyQueue) {
  kit::DataFolder data;
  fs::create_directories(data.path);
  const std::string queue = lines(1, 5) + "bozuk satır\n";
  write_file(data / "spool.jsonl", queue);

  spool::remove_sent({});
  EXPECT_EQ(read_file(data / "spool.jsonl"), queue) << "nothing to remove: untouched";

  const std::uint64_t some[] = {4, 2, 99};
  spool::remove_sent(some);
  EXPECT_EQ(read_file(data / "spool.jsonl"), line(1) + "\n" + line(3) + "\n" + line(5) + "\n");

  const std::uint64_t rest[] = {1, 3, 5};
  spool::remove_sent(rest);
  EXPECT_FALSE(fs::exists(data / "spool.jsonl"));
  spool::remove_sent(rest);
  EXPECT_FALSE(fs::exists(data / "spool.jsonl"));
  EXPECT_FALSE(fs::exists(data / "agent.log"));
}

TEST(SpoolDropped, CountAndSubtraction) {
  kit::DataFolder data;
  EXPECT_EQ(spool::dropped_count(), 0u);
  spool::subtract_dropped(5);
  EXPECT_EQ(read_file(data / "spool_dropped.txt"), "0");
  const struct {
    const char* stored;
    std::uint64_t read;
    std::uint64_t subtract;
    const char* after;
  } cases[] = {
      {"3", 3, 5, "0"},
      {"12\n", 12, 5, "7"},
      {"+12", 12, 0, "12"},
      {"on iki", 0, 5, "0"},
      {"18446744073709551615", 18446744073709551615u, 1, "18446744073709551614"},
  };
  for (const auto& c : cases) {
    write_file(data / "spool_dropped.txt", c.stored);
    EXPECT_EQ(spool::dropped_count(), c.read) << c.stored;
    spool::subtract_dropped(c.subtract);
    EXPECT_EQ(read_file(data / "spool_dropped.txt"), c.after) << c.stored;
  }
}

// 8,999 queued events in a file that the next append takes just past
// 1 MiB: the cap keeps the newest 4,500 of the 9,000.
TEST(SpoolCap, HalvesTheQueueAndCountsTheDropped) {
  FixedClock clock;
  kit::DataFolder data;
  fs::create_directories(data.path);
  const std::string next = line(9000, "start") + "\n";
  std::string queue;
  for (std::uint64_t seq = 1; seq <= 8999; ++seq) queue += line(seq, "heartbeat", kAt, std::string(33, 'v')) + "\n";
  const std::size_t target = spool::kMaxSpoolBytes + 1 - next.size();
  ASSERT_LE(queue.size(), target);
  queue.insert(queue.size() - 3, std::string(target - queue.size(), 'p'));  // lengthens the last version
  write_file(data / "spool.jsonl", queue);
  write_file(data / "spool_seq.txt", "8999");
  write_file(data / "spool_dropped.txt", "7");

  EXPECT_EQ(spool::append("start").seq, 9000u);
  EXPECT_EQ(seqs_of(spool::read_all()), range(4501, 9000));
  EXPECT_EQ(spool::dropped_count(), 4507u);
  EXPECT_EQ(kit::log_messages(data / "agent.log"),
            std::vector<std::string>{"kuyruk tavani asildi: 4500 olay dusuruldu (toplam dusen 4507)"});
  EXPECT_EQ(spool::append("start").seq, 9001u);
}

TEST(SpoolCap, OneReadableEventIsKeptAndNothingCounted) {
  FixedClock clock;
  kit::DataFolder data;
  fs::create_directories(data.path);
  std::string garbage;
  while (garbage.size() <= spool::kMaxSpoolBytes) garbage += "{\"seq\":1,\"at\":\"kırık\"}\n";
  write_file(data / "spool.jsonl", garbage);
  const Event event = spool::append("start");
  EXPECT_EQ(read_file(data / "spool.jsonl"), line(event.seq, "start") + "\n");
  EXPECT_FALSE(fs::exists(data / "spool_dropped.txt"));
  EXPECT_EQ(kit::log_messages(data / "agent.log"),
            std::vector<std::string>{"kuyruk tavani asildi: 0 olay dusuruldu (toplam dusen 0)"});
}

// ---- crashes --------------------------------------------------------------

int g_kill_at = 0;
int g_calls = 0;

void count_and_maybe_die() {
  if (++g_calls == g_kill_at) ::raise(SIGKILL);
}

// Runs `body` in a forked child that kills itself at the `kill_at`-th step
// (of the queue and of the atomic writer together). True when it was
// killed, false when it ran to its end.
template <class Body>
bool killed_at(int kill_at, Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    g_kill_at = kill_at;
    agent_core::testing::set_write_hook([](agent_core::testing::WriteStep, const fs::path&) { count_and_maybe_die(); });
    spool::testing::set_step_hook([](spool::testing::Step) { count_and_maybe_die(); });
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
  return WIFSIGNALED(status);
}

std::uint64_t stored_seq(const kit::DataFolder& data) { return std::stoull(read_file(data / "spool_seq.txt")); }

// Whatever step an append dies at, the queue is the old one or the old one
// with the new event, an event is never queued with its number unstored,
// and the next number is above everything handed out.
TEST(SpoolCrash, AppendKilledAtEachStep) {
  int steps = 0;
  for (int kill_at = 1;; ++kill_at) {
    SCOPED_TRACE(kill_at);
    kit::DataFolder data;
    fs::create_directories(data.path);
    write_file(data / "spool.jsonl", lines(3, 5));
    write_file(data / "spool_seq.txt", "5");
    if (!killed_at(kill_at, [] { spool::append("start"); })) break;
    ++steps;
    const auto queued = seqs_of(spool::read_all());
    ASSERT_TRUE(queued == range(3, 5) || queued == range(3, 6));
    const std::uint64_t stored = stored_seq(data);
    ASSERT_TRUE(stored == 5 || stored == 6);
    if (queued.back() == 6) {
      EXPECT_EQ(stored, 6u);
    }
    EXPECT_EQ(spool::append("start").seq, stored + 1);
  }
  EXPECT_GE(steps, 8) << "the writer's six steps and the queue's two";
}

TEST(SpoolCrash, CapKilledAtEachStep) {
  std::string queue;
  for (std::uint64_t seq = 1; queue.size() <= spool::kMaxSpoolBytes - 40; ++seq) queue += line(seq) + "\n";
  const auto before = seqs_of(spool::parse_lines(queue));
  const std::uint64_t last = before.back();
  auto with_new = before;
  with_new.push_back(last + 1);
  const std::vector<std::uint64_t> capped(with_new.begin() + static_cast<long>(with_new.size() / 2), with_new.end());
  const std::uint64_t halved = with_new.size() / 2;

  int steps = 0;
  for (int kill_at = 1;; ++kill_at) {
    SCOPED_TRACE(kill_at);
    kit::DataFolder data;
    fs::create_directories(data.path);
    write_file(data / "spool.jsonl", queue);
    write_file(data / "spool_seq.txt", std::to_string(last));
    if (!killed_at(kill_at, [] { spool::append("heartbeat"); })) {
      EXPECT_EQ(seqs_of(spool::read_all()), capped);
      EXPECT_EQ(spool::dropped_count(), halved);
      break;
    }
    ++steps;
    const auto queued = seqs_of(spool::read_all());
    ASSERT_TRUE(queued == before || queued == with_new || queued == capped) << queued.size();
    const std::uint64_t dropped = spool::dropped_count();
    EXPECT_TRUE(dropped == 0 || (dropped == halved && queued == capped)) << dropped;
    const std::uint64_t stored = stored_seq(data);
    if (queued.back() == last + 1) {
      EXPECT_EQ(stored, last + 1);
    }
    EXPECT_EQ(spool::append("start").seq, std::max(stored, queued.back()) + 1);
  }
  EXPECT_GE(steps, 20);
}

TEST(SpoolCrash, RemovalKilledAtEachStep) {
  const std::vector<std::vector<std::uint64_t>> removals = {{2, 3, 4}, range(1, 10)};
  for (const auto& removal : removals) {
    std::vector<std::uint64_t> after;
    for (std::uint64_t seq : range(1, 10)) {
      if (std::find(removal.begin(), removal.end(), seq) == removal.end()) after.push_back(seq);
    }
    for (int kill_at = 1;; ++kill_at) {
      SCOPED_TRACE(kill_at);
      kit::DataFolder data;
      fs::create_directories(data.path);
      write_file(data / "spool.jsonl", lines(1, 10));
      write_file(data / "spool_seq.txt", "10");
      if (!killed_at(kill_at, [&] { spool::remove_sent(removal); })) {
        EXPECT_EQ(seqs_of(spool::read_all()), after);
        break;
      }
      const auto queued = seqs_of(spool::read_all());
      EXPECT_TRUE(queued == range(1, 10) || queued == after);
      EXPECT_EQ(spool::append("start").seq, 11u);
    }
  }
}

TEST(SpoolCrash, SubtractionKilledAtEachStep) {
  for (int kill_at = 1;; ++kill_at) {
    kit::DataFolder data;
    fs::create_directories(data.path);
    write_file(data / "spool_dropped.txt", "7");
    if (!killed_at(kill_at, [] { spool::subtract_dropped(5); })) {
      EXPECT_EQ(spool::dropped_count(), 2u);
      break;
    }
    const std::uint64_t count = spool::dropped_count();
    EXPECT_TRUE(count == 7 || count == 2) << kill_at << ": " << count;
  }
}

// Two processes append at once (the agent and a "--once" run): every
// number is handed out once and every event is queued.
TEST(SpoolConcurrency, TwoProcessesAppendAThousandEachWithDistinctNumbers) {
  // Fast storage for the speed of the test; the locking is the same.
  const char* shm = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(shm) + "/tavrin-test-XXXXXX";
  const fs::path folder = ::mkdtemp(pattern.data());
  kit::EnvOverride xdg("XDG_DATA_HOME", folder.c_str());
  int pipes[2][2];
  std::vector<pid_t> children;
  for (auto& p : pipes) {
    ASSERT_EQ(::pipe(p), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::string seqs;
      for (int i = 0; i < 1000; ++i) seqs += std::to_string(spool::append("heartbeat").seq) + "\n";
      (void)!::write(p[1], seqs.data(), seqs.size());
      ::_exit(0);
    }
    ::close(p[1]);
    children.push_back(pid);
  }
  std::vector<std::uint64_t> handed;
  for (auto& p : pipes) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(p[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(p[0]);
    std::istringstream in(text);
    for (std::uint64_t seq; in >> seq;) handed.push_back(seq);
  }
  for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
  std::sort(handed.begin(), handed.end());
  EXPECT_EQ(handed, range(1, 2000));
  EXPECT_EQ(seqs_of(spool::read_all()), range(1, 2000));
  EXPECT_EQ(read_file(folder / "com.tavrin.editor/spool_seq.txt"), "2000");
  fs::remove_all(folder);
}

// A full disk: an append that cannot keep its number queues nothing, one
// whose line does not fit leaves a gap, and a removal that cannot rewrite
// the queue leaves it whole; once there is room again numbering goes on
// above every number handed out.
TEST(SpoolDisk, FullDiskLosesNeitherQueueNorNumbers) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  TempDir tmp;
  const fs::path disk = tmp / "disk";
  fs::create_directories(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  kit::EnvOverride xdg("XDG_DATA_HOME", disk.c_str());
  const fs::path data = disk / "com.tavrin.editor";
  fs::create_directories(data);

  // A queue of exactly one page, so that the next line needs a new one.
  std::string queue = lines(1, 3);
  queue.insert(queue.size() - 3, std::string(4096 - queue.size(), 'p'));
  write_file(data / "spool.jsonl", queue);
  write_file(data / "spool_seq.txt", "3");
  auto fill = [&] {
    std::ofstream filler(disk / "filler", std::ios::binary | std::ios::app);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  };

  // The number fits nowhere: nothing queued, nothing changed.
  fill();
  spool::append("start");
  EXPECT_EQ(seqs_of(spool::read_all()), range(1, 3));
  EXPECT_EQ(read_file(data / "spool_seq.txt"), "3");

  // A removal cannot rewrite the queue: it stays whole.
  const std::uint64_t sent[] = {1};
  spool::remove_sent(sent);
  EXPECT_EQ(read_file(data / "spool.jsonl"), queue);

  // The number is stored, then the disk fills: the line is taken back.
  fs::remove(disk / "filler");
  static std::function<void()> at_number;
  at_number = fill;
  spool::testing::set_step_hook([](spool::testing::Step step) {
    if (step == spool::testing::Step::NumberStored) at_number();
  });
  EXPECT_EQ(spool::append("start").seq, 4u);
  spool::testing::set_step_hook(nullptr);
  EXPECT_EQ(read_file(data / "spool.jsonl"), queue);
  EXPECT_EQ(read_file(data / "spool_seq.txt"), "4");

  fs::remove(disk / "filler");
  EXPECT_EQ(spool::append("start").seq, 5u);
  spool::remove_sent(sent);
  EXPECT_EQ(seqs_of(spool::read_all()), (std::vector<std::uint64_t>{2, 3, 5}));
  for (const auto& entry : fs::directory_iterator(data)) {
    EXPECT_FALSE(entry.path().filename().string().ends_with(".tavrin_tmp")) << entry.path();
  }
}

}  // namespace
