// The agent as a program (tavrin-agent-probe: the same program with a short
// cycle period) against the stand-ins of the update host and the database,
// on the test's own session bus with the stub notification service.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "agent_core/agent_lock.h"
#include "bus_kit.h"
#include "firestore.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kit::FirestoreStandIn;
using kit::StandIn;

std::unique_ptr<StandIn> g_feed;
std::unique_ptr<FirestoreStandIn> g_db;
std::string g_why;

// Deliberately cut off after "exe=": the program's path and the once flag follow, so tests compare
// this with starts_with and check the end of the line separately.
const std::string kStartLine = "=== ajan başlatılıyor (v1.0.0-rc.32, exe=";
const std::string kSecond = "başka ajan örneği çalışıyor (mutex) → bu kopya çıkıyor";
const std::string kCyclePanic = "tur PANIK ile bitti — dongu devam ediyor";

// Polls every 10 ms. `done` is asked before the clock is, so it runs at least once even with a
// zero limit, and a condition that already holds returns without sleeping.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// One started agent; killed when the object goes.
class Agent {
 public:
  // `env` is the complete environment of the child, with nothing added from this process. argv and
  // env are taken as own copies because posix_spawn wants arrays of writable char pointers; the
  // strings must not change or go between filling argp and envp and the spawn. `program` has to be
  // a path, as PATH is not searched.
  Agent(const std::string& program, const std::vector<std::string>& args, std::vector<std::string> env,
        const fs::path& err) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argp, envp;
    for (std::string& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Output and error are opened separately on one file, and several agents of a test may share
    // it. O_APPEND makes each write go to the end, so none overwrites what another wrote.
    posix_spawn_file_actions_addopen(&actions, 1, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (::posix_spawn(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Agent() { kill(); }
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  pid_t pid() const { return pid_; }

  // The exit status, or -1 when it did not end normally within `limit`
  // (it is then killed).
  int wait(std::chrono::milliseconds limit = 10s) {
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs and its pid once it has ended,
    // which also reaps it.
    const bool ended = wait_until([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
    if (!ended) {
      kill();
      return -1;
    }
    // The child is reaped, so its number may be given to another process. Forgetting it keeps the
    // destructor from signalling a stranger.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Waits for the process after killing it, so on return it is really gone, and with it the
  // descriptors and locks it held. Tests check the lock right after this call and depend on that.
  // A second call does nothing, since pid_ is then -1.
  void kill() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
};

// Each test gets its own folder tree and its own path on the feed, while the servers behind them
// are shared. Agents held in local variables of a test are killed when its body ends, before
// TearDown reads the files they wrote.
class Program : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_feed = StandIn::start(&g_why);
    if (g_feed) g_db = FirestoreStandIn::start(*g_feed, &g_why);
  }
  static void TearDownTestSuite() {
    g_db.reset();
    g_feed.reset();
  }

  void SetUp() override {
    // This one check covers both servers, because g_db can be set only if g_feed is.
    ASSERT_NE(g_db, nullptr) << g_why;
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run inside dbus-run-session";
    g_db->reset();
    for (const char* folder : {"data", "config", "home", "run", "bin"}) fs::create_directories(tmp / folder);
    // The XDG base directory specification asks for a runtime folder that only its owner can
    // enter, mode 0700.
    fs::permissions(tmp / "run", fs::perms::owner_all, fs::perm_options::replace);
    offer("1.0.0");
  }

  void TearDown() override {
    // The key never reaches the log or standard error.
    for (const fs::path& file : {log_file(), err}) {
      // `err` holds both standard output and standard error of the agents. The search runs after
      // each test, so error paths tried anywhere in the suite are covered too.
      EXPECT_EQ(read_file(file).find(FirestoreStandIn::kKey), std::string::npos) << file;
    }
  }

  // The feed offers `version` (signed; 1.0.0 is older than this build).
  void offer(const std::string& version) const {
    // Any text of the length of a SHA-256 in hex will do, since it is only carried and signed
    // here. For 1.0.1 the signed text is "tavrin-latest:1.0.1:" followed by the 64 letters, so
    // version and hash cannot change without signing again.
    const std::string sha = std::string(64, 'a');
    nlohmann::ordered_json manifest = {{"version", version},
                                       {"url", "https://indir.example/tavrin"},
                                       {"sha256", sha},
                                       {"notes", ""},
                                       {"sig", g_feed->sign("tavrin-latest:" + version + ":" + sha)}};
    // A later call in the same test puts its manifest at the same path, which is how a running
    // agent comes to see a newer version.
    g_feed->put(feed_name + "/tavrin/latest.json", manifest.dump());
  }

  // Builds the environment from nothing, so the settings of whoever runs the tests cannot leak in;
  // just the bus address is taken over. The XDG folders all lie below tmp, which keeps the agent
  // away from the real autostart entry and data.
  std::vector<std::string> env(std::vector<std::string> extra = {}) const {
    std::vector<std::string> e = {
        "PATH=/usr/bin:/bin",
        "USER=tester",
        "HOME=" + (tmp / "home").string(),
        "XDG_DATA_HOME=" + (tmp / "data").string(),
        "XDG_CONFIG_HOME=" + (tmp / "config").string(),
        "XDG_DATA_DIRS=" + (tmp / "home").string(),
        "XDG_RUNTIME_DIR=" + (tmp / "run").string(),
        "NO_PROXY=127.0.0.1",
        "TAVRIN_CA_FILE=" + g_feed->ca_file().string(),
        "TAVRIN_UPDATE_BASE_URL=" + g_feed->origin(StandIn::Trusted) + "/" + feed_name,
        "TAVRIN_UPDATE_PUBLIC_KEY=" + g_feed->public_key(),
        "TAVRIN_FIRESTORE_BASE_URL=" + g_db->origin(),
        std::string("TAVRIN_FIRESTORE_PROJECT_ID=") + FirestoreStandIn::kProject,
        std::string("TAVRIN_FIRESTORE_API_KEY=") + FirestoreStandIn::kKey,
        "TAVRIN_PROBE_PERIOD_MS=300",
        "TAVRIN_PROBE_TOAST_WAIT_MS=1500",
    };
    if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
      e.push_back(std::string("DBUS_SESSION_BUS_ADDRESS=") + bus);
    }
    // "NAME=value" replaces a variable, "NAME=<unset>" removes it.
    for (const std::string& x : extra) {
      // The '=' is kept in the name so that a variable whose name merely begins the same is not
      // matched. "DBUS_SESSION_BUS_ADDRESS=<unset>" gives "DBUS_SESSION_BUS_ADDRESS=", which
      // removes the address and adds nothing. Every entry must contain a '=': without one the name
      // comes out empty and matches the whole list.
      const std::string name = x.substr(0, x.find('=') + 1);
      std::erase_if(e, [&](const std::string& y) { return y.starts_with(name); });
      if (!x.ends_with("=<unset>")) e.push_back(x);
    }
    return e;
  }

  std::unique_ptr<Agent> start(const std::vector<std::string>& args, const std::vector<std::string>& extra = {},
                               const std::string& program = TAVRIN_AGENT_PROBE) const {
    return std::make_unique<Agent>(program, args, env(extra), err);
  }

  // These paths follow from the XDG variables set in env() and must change together with them. The
  // autostart entry and the application entry have the same file name and differ only in their
  // folder.
  fs::path data() const { return tmp / "data" / "com.tavrin.editor"; }
  fs::path log_file() const { return data() / "agent.log"; }
  fs::path autostart() const { return tmp / "config" / "autostart" / "com.tavrin.editor-agent.desktop"; }
  fs::path app_id() const { return tmp / "data" / "applications" / "com.tavrin.editor-agent.desktop"; }
  std::vector<std::string> log() const { return kit::log_messages(log_file()); }

  // Reads the log anew at each call, so it can be polled while an agent is writing. Only the
  // beginning of a message has to match, which lets one prefix cover lines with different numbers
  // or endings.
  std::size_t count(const std::string& prefix) const {
    std::size_t n = 0;
    for (const std::string& line : log()) n += line.starts_with(prefix);
    return n;
  }

  std::size_t notified() const { return kit::lines_of(record).size(); }

  // Whether an agent holds the lock of this test's runtime folder.
  bool agent_running() const {
    // The lock is looked up in this process, whose own runtime folder is a different one, so the
    // variable is pointed at the agents' folder for the length of the call.
    kit::EnvOverride runtime("XDG_RUNTIME_DIR", (tmp / "run").c_str());
    return agent_core::agent_running();
  }

  // tmp has to stay the first member: the initializers of err, record and feed_name below use it,
  // and members are initialized in the order of declaration.
  TempDir tmp;
  fs::path err = tmp / "stderr.txt";
  fs::path record = tmp / "notify.jsonl";
  std::string feed_name = "feed-" + tmp.path.filename().string();
};

TEST_F(Program, UninstallRunsAloneAndFirst) {
  // The second round has no entries to remove and must give the same exit status and the same log
  // line.
  for (const bool with_files : {true, false}) {
    SCOPED_TRACE(with_files);
    fs::remove(log_file());
    if (with_files) {
      fs::create_directories(autostart().parent_path());
      fs::create_directories(app_id().parent_path());
      write_file(autostart(), "[Desktop Entry]\n");
      write_file(app_id(), "[Desktop Entry]\n");
    }
    auto agent = start({"--once", "--uninstall", "--test-toast"});
    EXPECT_EQ(agent->wait(), 0);
    // The exact comparison proves more than the removal: a start line, a toast or a cycle caused
    // by the other two options would add lines.
    EXPECT_EQ(log(), std::vector<std::string>{"autostart kaydı silindi (--uninstall)"});
    EXPECT_FALSE(fs::exists(autostart()));
    EXPECT_FALSE(fs::exists(app_id()));
  }
  EXPECT_EQ(g_db->requests().size(), 0u);
}

TEST_F(Program, TestToastShowsAndWaitsForItsClick) {
  bus_kit::Stub stub(record);
  ASSERT_TRUE(stub.ready());
  write_file(record.string() + ".invoke", "open 200");
  const fs::path clicks = tmp / "clicks.txt";

  const auto begin = std::chrono::steady_clock::now();
  auto agent = start({"--test-toast", "--once"}, {"TAVRIN_PROBE_CLICKS=" + clicks.string()});
  EXPECT_EQ(agent->wait(), 0);
  // The bound is the TAVRIN_PROBE_TOAST_WAIT_MS of env(). The agent has to stay for the full wait
  // to be able to hear a click; the measured time includes its start, so only a lower bound can be
  // checked.
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 1500ms);

  const auto lines = log();
  ASSERT_EQ(lines.size(), 1u) << "no cycle";
  EXPECT_TRUE(lines[0].starts_with(kStartLine) && lines[0].ends_with(", once=true) ===")) << lines[0];
  ASSERT_EQ(notified(), 1u);
  const auto call = nlohmann::json::parse(kit::lines_of(record)[0]);
  EXPECT_TRUE(call["body"].get<std::string>().starts_with("Yeni sürüm 9.9.9 yayımlandı.\n"));
  // The opened address is built from the update base address, not taken from the `url` of the
  // manifest, which names another host.
  EXPECT_EQ(read_file(clicks), g_feed->origin(StandIn::Trusted) + "/" + feed_name + "/tavrin/indir\n");
  EXPECT_TRUE(fs::exists(app_id()));
  // A test toast must leave no trace of an update: a recorded version 9.9.9 would mix with the
  // real once-per-version bookkeeping.
  EXPECT_FALSE(fs::exists(data() / "update.json"));
  EXPECT_FALSE(fs::exists(data() / "update_toasted.txt"));
  EXPECT_FALSE(fs::exists(tmp / "run" / "com.tavrin.editor" / "com.tavrin.editor-agent.lock"));
  EXPECT_EQ(g_db->requests().size(), 0u);
}

TEST_F(Program, CyclesReportNotifyOnceAndRestoreAutostart) {
  bus_kit::Stub stub(record);
  ASSERT_TRUE(stub.ready());
  offer("1.0.1");
  // Options in other spellings are not options.
  auto agent = start({"--ONCE", "-once", "once", "--once=1"});
  // Three finds mean that at least two cycles are complete, so the seven lines checked by index
  // below are surely there.
  ASSERT_TRUE(wait_until([&] { return count("guncelleme bulundu: 1.0.1") >= 3; })) << read_file(log_file());
  EXPECT_TRUE(agent_running());

  const auto lines = log();
  EXPECT_TRUE(lines[0].starts_with(kStartLine) && lines[0].ends_with(", once=false) ===")) << lines[0];
  EXPECT_EQ(lines[1], "autostart yazildi: \"" + std::string(TAVRIN_AGENT_PROBE) + "\"");
  EXPECT_EQ(lines[2], "telemetri ozet (start) OK, seq=1");
  EXPECT_EQ(lines[3], "kuyruktan 1 olay gonderildi");
  EXPECT_EQ(lines[4], "guncelleme bulundu: 1.0.1");
  EXPECT_EQ(lines[5], "güncelleme bildirimi (toast) gösteriliyor: 1.0.1");
  EXPECT_EQ(lines[6], "telemetri ozet (heartbeat) OK, seq=2");
  EXPECT_EQ(notified(), 1u) << "the notification once";
  EXPECT_EQ(read_file(data() / "update_toasted.txt"), "1.0.1");
  EXPECT_TRUE(read_file(data() / "update.json").find("\"version\": \"1.0.1\"") != std::string::npos);
  EXPECT_EQ(count("autostart yazildi"), 1u) << "an unchanged entry is left alone";
  EXPECT_TRUE(fs::exists(app_id()));

  // Only the first cycle counts a start.
  std::size_t starts = 0;
  // Adds one for every transform of open_count over all reports received so far, heartbeats
  // included.
  for (const auto& write : g_db->writes()) {
    for (const auto& transform : write["updateTransforms"]) starts += transform["fieldPath"] == "open_count";
  }
  EXPECT_EQ(starts, 1u);

  // The entry is checked in every cycle and not just at the start, so a deleted one comes back
  // while the agent runs.
  fs::remove(autostart());
  ASSERT_TRUE(wait_until([&] { return count("autostart yazildi") == 2; }));
  EXPECT_TRUE(fs::exists(autostart()));

  offer("1.0.2");
  ASSERT_TRUE(wait_until([&] { return notified() == 2; }));
  // The version is recorded only after the notification was shown, so the stub can have its line a
  // moment before the file changes. Hence a wait and not a single comparison.
  EXPECT_TRUE(wait_until([&] { return read_file(data() / "update_toasted.txt") == "1.0.2"; }));
  EXPECT_TRUE(agent_running());
}

TEST_F(Program, SecondAgentEndsAndKilledAgentLeavesTheLockFree) {
  auto first = start({});
  // A first report shows that the first agent is past taking the lock. Starting the second earlier
  // would leave open which of the two wins.
  ASSERT_TRUE(wait_until([&] { return count("telemetri ozet") >= 1; }));
  EXPECT_TRUE(agent_running());

  auto second = start({});
  EXPECT_EQ(second->wait(), 0);
  // The second agent writes its start line before it finds the lock taken, so two start lines go
  // with a single cycle-running agent.
  EXPECT_EQ(count(kStartLine), 2u);
  EXPECT_EQ(count(kSecond), 1u);
  EXPECT_EQ(count("telemetri ozet (start)"), 1u) << "no cycle in the second";

  // SIGKILL gives the agent no chance to clean up, so the lock must become free through the end of
  // the process alone.
  first->kill();
  EXPECT_FALSE(agent_running());
  auto third = start({});
  // Whether a report is a start is decided per process: the first agent wrote one such line and
  // the third writes the second.
  ASSERT_TRUE(wait_until([&] { return count("telemetri ozet (start)") == 2; }));
  EXPECT_TRUE(agent_running());
  EXPECT_EQ(count(kSecond), 1u);
}

TEST_F(Program, OnceRunsOneQuietCycleAlsoBesideARunningAgent) {
  bus_kit::Stub stub(record);
  ASSERT_TRUE(stub.ready());
  offer("1.0.1");

  auto alone = start({"--once"});
  EXPECT_EQ(alone->wait(), 0);
  auto lines = log();
  // Compared with the first cycle of a looping agent, the autostart line and the notification line
  // are missing, and a closing line is added.
  ASSERT_EQ(lines.size(), 5u) << read_file(log_file());
  EXPECT_TRUE(lines[0].starts_with(kStartLine) && lines[0].ends_with(", once=true) ===")) << lines[0];
  EXPECT_EQ(lines[1], "telemetri ozet (start) OK, seq=1");
  EXPECT_EQ(lines[2], "kuyruktan 1 olay gonderildi");
  EXPECT_EQ(lines[3], "guncelleme bulundu: 1.0.1");
  EXPECT_EQ(lines[4], "--once: tek tur bitti, cikiliyor");
  EXPECT_TRUE(fs::exists(data() / "update.json"));
  EXPECT_EQ(notified(), 0u) << "no notification";
  EXPECT_FALSE(fs::exists(autostart())) << "no autostart entry";
  EXPECT_FALSE(fs::exists(app_id()));
  EXPECT_FALSE(fs::exists(tmp / "run" / "com.tavrin.editor" / "com.tavrin.editor-agent.lock")) << "no lock";
  // Its report counts no start.
  EXPECT_EQ(g_db->writes().at(0)["updateTransforms"].size(), 1u);

  // With a period of a minute this agent runs one cycle during the test, so the sequence numbers
  // below are predictable.
  auto running = start({}, {"TAVRIN_PROBE_PERIOD_MS=60000"});
  // The version was already found by the --once run, and the notification still comes: a quiet run
  // does not mark it as shown.
  ASSERT_TRUE(wait_until([&] { return notified() == 1; }));
  auto beside = start({"--once"});
  EXPECT_EQ(beside->wait(), 0);
  // The number continues across processes through the shared data folder: the lone run took 1, the
  // looping agent 2, and this one takes 3.
  EXPECT_EQ(count("telemetri ozet (start) OK, seq=3"), 1u) << read_file(log_file());
  EXPECT_EQ(count("--once: tek tur bitti, cikiliyor"), 2u);
  EXPECT_EQ(count(kSecond), 0u);
  EXPECT_EQ(notified(), 1u);
  EXPECT_TRUE(agent_running());
}

TEST_F(Program, PanicInACycleIsLoggedAndTheLoopGoesOn) {
  auto agent = start({}, {"TAVRIN_PROBE_THROW=rapor denemesi: çöktü"});
  // A second panic can only come from a further cycle, which proves that the loop survived the
  // first.
  ASSERT_TRUE(wait_until([&] { return count(kCyclePanic) >= 2; })) << read_file(log_file());
  const auto lines = log();
  const auto at = std::find(lines.begin(), lines.end(), "PANİK: rapor denemesi: çöktü");
  ASSERT_NE(at, lines.end());
  // At least two complete pairs were in the log before the snapshot was taken, so the first panic
  // line has its successor.
  ASSERT_NE(at + 1, lines.end());
  EXPECT_EQ(*(at + 1), kCyclePanic);
  EXPECT_EQ(count("PANİK: rapor denemesi: çöktü"), count(kCyclePanic));
  EXPECT_TRUE(agent_running());
}

// The browser started by a click outlives the agent and holds nothing of
// it: once the agent is gone the next one takes the lock.
TEST_F(Program, ClickedPageOutlivesTheAgent) {
  const fs::path browser = tmp / "bin" / "browser";
  const fs::path started = tmp / "browser.txt";
  // The script notes its own process number and the address it was given. `exec` replaces the
  // shell by sleep under the same number, so the noted number stays that of the lasting process.
  write_file(browser, "#!/bin/sh\necho \"$$ $1\" > '" + started.string() + "'\nexec sleep 30\n");
  fs::permissions(browser, fs::perms::owner_all);
  fs::create_directories(tmp / "data" / "applications");
  // Together with mimeapps.list below, this makes the script the default handler of https
  // addresses for the agent, whose XDG folders point here; %u is replaced by the address.
  write_file(tmp / "data" / "applications" / "tavrin-test-browser.desktop",
             "[Desktop Entry]\nType=Application\nName=Deneme\nExec=" + browser.string() +
                 " %u\nMimeType=x-scheme-handler/https;\n");
  write_file(tmp / "config" / "mimeapps.list",
             "[Default Applications]\nx-scheme-handler/https=tavrin-test-browser.desktop\n");

  bus_kit::Stub stub(record);
  ASSERT_TRUE(stub.ready());
  write_file(record.string() + ".invoke", "open 200");
  offer("1.0.1");
  auto agent = start({}, {"TAVRIN_PROBE_PERIOD_MS=60000"});
  ASSERT_TRUE(wait_until([&] { return !read_file(started).empty(); })) << read_file(log_file());
  const std::string line = read_file(started);
  const pid_t child = std::stoi(line);
  EXPECT_EQ(line.substr(line.find(' ') + 1), "https://indir.example/tavrin\n");

  agent->kill();
  // Signal 0 delivers nothing and only tells whether the process exists.
  EXPECT_EQ(::kill(child, 0), 0) << "the browser still runs";
  // A lock descriptor inherited by the browser would keep the lock held after the agent's death,
  // and the next agent would leave as a second copy.
  EXPECT_FALSE(agent_running());
  auto next = start({}, {"TAVRIN_PROBE_PERIOD_MS=60000"});
  EXPECT_TRUE(wait_until([&] { return count("telemetri ozet (start)") == 2; }));
  EXPECT_EQ(count(kSecond), 0u);
  ::kill(child, SIGKILL);
}

// After an upgrade replaced the file the entry still names it; with no
// file there the entry is not written.
TEST_F(Program, ReplacedOrRemovedExecutable) {
  // Blanks, quotes, a dollar sign and letters outside ASCII are the characters that quoting in the
  // log and in the entry's command line has to handle.
  const fs::path folder = tmp / "bin" / "yeni \"sürüm\" $1";
  fs::create_directories(folder);
  const fs::path program = folder / "tavrin-agent";
  fs::copy_file(TAVRIN_AGENT_PROBE, program);
  auto agent = start({}, {}, program.string());
  ASSERT_TRUE(wait_until([&] { return count("telemetri ozet") >= 1; }));
  // The log shows the path with its quotes escaped by backslashes. The expected text takes the
  // folder up to its first quote and spells out the rest, so the temporary folder's own path must
  // contain no quote.
  EXPECT_EQ(log()[0], kStartLine + "Some(\"" + folder.string().substr(0, folder.string().find('"')) +
                          "\\\"sürüm\\\" $1/tavrin-agent\"), once=false) ===");
  const std::string entry = read_file(autostart());
  ASSERT_FALSE(entry.empty());

  // Replaced: the running file is now "… (deleted)".
  fs::copy_file(TAVRIN_AGENT_PROBE, tmp / "bin" / "new");
  // A rename puts a new file in place while the running process keeps the old one, as an upgrade
  // does. Copying over the file would be refused while it is being executed.
  fs::rename(tmp / "bin" / "new", program);
  EXPECT_EQ(fs::read_symlink(fs::path("/proc") / std::to_string(agent->pid()) / "exe"),
            program.string() + " (deleted)");
  fs::remove(autostart());
  ASSERT_TRUE(wait_until([&] { return fs::exists(autostart()); }));
  // Equality with the saved entry shows that the " (deleted)" ending of the link did not get into
  // it.
  EXPECT_EQ(read_file(autostart()), entry);

  // Removed: nothing to start at login, nothing written.
  fs::remove(program);
  fs::remove(autostart());
  const std::size_t cycles = count("telemetri ozet");
  // The first new report may belong to a cycle that had passed its autostart step before the files
  // went. The second one belongs to a cycle that ran wholly without them.
  ASSERT_TRUE(wait_until([&] { return count("telemetri ozet") >= cycles + 2; }));
  EXPECT_FALSE(fs::exists(autostart()));
  // The same process must write the entry again once the file is back, so giving up is decided
  // anew in each cycle.
  fs::copy_file(TAVRIN_AGENT_PROBE, program);
  EXPECT_TRUE(wait_until([&] { return fs::exists(autostart()); }));
}

TEST_F(Program, WithoutAUsableBusNothingIsShownAndNoBusStarted) {
  // What the agents start inherits their runtime folder.
  const std::string entry = "XDG_RUNTIME_DIR=" + (tmp / "run").string();
  const struct {
    const char* name;
    std::vector<std::string> extra;
    std::string logged;  // prefix
  } cases[] = {
      {"dead address", {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + (tmp / "no-bus").string()}, "toast gösterilemedi: "},
      {"no address, no runtime bus",
       {"DBUS_SESSION_BUS_ADDRESS=<unset>"},
       "toast gösterilemedi: oturum veri yolu yok (DBUS_SESSION_BUS_ADDRESS ayarlı değil, $XDG_RUNTIME_DIR/bus "
       "yok)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(log_file());
    // The case is const, so its list is copied before the shorter wait is added; in env() that
    // replaces the usual 1500 ms.
    auto agent = start({"--test-toast"}, [&] {
      auto extra = c.extra;
      extra.push_back("TAVRIN_PROBE_TOAST_WAIT_MS=100");
      return extra;
    }());
    EXPECT_EQ(agent->wait(), 0);
    const auto lines = log();
    // The start line and the failure, nothing else: a toast that cannot be shown still ends with
    // status 0.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].starts_with(c.logged)) << lines[1];
  }
  // A bus started on demand would outlive the agent that caused it and still carry its
  // environment, so it would be found even now. A count of -1, when /proc cannot be read, fails as
  // well.
  EXPECT_EQ(bus_kit::count_processes("dbus-daemon", entry), 0);
  EXPECT_EQ(bus_kit::count_processes("dbus-launch", entry), 0);

  // A bus found only as $XDG_RUNTIME_DIR/bus serves.
  const fs::path socket = tmp / "run" / "bus";
  // Agent serves here as a plain holder of a child process. --nofork keeps the daemon under the
  // spawned number, without which the destructor would kill only its parent.
  Agent daemon("/usr/bin/dbus-daemon",
               {"--config-file=" + std::string(TAVRIN_SOURCE_DIR) + "/agent/tests/session-bus.conf", "--nofork",
                "--address=unix:path=" + socket.string()},
               {"PATH=/usr/bin:/bin"}, tmp / "daemon.txt");
  // The stub connects at once when started, so the socket has to exist first.
  ASSERT_TRUE(wait_until([&] { return fs::exists(socket); }));
  bus_kit::Stub stub(record, {"PATH=/usr/bin:/bin", "DBUS_SESSION_BUS_ADDRESS=unix:path=" + socket.string()});
  ASSERT_TRUE(stub.ready());
  // The stub got the address explicitly, while the agent is given none and has to find the bus
  // through its runtime folder.
  auto agent = start({"--test-toast"}, {"DBUS_SESSION_BUS_ADDRESS=<unset>", "TAVRIN_PROBE_TOAST_WAIT_MS=100"});
  EXPECT_EQ(agent->wait(), 0);
  EXPECT_EQ(notified(), 1u) << read_file(log_file());
}

TEST_F(Program, KeyNeverReachesTheLog) {
  // Each mode makes the report fail in another way; the key itself is searched for in TearDown.
  for (const char* mode : {"echo", "403", "drop"}) {
    g_db->set_modes({mode});
    auto agent = start({"--once"});
    EXPECT_EQ(agent->wait(), 0);
  }
  EXPECT_EQ(count("telemetri ozet (start) HATA: "), 3u);
  // Unsent events are kept from run to run: three failed runs leave 1, 2 and then 3 waiting, so
  // the count of three appears once, in the last.
  EXPECT_EQ(count("kuyruk gonderilemedi (3 olay bekliyor): "), 1u);
}

}  // namespace
