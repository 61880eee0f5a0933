/*
 * Checks how a process reads what it was started with. Environment is built from "NAME=value"
 * entries and tested in memory, including removal by take from several threads. Arguments, folder,
 * umask and executable path need a real process, so the probe is started through a shell and its
 * printed report is compared line by line. The last test covers turning text into a path.
 */
#include "platform/process_start.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "test_support.h"

namespace {
using tavrin_app::Environment;
using namespace test_support;

TEST(Environment, FourTestsOfAVariable) {
  // The entries are raw bytes. SPACED and ONLY_SPACE hold Unicode blanks (U+3000, U+00A0, U+0085)
  // to show that trimming goes beyond ASCII, and TWICE shows that the first of two equal names
  // wins.
  const Environment env({
      "PLAIN=1",
      "BLANKED=1 ",
      "EMPTY=",
      "BROKEN=\xff\xfe",
      "SPACED= \xe3\x80\x80 deger\xc2\xa0\t",
      "ONLY_SPACE=\xc2\x85 \t",
      "TWICE=first",
      "TWICE=second",
      "TAVRIN_TRACE_FILE=/tmp/x",
  });
  struct Case {
    const char* name;
    bool present;
    std::optional<std::string> text;
    bool is_one;
    std::optional<std::string> trimmed;
  };
  // A value that is not valid UTF-8 is present but has no text, so BROKEN differs from MISSING in
  // the first column alone.
  const Case cases[] = {
      {"PLAIN", true, "1", true, "1"},
      {"BLANKED", true, "1 ", false, "1"},
      {"EMPTY", true, "", false, ""},
      {"BROKEN", true, std::nullopt, false, std::nullopt},
      {"SPACED", true, " \u3000 deger\u00a0\t", false, "deger"},
      {"ONLY_SPACE", true, "\u0085 \t", false, ""},
      {"TWICE", true, "first", false, "first"},
      {"MISSING", false, std::nullopt, false, std::nullopt},
      // A name that is the beginning of another is not that other.
      {"TAVRIN_TRACE", false, std::nullopt, false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(env.present(c.name), c.present) << c.name;
    EXPECT_EQ(env.text(c.name), c.text) << c.name;
    EXPECT_EQ(env.is(c.name, "1"), c.is_one) << c.name;
    EXPECT_EQ(env.trimmed(c.name), c.trimmed) << c.name;
  }
}

TEST(Environment, TakenVariableIsGoneForEveryLaterRead) {
  Environment env({"TAVRIN_READY_SIGNAL=Local\\x-ready-1", "TAVRIN_REVEAL_GATE=\xff", "OTHER=1"});
  EXPECT_EQ(env.take("TAVRIN_READY_SIGNAL"), "Local\\x-ready-1");
  EXPECT_EQ(env.take("TAVRIN_READY_SIGNAL"), std::nullopt);
  EXPECT_FALSE(env.present("TAVRIN_READY_SIGNAL"));
  // A value that is not text reads as not set, and is removed all the same.
  EXPECT_EQ(env.take("TAVRIN_REVEAL_GATE"), std::nullopt);
  EXPECT_FALSE(env.present("TAVRIN_REVEAL_GATE"));
  EXPECT_EQ(env.entries(), std::vector<std::string>{"OTHER=1"});
}

// Finding and removing the variable must be one step. If two threads could both find it before
// either removed it, the count would reach 2. Many rounds give such an overlap more chances to
// show.
TEST(Environment, OfThreadsTakingOneVariableExactlyOneGetsIt) {
  for (int round = 0; round < 50; ++round) {
    Environment env({"TAVRIN_READY_SIGNAL=olay"});
    std::atomic<int> got{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&] { got += env.take("TAVRIN_READY_SIGNAL").has_value(); });
    }
    // All threads are joined before the assertion, since it may leave the test and destroying a
    // joinable thread ends the program.
    for (auto& thread : threads) thread.join();
    ASSERT_EQ(got.load(), 1) << "round " << round;
  }
}

TEST(ProcessStart, ArgumentsFolderAndMaskAsStarted) {
  TempDir tmp;
  std::string errors;
  // The shell takes the word after its script as $0 and the rest as "$@", so exec starts the probe
  // with these arguments unchanged, including the empty one and the invalid byte. The mask is set
  // in the shell to leave the test process's own alone.
  const std::string out = run_to_end(
      {"sh", "-c", "umask 027; exec \"$0\" \"$@\"", TAVRIN_PROBE, "start", "", "iki kelime", "\xff"},
      environment_with({}), tmp.path, &errors);
  const std::vector<std::string> expected = {
      std::string("arg ") + TAVRIN_PROBE,
      "arg start",
      "arg ",
      "arg iki kelime",
      "arg \xff",
      "folder " + tmp.path.string(),
      "umask 23",  // 027
      std::string("exe ") + std::filesystem::canonical(TAVRIN_PROBE).string(),
  };
  EXPECT_EQ(split_lines(out), expected) << errors;
}

TEST(PathFromText, NulIsRefused) {
  EXPECT_TRUE(tavrin_app::path_from_text("/tmp/a.udf").ok());
  // The length is given because a plain literal would end at the NUL: 10 characters, the NUL and
  // ".txt" make 15.
  const auto cut = tavrin_app::path_from_text(std::string_view("/tmp/a.udf\0.txt", 15));
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error(), "yol NUL karakteri içeriyor");
}

}  // namespace
