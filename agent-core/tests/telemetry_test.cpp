// Usage reports against a stand-in of the cloud document database: the
// exact request bodies, the batches of the queue, and what every kind of
// failure leaves behind (queue, dropped count, log lines, never the key).
#include "agent_core/telemetry.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>

#include <chrono>

#include "agent_core/security.h"
#include "agent_core/time_text.h"
#include "firestore.h"

namespace {
namespace fs = std::filesystem;
namespace telemetry = agent_core::telemetry;
namespace spool = agent_core::spool;
using kit::FirestoreStandIn;
using kit::StandIn;

constexpr std::int64_t kNow = 1709211909;  // 2024-02-29T13:05:09Z
const std::string kMid = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

std::unique_ptr<StandIn> g_certificates;
std::unique_ptr<FirestoreStandIn> g_db;
std::string g_why;

// Standard error of this process, into a file, while the object lives.
class StderrCapture {
 public:
  explicit StderrCapture(const fs::path& file) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~StderrCapture() {
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
  }

 private:
  int saved_ = -1;
};

class Telemetry : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_certificates = StandIn::start(&g_why);
    if (g_certificates) g_db = FirestoreStandIn::start(*g_certificates, &g_why);
  }
  static void TearDownTestSuite() {
    g_db.reset();
    g_certificates.reset();
  }

  void SetUp() override {
    ASSERT_NE(g_db, nullptr) << g_why;
    db = g_db.get();
    db->reset();
    settings.firestore_base_url = db->origin();
    settings.firestore_project_id = FirestoreStandIn::kProject;
    settings.firestore_api_key = FirestoreStandIn::kKey;
    settings.ca_file = g_certificates->ca_file().string();
  }

  void TearDown() override {
    EXPECT_EQ(db->rejected().size(), 0u) << "the stand-in refused a request: " << db->rejected().front().dump();
    // The key never reaches the log or standard error, not even in part.
    const std::string key = FirestoreStandIn::kKey;
    for (const fs::path& file : {data / "agent.log", fs::path(err_file)}) {
      const std::string text = read_file(file);
      for (std::size_t at = 0; at + 12 <= key.size(); ++at) {
        EXPECT_EQ(text.find(key.substr(at, 12)), std::string::npos) << file << " carries the key: " << text;
      }
    }
  }

  std::vector<std::string> log() const { return kit::log_messages(data / "agent.log"); }

  // Events 1..count queued as if earlier cycles had failed to send them.
  void queue(std::uint64_t count) const {
    std::vector<spool::Event> events;
    for (std::uint64_t seq = 1; seq <= count; ++seq) {
      events.push_back({seq, "heartbeat", "2024-01-01T00:00:00Z", "1.0.0-rc.31"});
    }
    std::string text;
    for (const std::string& line : spool::to_lines(events)) text += line + "\n";
    fs::create_directories(data.path);
    write_file(data / "spool.jsonl", text);
    write_file(data / "spool_seq.txt", std::to_string(count));
  }

  void report(const char* kind, bool start) {
    StderrCapture capture(err_file);
    telemetry::report(kind, start, settings);
  }

  // Sizes of the batches of event writes the service received, in order.
  std::vector<std::size_t> event_batches() const {
    std::vector<std::size_t> sizes;
    for (const auto& request : db->requests()) {
      const auto body = nlohmann::json::parse(request["body"].get<std::string>());
      const std::string first = body["writes"][0]["update"]["name"];
      if (first.find("/olaylar/") != std::string::npos) sizes.push_back(body["writes"].size());
    }
    return sizes;
  }

  kit::EnvOverride no_proxy{"NO_PROXY", "127.0.0.1"};
  kit::EnvOverride proxies[4] = {{"https_proxy", nullptr}, {"HTTPS_PROXY", nullptr}, {"http_proxy", nullptr},
                                 {"ALL_PROXY", nullptr}};
  kit::DataFolder data;
  std::string err_file = (data.tmp.path / "stderr.txt").string();
  agent_core::Settings settings;
  FirestoreStandIn* db = nullptr;
};

struct FixedWorld {
  FixedWorld() {
    agent_core::testing::set_clock([] { return kNow; });
    telemetry::testing::set_identity(&identity);
  }
  ~FixedWorld() {
    agent_core::testing::set_clock(nullptr);
    telemetry::testing::set_identity(nullptr);
  }
  telemetry::testing::Identity identity{kMid, "masa-ğ", "ayşe"};
};

const std::string kDoc = "projects/tavrin-test/databases/(default)/documents/kurulumlar_tavrin/" + kMid;

// The request bodies, written out by hand from the documents' field tables.
TEST_F(Telemetry, StartReportSendsTheExactBodies) {
  FixedWorld world;
  report("start", true);

  const std::string installation =
      R"({"writes":[{"update":{"name":")" + kDoc +
      R"(","fields":{"machine_id":{"stringValue":")" + kMid +
      R"("},"hostname":{"stringValue":"masa-ğ"},"username":{"stringValue":"ayşe"},)"
      R"("version":{"stringValue":"1.0.0-rc.32"},"first_seen":{"timestampValue":"2024-02-29T13:05:09Z"},)"
      R"("last_seen":{"timestampValue":"2024-02-29T13:05:09Z"}}},)"
      R"("updateMask":{"fieldPaths":["machine_id","hostname","username","version","first_seen","last_seen"]},)"
      R"("updateTransforms":[{"fieldPath":"last_seen_server","setToServerValue":"REQUEST_TIME"},)"
      R"({"fieldPath":"open_count","increment":{"integerValue":"1"}}]}]})";
  const std::string event =
      R"({"writes":[{"update":{"name":")" + kDoc +
      R"(/olaylar/000000000001","fields":{"seq":{"integerValue":"1"},"kind":{"stringValue":"start"},)"
      R"("at":{"timestampValue":"2024-02-29T13:05:09Z"},"version":{"stringValue":"1.0.0-rc.32"},)"
      R"("machine_id":{"stringValue":")" + kMid +
      R"("}}},"updateMask":{"fieldPaths":["seq","kind","at","version","machine_id"]},)"
      R"("updateTransforms":[{"fieldPath":"server_time","setToServerValue":"REQUEST_TIME"}]}]})";

  const auto requests = db->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["body"], installation);
  EXPECT_EQ(requests[1]["body"], event);
  for (const auto& request : requests) {
    EXPECT_EQ(request["method"], "POST");
    EXPECT_EQ(request["path"], "/v1/projects/tavrin-test/databases/(default)/documents:commit");
    EXPECT_EQ(request["headers"]["Content-Type"], "application/json");
    EXPECT_EQ(request["headers"]["User-Agent"], "tavrin-agent/1.0.0-rc.32");
  }
  EXPECT_EQ(log(), (std::vector<std::string>{"telemetri ozet (start) OK, seq=1", "kuyruktan 1 olay gonderildi"}));
  EXPECT_EQ(read_file(data / "first_seen.txt"), "2024-02-29T13:05:09Z");
  EXPECT_FALSE(fs::exists(data / "spool.jsonl"));
}

TEST_F(Telemetry, DroppedCountIsCarriedOnceAndFirstSeenStays) {
  FixedWorld world;
  fs::create_directories(data.path);
  write_file(data / "first_seen.txt", "2023-12-31T23:59:59Z");
  write_file(data / "spool_dropped.txt", "5");

  report("heartbeat", false);
  auto installation = db->writes().at(0);
  EXPECT_EQ(installation["update"]["fields"]["first_seen"]["timestampValue"], "2023-12-31T23:59:59Z");
  EXPECT_EQ(installation["update"]["fields"]["last_seen"]["timestampValue"], "2024-02-29T13:05:09Z");
  EXPECT_EQ(installation["updateTransforms"],
            nlohmann::json::parse(R"([{"fieldPath":"last_seen_server","setToServerValue":"REQUEST_TIME"},
                                      {"fieldPath":"dropped_events","increment":{"integerValue":"5"}}])"));
  EXPECT_EQ(read_file(data / "spool_dropped.txt"), "0");

  db->reset();
  report("heartbeat", false);
  installation = db->writes().at(0);
  EXPECT_EQ(installation["updateTransforms"],
            nlohmann::json::parse(R"([{"fieldPath":"last_seen_server","setToServerValue":"REQUEST_TIME"}])"));
  EXPECT_EQ(installation["update"]["fields"]["first_seen"]["timestampValue"], "2023-12-31T23:59:59Z");
  EXPECT_EQ(read_file(data / "first_seen.txt"), "2023-12-31T23:59:59Z");
}

TEST_F(Telemetry, EventDocumentsAreNamedByTheirNumber) {
  FixedWorld world;
  const struct {
    std::uint64_t seq;
    std::string id;
    std::string integer;
  } cases[] = {
      {7, "000000000007", "7"},
      {42, "000000000042", "42"},
      {999999999999, "999999999999", "999999999999"},
      {18446744073709551615u, "18446744073709551615", "18446744073709551615"},
  };
  for (const auto& c : cases) {
    const auto write = telemetry::event_write({c.seq, "heartbeat", "2024-01-01T00:00:00Z", "1.0.0"}, settings);
    EXPECT_EQ(write["update"]["name"], kDoc + "/olaylar/" + c.id);
    EXPECT_EQ(write["update"]["fields"]["seq"].dump(), R"({"integerValue":")" + c.integer + R"("})");
  }
}

// A first_seen.txt the database would refuse is replaced, once.
TEST_F(Telemetry, FirstSeenFileIsReadOrMadeAgain) {
  FixedWorld world;
  const struct {
    const char* name;
    std::optional<std::string> stored;  // none: no file
    std::string used;
    bool rewritten;
    std::vector<std::string> logged;
  } cases[] = {
      {"missing", std::nullopt, "2024-02-29T13:05:09Z", true, {}},
      {"empty", "", "2024-02-29T13:05:09Z", true, {}},
      {"blank", " \n", "2024-02-29T13:05:09Z", true, {}},
      {"with line end", "2020-05-06T07:08:09Z\r\n", "2020-05-06T07:08:09Z", false, {}},
      {"words", "dün", "2024-02-29T13:05:09Z", true, {"first_seen.txt gecersiz, yeniden yazildi (eski: dün)"}},
      {"no leap day", "2023-02-29T00:00:00Z", "2024-02-29T13:05:09Z", true,
       {"first_seen.txt gecersiz, yeniden yazildi (eski: 2023-02-29T00:00:00Z)"}},
      {"blank for T", "2020-05-06 07:08:09", "2024-02-29T13:05:09Z", true,
       {"first_seen.txt gecersiz, yeniden yazildi (eski: 2020-05-06 07:08:09)"}},
      {"line inside", "2020-05-06T07:08:09Z\n[x] sahte", "2024-02-29T13:05:09Z", true,
       {"first_seen.txt gecersiz, yeniden yazildi (eski: 2020-05-06T07:08:09Z\\n[x] sahte)"}},
      {"too long", std::string(300, '2'), "2024-02-29T13:05:09Z", true,
       {"first_seen.txt gecersiz, yeniden yazildi (256 bayttan uzun)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(data.path);
    fs::remove(data / "first_seen.txt");
    fs::remove(data / "agent.log");
    if (c.stored) write_file(data / "first_seen.txt", *c.stored);
    const auto write = telemetry::installation_write(false, 0, settings);
    EXPECT_EQ(write["update"]["fields"]["first_seen"]["timestampValue"], c.used);
    EXPECT_EQ(read_file(data / "first_seen.txt"), c.rewritten ? c.used : *c.stored);
    EXPECT_EQ(log(), c.logged);
  }
}

TEST_F(Telemetry, IdentityComesFromTheSystem) {
  const struct {
    const char* user;
    std::string expected;
  } cases[] = {{"ayşe", "ayşe"}, {"\xff\xfe", ""}};
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  for (const auto& c : cases) {
    kit::EnvOverride user("USER", c.user);
    const auto fields = telemetry::installation_write(true, 0, settings)["update"]["fields"];
    EXPECT_EQ(fields["username"]["stringValue"], c.expected);
    EXPECT_EQ(fields["hostname"]["stringValue"], host);
    EXPECT_EQ(fields["machine_id"]["stringValue"], agent_core::security::machine_id());
  }
  kit::EnvOverride no_user("USER", nullptr);
  const auto fields = telemetry::installation_write(true, 0, settings)["update"]["fields"];
  EXPECT_FALSE(fields["username"]["stringValue"].get<std::string>().empty()) << "the account's name";
}

TEST_F(Telemetry, QueueGoesOutInBatchesOfAHundred) {
  queue(249);
  report("heartbeat", false);
  EXPECT_EQ(event_batches(), (std::vector<std::size_t>{100, 100, 50}));
  EXPECT_EQ(db->writes().size(), 251u);
  EXPECT_FALSE(fs::exists(data / "spool.jsonl"));
  EXPECT_EQ(log(), (std::vector<std::string>{"telemetri ozet (heartbeat) OK, seq=250",
                                             "kuyruktan 250 olay gonderildi"}));
  // Oldest first, every number once.
  std::vector<std::string> names;
  for (const auto& write : db->writes()) names.push_back(write["update"]["name"]);
  EXPECT_EQ(names[1], kDoc.substr(0, kDoc.size() - kMid.size()) + agent_core::security::machine_id() +
                          "/olaylar/000000000001");
  EXPECT_TRUE(names.back().ends_with("/olaylar/000000000250"));
}

TEST_F(Telemetry, OnePassSendsAtMostAThousand) {
  queue(1499);
  report("heartbeat", false);
  EXPECT_EQ(event_batches(), std::vector<std::size_t>(10, 100));
  const auto left = spool::read_all();
  ASSERT_EQ(left.size(), 500u);
  EXPECT_EQ(left.front().seq, 1001u);
  EXPECT_EQ(log().back(), "kuyruktan 1000 olay gonderildi");
}

// Whatever goes wrong, the events and the dropped count stay for the next
// cycle, and the log says why.
TEST_F(Telemetry, FailuresKeepTheQueueAndTheCount) {
  // A port nobody listens on.
  int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string closed = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  ::close(sock);

  const std::string body403 =
      "Erişim reddedildi: güvenlik kuralları bu yazmaya izin vermiyor (ğüşıöçĞÜŞİÖÇ). Erişim reddedildi: "
      "güvenlik kuralları bu yazmaya izin vermiyor (ğüşıöçĞÜŞİÖÇ). Er";
  struct Case {
    const char* name;
    std::string mode;
    std::string summary;  // exact, or a prefix when it ends with ": " or "("
    std::string flush;
    std::string base_url = "";
    std::string key = FirestoreStandIn::kKey;
  };
  const std::vector<Case> cases = {
      {"offline", "ok", "", "", closed},
      {"key refused", "ok",
       R"(HTTP 400 {"error": {"code": 400, "message": "API key not valid. Please pass a valid API key.", )"
       R"("status": "INVALID_ARGUMENT"}})",
       R"(HTTP 400 {"error": {"code": 400, "message": "API key not valid. Please pass a valid API key.", )"
       R"("status": "INVALID_ARGUMENT"}})",
       "", "AIzaOtherKey123456789abcdefghijklmnopqr"},
      {"403", "403", "HTTP 403 " + body403, "HTTP 403 " + body403},
      {"key echoed", "echo", "HTTP 403 " + std::string(59, 'x') +
                                 "https://firestore.example/v1/projects/tavrin-test/databases/(default)/"
                                 "documents:commit?key=[anahtar]\\n",
       ""},
      {"dropped", "drop", "", ""},
      {"html", "html", "HTTP 200 yanıtı geçersiz: writeResults yok: <html><body><h1>Giriş yapın</h1></body></html>",
       "HTTP 200 yanıtı geçersiz: writeResults yok: <html><body><h1>Giriş yapın</h1></body></html>"},
      {"short", "short", "HTTP 200 yanıtı geçersiz: 1 yazmaya 0 sonuç", "HTTP 200 yanıtı geçersiz: 4 yazmaya 3 sonuç"},
      {"not yet valid", "ok", "", "", db->origin(FirestoreStandIn::NotYetValid)},
  };
  std::size_t refused = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    refused += db->rejected().size();
    db->reset();
    db->set_modes({c.mode});
    fs::remove_all(data.path);
    queue(3);
    write_file(data / "spool_dropped.txt", "5");
    settings.firestore_base_url = c.base_url.empty() ? db->origin() : c.base_url;
    settings.firestore_api_key = c.key;

    report("heartbeat", false);

    const auto left = spool::read_all();
    EXPECT_EQ(left.size(), 4u);
    EXPECT_EQ(read_file(data / "spool_dropped.txt"), "5");
    EXPECT_EQ(db->writes().size(), 0u);
    const auto lines = log();
    ASSERT_EQ(lines.size(), 2u);
    const std::string summary = "telemetri ozet (heartbeat) HATA: ";
    const std::string flush = "kuyruk gonderilemedi (4 olay bekliyor): ";
    ASSERT_TRUE(lines[0].starts_with(summary)) << lines[0];
    ASSERT_TRUE(lines[1].starts_with(flush)) << lines[1];
    const std::string summary_error = lines[0].substr(summary.size());
    const std::string flush_error = lines[1].substr(flush.size());
    if (c.summary.empty()) {
      // The transport's own words, without the address.
      EXPECT_FALSE(summary_error.starts_with("HTTP")) << summary_error;
      EXPECT_EQ(summary_error.find("documents:commit"), std::string::npos) << summary_error;
    } else {
      EXPECT_EQ(summary_error, c.summary);
    }
    if (!c.flush.empty()) {
      EXPECT_EQ(flush_error, c.flush);
    }
  }
  EXPECT_EQ(refused + db->rejected().size(), 2u) << "the refused key, twice";
  db->reset();
}

TEST_F(Telemetry, ConnectionLostInTheMiddleOfTheQueue) {
  queue(249);
  db->set_modes({"ok", "ok", "drop"});
  report("heartbeat", false);
  const auto left = spool::read_all();
  ASSERT_EQ(left.size(), 150u);
  EXPECT_EQ(left.front().seq, 101u);
  const auto lines = log();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "telemetri ozet (heartbeat) OK, seq=250");
  EXPECT_TRUE(lines[1].starts_with("kuyruk gonderilemedi (150 olay bekliyor): ")) << lines[1];
  EXPECT_EQ(lines[2], "kuyruktan 100 olay gonderildi");
}

TEST_F(Telemetry, StalledAnswerEndsAfterTheTimeOut) {
  db->set_modes({"stall", "ok"});
  const auto start = std::chrono::steady_clock::now();
  report("start", true);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, 11.5);
  EXPECT_LT(seconds, 28.0) << "the stand-in stalls for 30 s";
  const auto lines = log();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("telemetri ozet (start) HATA: ")) << lines[0];
  EXPECT_NE(lines[0].find("imed out"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "kuyruktan 1 olay gonderildi");
}

TEST_F(Telemetry, SettingsThatSkipTheRequest) {
  const auto write = telemetry::installation_write(true, 0, settings);
  const struct {
    const char* name;
    std::string agent_core::Settings::*member;
    std::string value;
    std::string error;
  } cases[] = {
      {"no host", &agent_core::Settings::firestore_base_url, "",
       "telemetri atlandı: FIRESTORE_BASE_URL ayarlı değil"},
      {"plain http", &agent_core::Settings::firestore_base_url, "http://127.0.0.1:1",
       "telemetri atlandı: FIRESTORE_BASE_URL bir https:// adresi değil"},
      {"no project", &agent_core::Settings::firestore_project_id, "",
       "telemetri atlandı: FIRESTORE_PROJECT_ID ayarlı değil"},
      {"project with a slash", &agent_core::Settings::firestore_project_id, "a/../b",
       "telemetri atlandı: FIRESTORE_PROJECT_ID geçersiz"},
      {"no key", &agent_core::Settings::firestore_api_key, "", "telemetri atlandı: FIRESTORE_API_KEY ayarlı değil"},
      {"key with a query", &agent_core::Settings::firestore_api_key, "AIzaTestKey0123456789abcdefghijkl&x=yz",
       "telemetri atlandı: FIRESTORE_API_KEY geçersiz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    agent_core::Settings changed = settings;
    changed.*c.member = c.value;
    const auto committed = telemetry::commit({write}, changed);
    ASSERT_FALSE(committed.ok());
    EXPECT_EQ(committed.error(), c.error);
  }
  EXPECT_TRUE(telemetry::commit({}, agent_core::Settings{}).ok()) << "nothing to send";
  EXPECT_EQ(db->requests().size(), 0u);
}

}  // namespace
