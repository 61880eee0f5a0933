/*
 * Checks how versions are parsed and ordered, which text a signature covers, and how offers are
 * written to update.json. The first tests are plain tables or single calls. Each saving test
 * creates its own data folder, calls save_update_info and inspects what is left on disk: content,
 * log and stray temporary files. The last one reads the file while two forked writers keep
 * replacing it.
 */
#include "agent_core/update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "kit.h"

namespace {
namespace fs = std::filesystem;
using agent_core::update::is_newer;
using agent_core::update::parse_version;
using agent_core::update::UpdateInfo;
using agent_core::update::VersionKey;

// Fills both pre-release fields of a version that has no such part, which ranks 1.0.0 above
// 1.0.0-rc.32, whose key ends in 3, 32.
constexpr std::uint64_t kMax = ~std::uint64_t{0};

TEST(ParseVersion, Keys) {
  // A key holds three release numbers, the pre-release rank (rc 3, beta 2, alpha 1, otherwise 0)
  // and the pre-release number. That number is the first piece between dots or hyphens that parses
  // whole: rc.2-x.9 gives 2, rc1 gives 0 because its digit is joined to letters, and
  // rc.18446744073709551616.7 gives 7 because the first number overflows. An unreadable release
  // piece counts as 0.
  const std::pair<const char*, VersionKey> cases[] = {
      {"1.0.0-rc.32", {1, 0, 0, 3, 32}},
      {"  v2.3.4\n", {2, 3, 4, kMax, kMax}},
      {"vv2.3.4", {2, 3, 4, kMax, kMax}},
      {"V2.3.4", {0, 3, 4, kMax, kMax}},
      {"1.2", {1, 2, 0, kMax, kMax}},
      {"1.x.3", {1, 0, 3, kMax, kMax}},
      {"1. 2 .+3.4", {1, 2, 3, kMax, kMax}},
      {"", {0, 0, 0, kMax, kMax}},
      {"1.0.0-RC.5", {1, 0, 0, 3, 5}},
      {"1.0.0-beta-2", {1, 0, 0, 2, 2}},
      {"1.0.0-rc1", {1, 0, 0, 3, 0}},
      {"1.0.0-alpha.beta.7", {1, 0, 0, 1, 7}},
      {"1.0.0-dev.5", {1, 0, 0, 0, 5}},
      {"1.0.0-rc. 5", {1, 0, 0, 3, 0}},
      {"1.0.0-", {1, 0, 0, 0, 0}},
      {"-rc.1", {0, 0, 0, 3, 1}},
      {"1.0.0-rc.2-x.9", {1, 0, 0, 3, 2}},
      {"18446744073709551615.0.0", {kMax, 0, 0, kMax, kMax}},
      {"18446744073709551616.1.0", {0, 1, 0, kMax, kMax}},
      {"1.0.0-rc.18446744073709551616.7", {1, 0, 0, 3, 7}},
  };
  for (const auto& [text, key] : cases) EXPECT_EQ(parse_version(text), key) << text;
}

TEST(IsNewer, Order) {
  // A pair listed in both directions with false means equal rank: neither 1.2 nor 1.2.0 is newer
  // than the other.
  const struct {
    const char* a;
    const char* b;
    bool newer;
  } cases[] = {
      {"1.0.0", "1.0.0-rc.32", true},
      {"1.0.0-rc.33", "1.0.0-rc.32", true},
      {"1.0.0-rc.32", "1.0.0-rc.32", false},
      {"1.0.0-rc.31", "1.0.0-rc.32", false},
      {"v1.0.1", "1.0.0", true},
      {"1.0.0-rc.2", "1.0.0-beta.9", true},
      {"1.0.0-beta.9", "1.0.0-alpha.10", true},
      {"1.0.0-alpha.1", "1.0.0-dev.5", true},
      {"1.0.0-dev.5", "1.0.0-alpha.1", false},
      {"1.2", "1.2.0", false},
      {"1.2.0", "1.2", false},
      {"1.0.0-RC.5", "1.0.0-rc.5", false},
      {"1.0.0-rc.5", "1.0.0-RC.5", false},
      {"1.10.0", "1.9.9", true},
      {"2.0.0-alpha", "1.99.99", true},
      // A number beyond 64 bits reads as 0, never as a huge version.
      {"18446744073709551616.0.0", "1.0.0-rc.32", false},
      {"18446744073709551615.0.0", "1.0.0-rc.32", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_newer(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

TEST(SignedMessage, VersionUntouchedDigestLoweredInAsciiOnly) {
  EXPECT_EQ(agent_core::update::signed_message("1.0.1", "AbCdEF09"), "tavrin-latest:1.0.1:abcdef09");
  EXPECT_EQ(agent_core::update::signed_message(" V1.0.1 ", "ÇĞ-XYZ"), "tavrin-latest: V1.0.1 :ÇĞ-xyz");
  EXPECT_EQ(agent_core::update::signed_message("", ""), "tavrin-latest::");
}

std::vector<std::string> temporaries_in(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    if (name != "update.json" && name != "agent.log") found.push_back(name);
  }
  return found;
}

TEST(SaveUpdateInfo, WritesTheLayoutByteForByte) {
  kit::DataFolder data;
  const UpdateInfo offer{"1.0.1", "https://indir.example/tavrin?a=1&b=\"2\"", "ABCdef",
                         "Şu \"tırnak\"\nikinci satır\t\\ \x01 €", ""};
  agent_core::update::save_update_info(offer);
  const std::string expected =
      "{\n"
      "  \"version\": \"1.0.1\",\n"
      "  \"url\": \"https://indir.example/tavrin?a=1&b=\\\"2\\\"\",\n"
      "  \"sha256\": \"ABCdef\",\n"
      "  \"notes\": \"Şu \\\"tırnak\\\"\\nikinci satır\\t\\\\ \\u0001 €\",\n"
      "  \"sig\": \"\"\n"
      "}";
  EXPECT_EQ(read_file(data / "update.json"), expected);
  struct stat info {};
  ASSERT_EQ(::stat((data / "update.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The editor reads it back with the same member names.
  const auto read = nlohmann::json::parse(expected);
  EXPECT_EQ(read["notes"], offer.notes);
  EXPECT_EQ(read["url"], offer.url);

  // A later offer replaces it whole.
  agent_core::update::save_update_info({"1.0.2", "u", "", "", "c2ln"});
  // This offer is much shorter than the first, so overwriting in place without truncating would
  // leave old bytes after the closing brace.
  EXPECT_EQ(read_file(data / "update.json"),
            "{\n  \"version\": \"1.0.2\",\n  \"url\": \"u\",\n  \"sha256\": \"\",\n  \"notes\": \"\",\n"
            "  \"sig\": \"c2ln\"\n}");
  EXPECT_TRUE(temporaries_in(data.path).empty());
  EXPECT_FALSE(fs::exists(data / "agent.log"));
}

TEST(SaveUpdateInfo, FailuresGoToTheLog) {
  kit::DataFolder data;
  agent_core::update::save_update_info({"1.0.1", "u", "", "not \xff UTF-8", ""});
  EXPECT_FALSE(fs::exists(data / "update.json"));
  // A directory in the target's place cannot be replaced by a file, so this save fails at a later
  // step than the one with the invalid byte. It too must leave no temporary file.
  fs::create_directories(data / "update.json");
  agent_core::update::save_update_info({"1.0.1", "u", "", "", ""});
  EXPECT_EQ(kit::log_messages(data / "agent.log"),
            (std::vector<std::string>{
                "update.json serilestirilemedi: notes gecerli UTF-8 degil",
                "update.json yazilamadi: dosya değiştirilemedi: Is a directory (os error 21)",
            }));
  EXPECT_TRUE(temporaries_in(data.path).empty());
}

// The offer of one writer at one step; notes of varying length so that a
// mix of two versions could not parse as either.
UpdateInfo offer_of(int writer, int seq) {
  // The signature field carries writer and step, from which the reader rebuilds the whole expected
  // offer. For example, offer_of(2, 10) has the signature "2/10" and 4000 + 1 * 700 = 4700 times
  // the letter c.
  return {"1.0." + std::to_string(seq), "https://indir.example/" + std::to_string(writer), "",
          std::string(4000 + static_cast<std::size_t>(seq % 9) * 700, static_cast<char>('a' + writer)),
          std::to_string(writer) + "/" + std::to_string(seq)};
}

// The agent and an editor process write update.json at the same time; a
// reader only ever finds one whole offer.
TEST(SaveUpdateInfo, RacingWritersLeaveOneWholeOffer) {
  kit::DataFolder data;
  agent_core::update::save_update_info(offer_of(0, 0));
  std::vector<pid_t> writers;
  for (int w = 1; w <= 2; ++w) {
    const pid_t pid = ::fork();
    // The child leaves through _exit, so destructors and the test framework's reporting do not run
    // a second time in it. Its status is 1 when a log file exists.
    if (pid == 0) {
      for (int seq = 1; seq <= 500; ++seq) agent_core::update::save_update_info(offer_of(w, seq));
      ::_exit(fs::exists(data / "agent.log") ? 1 : 0);
    }
    writers.push_back(pid);
  }
  int reads = 0, torn = 0;
  for (int running = 2; running > 0;) {
    ++reads;
    const std::string text = read_file(data / "update.json");
    // With exceptions turned off, a half-written text yields a discarded value that can be
    // counted.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.contains("sig")) {
      ++torn;
    } else {
      const std::string sig = json["sig"];
      const auto slash = sig.find('/');
      const UpdateInfo expected = offer_of(std::stoi(sig.substr(0, slash)), std::stoi(sig.substr(slash + 1)));
      torn += json["notes"] != expected.notes || json["version"] != expected.version;
    }
    for (pid_t& pid : writers) {
      int status = 0;
      // WNOHANG only polls, so reading goes on while the writers work. A reaped writer's entry
      // becomes 0 and is not waited for again.
      if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write was logged as failed";
        pid = 0;
        --running;
      }
    }
  }
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  // Finding no torn read proves little unless several reads took place during the writing.
  EXPECT_GT(reads, 10);
  EXPECT_TRUE(temporaries_in(data.path).empty());
}

}  // namespace
