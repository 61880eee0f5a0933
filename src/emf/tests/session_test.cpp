// The session against a stand-in helper that crashes, hangs, allocates past
// its limit or answers wrongly on request.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>

#include "emf/session.h"
#include "support.h"

namespace {

using namespace emf_test;
using namespace std::chrono_literals;
using tavrin_app::EmfRasterSession;

class Session : public ::testing::Test {
 protected:
  // However a test ends, every helper it started has been reaped.
  void TearDown() override { EXPECT_EQ(children(), std::vector<pid_t>{}); }
};

// Signal 0 delivers nothing and only asks whether the pid exists. A zombie still exists, so this
// is true only once the process has been reaped.
bool gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// Until the process is a zombie (or reaped), at most two seconds.
void wait_until_ended(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // A reaped process has no stat file left to read.
    if (!std::getline(stat, line)) return;
    // The program's name stands in parentheses and may itself contain spaces or a parenthesis, so
    // the state letter is looked for after the last one: a space, then the letter.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || line.substr(close + 2, 1) == "Z") return;
    usleep(10'000);
  }
}

bool is_picture(const std::optional<snapshot::Canvas>& canvas, snapshot::Rgb colour) {
  if (!canvas || canvas->width() != 79 || canvas->height() != 39) return false;
  return canvas->at(0, 0) == colour && canvas->at(78, 38) == colour;
}

TEST_F(Session, AFailureCostsOnlyItsPicture) {
  // The words cover a helper that dies, one that stays silent, and one that answers wrongly but
  // lives on. After "extra" the surplus byte would otherwise be read as the start of the next
  // answer.
  for (const char* word : {"crash", "hang", "alloc", "short-exit", "short-hang", "extra", "wrong-size"}) {
    SCOPED_TRACE(word);
    // The short timeout bounds the wait for "hang" and "short-hang", which never finish by
    // themselves.
    EmfRasterSession session(options(stand_in(), 700ms));
    EXPECT_TRUE(is_picture(session.render(stand_in_request("ok", 1, 2, 3)), {1, 2, 3}));
    // Noted now, because the session reports no pid once the helper has failed.
    const pid_t first = session.helper_pid().value_or(-1);
    EXPECT_EQ(session.render(stand_in_request(word)), std::nullopt);
    EXPECT_EQ(session.failures(), 1u);
    EXPECT_EQ(session.helper_pid(), std::nullopt);
    EXPECT_TRUE(gone(first)) << "the failed helper was not reaped";
    EXPECT_TRUE(is_picture(session.render(stand_in_request("ok", 4, 5, 6)), {4, 5, 6}));
    EXPECT_EQ(session.helpers_started(), 2u);
  }
}

TEST_F(Session, ThreeFailuresEndTheConversion) {
  EmfRasterSession session(options(stand_in(), 500ms));
  for (const char* word : {"crash", "hang", "short-exit"}) EXPECT_EQ(session.render(stand_in_request(word)), std::nullopt);
  EXPECT_EQ(session.failures(), 3u);
  // A working helper would answer this request, so getting nothing, with the count of starts still
  // at three, shows that the session has given up.
  EXPECT_EQ(session.render(stand_in_request("ok")), std::nullopt);
  EXPECT_EQ(session.to_png(stand_in_request("ok")), std::nullopt);
  EXPECT_EQ(session.helpers_started(), 3u);
  EXPECT_EQ(session.helper_pid(), std::nullopt);
}

TEST_F(Session, RefusalsAndOtherFormatsAreNoFailures) {
  // Pictures that are no EMF start nothing.
  EmfRasterSession session(options(stand_in()));
  std::vector<std::uint8_t> wmf = stand_in_request("ok");
  // Offset 40 holds the first byte of the EMF signature, a space; without it the bytes are no EMF.
  wmf[40] = 0;
  EXPECT_EQ(session.to_png(wmf), std::nullopt);
  // Exactly long enough to contain the signature field at 40 to 43, but with zeros in it.
  EXPECT_EQ(session.to_png(std::vector<std::uint8_t>(44, 0)), std::nullopt);
  EXPECT_EQ(session.helpers_started(), 0u);

  // One more than the three failures that end a session, so refusals counted as failures would
  // show here and in the next picture.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(session.to_png(stand_in_request("refuse")), std::nullopt);
  EXPECT_EQ(session.failures(), 0u);
  EXPECT_TRUE(is_picture(session.render(stand_in_request("ok", 7, 8, 9)), {7, 8, 9}));
  // A helper that ends after a whole answer costs a new start, not a failure.
  EXPECT_TRUE(is_picture(session.render(stand_in_request("exit", 1, 1, 1)), {1, 1, 1}));
  // Without the wait, the next request could race with the helper's exit. The pid may already be
  // absent if the session has noticed the end.
  if (const auto pid = session.helper_pid()) wait_until_ended(*pid);
  EXPECT_TRUE(is_picture(session.render(stand_in_request("ok", 2, 2, 2)), {2, 2, 2}));
  EXPECT_EQ(session.failures(), 0u);
  // One helper served everything up to "exit", the second only the last picture.
  EXPECT_EQ(session.helpers_started(), 2u);
}

TEST_F(Session, AConversionsRasteriserEndsItsHelperWhenDropped) {
  std::optional<docx_import::MetafileRasterizer> rasterizer = tavrin_app::make_emf_session(options(stand_in()));
  EXPECT_EQ(children(), std::vector<pid_t>{}) << "the helper starts at the first EMF";
  auto copy = *rasterizer;
  const auto png = copy(stand_in_request("ok"));
  ASSERT_TRUE(png);
  EXPECT_EQ(png_size(*png), (tavrin_app::FrameSize{79, 39}));
  EXPECT_TRUE((*rasterizer)(stand_in_request("ok")));
  EXPECT_EQ(children().size(), 1u) << "both copies share one helper";
  // The remaining copy still keeps the session, and with it the helper, alive.
  rasterizer.reset();
  EXPECT_EQ(children().size(), 1u);
  // With the last copy gone the helper has to end, which TearDown checks.
  copy = nullptr;
}

TEST_F(Session, APictureOfTheLargestSizeArrivesWhole) {
  EmfRasterSession session(options(stand_in()));
  // The answer carries 2400 × 2400 × 3 = 17,280,000 pixel bytes, far more than a pipe holds by
  // default, so it must be put together from many reads.
  std::vector<std::uint8_t> request = stand_in_request("ok", 200, 100, 50);
  put_i32(request, 32, 30480);  // 12 inches square: 2400 × 2400
  put_i32(request, 36, 30480);
  const auto canvas = session.render(request);
  ASSERT_TRUE(canvas);
  ASSERT_EQ(canvas->width(), 2400u);
  ASSERT_EQ(canvas->height(), 2400u);
  const auto px = canvas->pixels();
  for (std::size_t i = 0; i < px.size(); i += 3) {
    ASSERT_TRUE(px[i] == 200 && px[i + 1] == 100 && px[i + 2] == 50) << "pixel " << i / 3;
  }
  const auto png = session.to_png(request);
  ASSERT_TRUE(png);
  EXPECT_EQ(png_size(*png), (tavrin_app::FrameSize{2400, 2400}));
}

TEST_F(Session, TheHelperRunsConfined) {
  // A descriptor the editor holds open without close-on-exec must not leak.
  const int leaked = open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 0);
  EmfRasterSession session(options(stand_in()));
  std::vector<std::uint8_t> request = stand_in_request("probe");
  // A frame of 100 × 50 mm gives 787 × 394 pixels, about 930,000 bytes for the report, where the
  // usual 79 × 39 would offer 9,243.
  put_i32(request, 32, 10000);
  put_i32(request, 36, 5000);
  const auto canvas = session.render(request);
  // The helper starts inside render, so the descriptor has to stay open until that returns.
  close(leaked);
  ASSERT_TRUE(canvas);
  const std::string report(reinterpret_cast<const char*>(canvas->pixels().data()));

  // Takes the first match up to the next space. The environment comes last in the report, so its
  // entries cannot hide a field that stands before it.
  auto field = [&](const std::string& name) {
    const std::size_t at = report.find(name + "=");
    if (at == std::string::npos) return std::string();
    const std::size_t from = at + name.size() + 1;
    return report.substr(from, report.find(' ', from) - from);
  };
  // 1 GiB, below the 1.5 GiB that the word "alloc" asks for.
  EXPECT_EQ(field("as"), std::to_string(1ul << 30)) << report;
  EXPECT_EQ(field("cpu"), "120") << report;
  EXPECT_EQ(field("core"), "0") << report;
  EXPECT_EQ(field("stderr"), "null") << report;
  // A set, since the order in which the folder lists descriptors does not matter.
  std::set<std::string> fds;
  std::stringstream fd_list(field("fds"));
  for (std::string fd; std::getline(fd_list, fd, ',');) fds.insert(fd);
  EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2"})) << report;

  const std::set<std::string> allowed{"LANG",    "GIO_USE_VFS",   "GIO_MODULE_DIR", "RAYON_NUM_THREADS",
                                      "HOME",    "XDG_DATA_HOME", "XDG_CACHE_HOME"};
  // Cut out directly and not through field, because values in the environment may contain spaces.
  const std::string env = report.substr(report.find(" env=") + 5);
  std::stringstream entries(env);
  int count = 0;
  for (std::string entry; std::getline(entries, entry, ';');) {
    EXPECT_TRUE(allowed.count(entry.substr(0, entry.find('=')))) << entry;
    ++count;
  }
  // Guards against an empty environment, which would pass the loop without a single check.
  EXPECT_GE(count, 4) << env;
}

TEST_F(Session, AMissingHelperConvertsNothingAndFailsNothing) {
  const auto plain_file = scratch() / "not-a-program";
  write_bytes(plain_file, {'x'});
  chmod(plain_file.c_str(), 0644);
  // In turn: no helper at all, a path that does not exist, a file without execute permission, and
  // a folder.
  const std::optional<std::filesystem::path> helpers[] = {
      std::nullopt, scratch() / "missing" / "tavrin-emf", plain_file, scratch()};
  for (const auto& helper : helpers) {
    SCOPED_TRACE(helper.value_or("none").string());
    EmfRasterSession::Options o;
    o.helper = helper;
    EmfRasterSession session(o);
    // Four attempts, so that a count of failures would have passed the limit of three.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(session.to_png(stand_in_request("ok")), std::nullopt);
    EXPECT_EQ(session.failures(), 0u);
    EXPECT_EQ(session.helpers_started(), 0u);
  }
}

// The helper is looked up once per program start, from the environment and
// the program's folder: a program of our own reports what it finds.
TEST_F(Session, TheHelperIsFoundByNameOrBesideTheProgram) {
  const auto dir = scratch() / "lookup";
  std::filesystem::create_directories(dir);
  const auto probe = dir / "lookup-probe";
  // The lookup searches the running program's own folder, so the probe is copied to one whose
  // contents the test controls.
  std::filesystem::copy_file(TAVRIN_EMF_LOOKUP_PROBE, probe, std::filesystem::copy_options::overwrite_existing);
  const auto picture = dir / "picture.emf";
  write_bytes(picture, minimal_emf(1000, 500));  // the stand-in answers any word it does not know

  auto run = [&](const std::string& env) {
    // env -i empties the environment, so a helper variable set for the test run cannot reach the
    // probe.
    const std::string command = "env -i " + env + " " + probe.string() + " " + picture.string();
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    while (p != nullptr && fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    if (p != nullptr) pclose(p);
    return out;
  };
  EXPECT_EQ(run(""), "none\nnothing\n");
  std::filesystem::copy_file(stand_in(), dir / "tavrin-emf", std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(run(""), (dir / "tavrin-emf").string() + "\npng 79x39\n");
  // The variable wins over the helper that lies beside the program.
  EXPECT_EQ(run("TAVRIN_EMF_HELPER=" + helper().string()), helper().string() + "\npng 79x39\n");
  // A variable that names a missing file does not fall back to the helper beside the program,
  // which is still there.
  EXPECT_EQ(run("TAVRIN_EMF_HELPER=" + (dir / "missing").string()), "none\nnothing\n");
  std::filesystem::remove(dir / "tavrin-emf");
}

}  // namespace
