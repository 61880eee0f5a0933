// The update notification against notification_stub.py on the test's own
// session bus: what reaches the service, which clicks open the page, what
// happens without a service or a bus, and once per version.
#include "tavrin_agent/notification.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "tavrin_agent/autostart.h"
#include "bus_kit.h"

namespace {
namespace fs = std::filesystem;
using agent_core::update::UpdateInfo;

// Runs the main loop (where clicks arrive) until `done` or 5 s have passed.
template <class Done>
bool pump(Done done, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    while (g_main_context_iteration(nullptr, false)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Runs the main loop until the service's name is owned (or not): the
// notification library follows owner changes only in the main loop, as
// the agent's own loop does between cycles.
void settle(bool owned) {
  struct Seen {
    bool known = false;
    bool owned = false;
  } seen;
  const guint watch = g_bus_watch_name(
      G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        *static_cast<Seen*>(data) = {true, true};
      },
      [](GDBusConnection*, const gchar*, gpointer data) { *static_cast<Seen*>(data) = {true, false}; }, &seen,
      nullptr);
  pump([&] { return seen.known && seen.owned == owned; });
  g_bus_unwatch_name(watch);
  while (g_main_context_iteration(nullptr, false)) {
  }
}

// The stub, with the main loop run until the library has seen it come and
// go.
class Stub {
 public:
  explicit Stub(const fs::path& record) : stub_(record) {
    if (stub_.ready()) settle(true);
  }
  ~Stub() {
    stub_.stop();
    settle(false);
  }
  bool ready() const { return stub_.ready(); }

 private:
  bus_kit::Stub stub_;
};

class Notification : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run inside dbus-run-session";
    tavrin_agent::set_url_opener([this](const std::string& url) { opened.push_back(url); });
  }
  void TearDown() override { tavrin_agent::set_url_opener(nullptr); }

  std::vector<nlohmann::json> notified() const {
    std::vector<nlohmann::json> calls;
    for (const std::string& line : kit::lines_of(record)) calls.push_back(nlohmann::json::parse(line));
    return calls;
  }
  std::vector<std::string> log() const { return kit::log_messages(data / "agent.log"); }

  kit::DataFolder data;
  TempDir dir;
  fs::path record = dir / "notify.jsonl";
  std::vector<std::string> opened;
};

const UpdateInfo kOffer{"1.0.1", "https://indir.example/tavrin", "", "", ""};

TEST_F(Notification, TextsActionsAndHints) {
  Stub stub(record);
  ASSERT_TRUE(stub.ready());
  ASSERT_TRUE(tavrin_agent::show_update_toast(kOffer));
  const auto calls = notified();
  ASSERT_EQ(calls.size(), 1u);
  const auto& call = calls[0];
  EXPECT_EQ(call["app_name"], "Tavrin Editör");
  EXPECT_EQ(call["summary"], "Tavrin Editör güncellemesi");
  EXPECT_EQ(call["body"],
            "Yeni sürüm 1.0.1 yayımlandı.\nİndirme sayfasını açmak için tıklayın. Editörü açtığınızda da "
            "hatırlatılır.");
  EXPECT_EQ(call["actions"], nlohmann::json::parse(R"(["default","İndirme sayfası","open","İndirme sayfası"])"));
  EXPECT_EQ(call["expire_timeout"], 25000);
  EXPECT_EQ(call["hints"]["desktop-entry"], "com.tavrin.editor-agent");
  EXPECT_EQ(call["hints"]["image-path"], "file://" + (data / "toast_icon.png").string());
  const auto bytes = tavrin_agent::toast_icon_bytes();
  EXPECT_EQ(read_file(data / "toast_icon.png"), std::string(bytes.begin(), bytes.end()));
  EXPECT_TRUE(log().empty());
}

// A service that renders markup gets the version as text, not as markup.
TEST_F(Notification, VersionIsEscapedForMarkup) {
  write_file(dir / "notify.jsonl.markup", "");
  Stub stub(record);
  ASSERT_TRUE(stub.ready());
  ASSERT_TRUE(tavrin_agent::show_update_toast({"2.0<b>&", kOffer.url, "", "", ""}));
  EXPECT_TRUE(notified().at(0)["body"].get<std::string>().starts_with("Yeni sürüm 2.0&lt;b&gt;&amp; yayımlandı.\n"));
}

// The click arrives after show_update_toast has returned: only a kept
// notification still hears it.
TEST_F(Notification, ClicksOpenOnlyWebAddresses) {
  Stub stub(record);
  ASSERT_TRUE(stub.ready());
  const struct {
    const char* action;
    std::string url;
    bool opens;
  } cases[] = {
      {"open", "https://indir.example/tavrin?v=1.0.1", true},
      {"default", "https://indir.example/tavrin", true},
      {"open", "http://indir.example/tavrin", true},
      {"default", "ftp://indir.example/tavrin", false},
      {"open", "file:///etc/passwd", false},
      {"open", "HTTPS://indir.example/", false},
      {"default", "javascript:alert(1)", false},
      {"open", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    opened.clear();
    fs::remove(record);
    write_file(dir / "notify.jsonl.invoke", std::string(c.action) + " 300");
    ASSERT_TRUE(tavrin_agent::show_update_toast({"1.0.1", c.url, "", "", ""}));
    if (c.opens) {
      ASSERT_TRUE(pump([&] { return !opened.empty(); }));
      EXPECT_EQ(opened, std::vector<std::string>{c.url});
    } else {
      pump([] { return false; }, std::chrono::milliseconds(600));
      EXPECT_TRUE(opened.empty());
    }
  }
}

TEST_F(Notification, NoServiceOrNoBusShowsNothingAndStartsNothing) {
  // Whatever the toast might start inherits this mark.
  const std::string mark = "notification-test-" + std::to_string(::getpid());
  kit::EnvOverride marked("TAVRIN_TEST_BUS_MARK", mark.c_str());
  const std::string entry = "TAVRIN_TEST_BUS_MARK=" + mark;
  const std::string missing =
      "toast gösterilemedi: oturum veri yolu yok (DBUS_SESSION_BUS_ADDRESS ayarlı değil, $XDG_RUNTIME_DIR/bus yok)";

  // A bus without the service.
  EXPECT_FALSE(tavrin_agent::show_update_toast(kOffer));
  auto lines = log();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("toast gösterilemedi: ")) << lines[0];
  EXPECT_NE(lines[0].find("org.freedesktop.Notifications"), std::string::npos) << lines[0];

  // No bus at all, and an address that asks for a bus to be started.
  TempDir runtime;
  kit::EnvOverride runtime_dir("XDG_RUNTIME_DIR", runtime.path.c_str());
  for (const char* address : {static_cast<const char*>(nullptr), "", "autolaunch:"}) {
    fs::remove(data / "agent.log");
    kit::EnvOverride bus("DBUS_SESSION_BUS_ADDRESS", address);
    EXPECT_FALSE(tavrin_agent::show_update_toast(kOffer));
    EXPECT_EQ(log(), std::vector<std::string>{address != nullptr && address[0] != '\0'
                                                  ? "toast gösterilemedi: oturum veri yolu yok "
                                                    "(DBUS_SESSION_BUS_ADDRESS bir veri yolu başlatmayı istiyor)"
                                                  : missing});
  }
  EXPECT_EQ(bus_kit::count_processes("dbus-daemon", entry), 0);
  EXPECT_EQ(bus_kit::count_processes("dbus-launch", entry), 0);
}

TEST_F(Notification, OncePerVersion) {
  const std::string showing = "güncelleme bildirimi (toast) gösteriliyor: ";
  {
    Stub stub(record);
    ASSERT_TRUE(stub.ready());
    tavrin_agent::notify_once(kOffer);
    tavrin_agent::notify_once(kOffer);
    EXPECT_EQ(notified().size(), 1u);
    EXPECT_EQ(read_file(data / "update_toasted.txt"), "1.0.1");

    write_file(data / "update_toasted.txt", "1.0.1\n");
    tavrin_agent::notify_once(kOffer);
    EXPECT_EQ(notified().size(), 1u) << "a line end is not a new version";

    tavrin_agent::notify_once({"1.0.2", kOffer.url, "", "", ""});
    ASSERT_EQ(notified().size(), 2u);
    EXPECT_TRUE(notified()[1]["body"].get<std::string>().starts_with("Yeni sürüm 1.0.2 yayımlandı."));
    EXPECT_EQ(read_file(data / "update_toasted.txt"), "1.0.2");
  }
  // Not shown: not recorded, so the next cycle tries again.
  const UpdateInfo next{"1.0.3", kOffer.url, "", "", ""};
  tavrin_agent::notify_once(next);
  EXPECT_EQ(read_file(data / "update_toasted.txt"), "1.0.2");
  Stub stub(record);
  ASSERT_TRUE(stub.ready());
  tavrin_agent::notify_once(next);
  EXPECT_EQ(notified().size(), 3u);
  EXPECT_EQ(read_file(data / "update_toasted.txt"), "1.0.3");

  const auto lines = log();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], showing + "1.0.1");
  EXPECT_EQ(lines[1], showing + "1.0.2");
  EXPECT_EQ(lines[2], showing + "1.0.3");
  EXPECT_TRUE(lines[3].starts_with("toast gösterilemedi: ")) << lines[3];
  EXPECT_EQ(lines[4], showing + "1.0.3");
}

}  // namespace
