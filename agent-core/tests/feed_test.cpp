// The update feed against an HTTPS stand-in on 127.0.0.1: signatures,
// answers, certificates, redirects and the settings that skip the check.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "agent_core/http_client.h"
#include "agent_core/update.h"
#include "stand_in.h"

namespace {
namespace fs = std::filesystem;
using agent_core::Settings;
using agent_core::update::UpdateInfo;
using kit::StandIn;

// One server for the whole suite. Files put by one test stay visible to the next, so tests use
// their own path prefixes and compare request counts as differences.
std::unique_ptr<StandIn> g_stand_in;
std::string g_why;

// Each test gets its own data folder and environment overrides, while the server is shared through
// g_stand_in. The member s is a borrowed pointer that stays valid until the suite is torn down.
class Feed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { g_stand_in = StandIn::start(&g_why); }
  static void TearDownTestSuite() { g_stand_in.reset(); }

  void SetUp() override {
    // A server that failed to start is reported here with its reason, before a test can use a null
    // s.
    ASSERT_NE(g_stand_in, nullptr) << g_why;
    s = g_stand_in.get();
  }

  // Settings of a feed served under /<prefix> of the given port.
  Settings settings_for(const std::string& prefix, StandIn::Port port = StandIn::Trusted) const {
    Settings settings;
    // No slash at the end: fetch_manifest appends /tavrin/latest.json itself and refuses a base
    // address that ends in one.
    settings.update_base_url = s->origin(port) + "/" + prefix;
    settings.update_public_key = s->public_key();
    // The server's certificate is issued by a test CA, so without this file the handshake fails.
    settings.ca_file = s->ca_file().string();
    return settings;
  }

  std::vector<std::string> log() const { return kit::log_messages(data / "agent.log"); }

  // Keeps proxy settings of the machine running the tests from diverting requests meant for
  // 127.0.0.1.
  kit::EnvOverride no_proxy{"NO_PROXY", "127.0.0.1"};
  kit::EnvOverride proxies[4] = {{"https_proxy", nullptr}, {"HTTPS_PROXY", nullptr}, {"http_proxy", nullptr},
                                 {"ALL_PROXY", nullptr}};
  kit::DataFolder data;
  StandIn* s = nullptr;
};

// Changes the decoded bytes and encodes them again, so the result is still well-formed base64 of
// the same length and fails as a signature, not as text. A byte index past the end throws.
std::string flip_bit(const std::string& base64, std::size_t byte) {
  auto bytes = base::base64_decode(base64);
  bytes.at(byte) ^= 0x01;
  return base::base64_encode(bytes);
}

// A manifest with the given members; a member set to null is left out.
std::string manifest(const nlohmann::ordered_json& members) {
  // The ordered type keeps members in the order given, so cutting a manifest at a fixed length
  // always cuts the same member.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [name, value] : members.items()) {
    // Null removes the member, whereas an empty string is sent as one; the cases sig-missing and
    // sig-empty rely on the difference.
    if (!value.is_null()) out[name] = value;
  }
  return out.dump();
}

const std::string kSha = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
const std::string kUrl = "https://indir.example/tavrin";
// Quotes, a line break and non-ASCII letters show that the notes survive JSON escaping in both
// directions.
const std::string kNotes = "Düzeltmeler: \"tırnak\" ve\nyeni satır";

// None is a successful check without an offer, which differs from Error: the result is ok but its
// optional is empty.
enum class Outcome { Offer, None, Error };

TEST_F(Feed, AnswersOfTheFeed) {
  // The signed text is spelled out here instead of built with signed_message, so a change to the
  // format makes the valid case fail.
  const std::string sig = s->sign("tavrin-latest:1.0.1:" + kSha);
  // An empty signature is refused without verification, so going on with one would let rejection
  // cases pass for the wrong reason.
  ASSERT_FALSE(sig.empty());
  // The older and equal versions carry correct signatures, so their missing offer can come only
  // from the version comparison.
  const std::string old_sig = s->sign("tavrin-latest:1.0.0-rc.31:" + kSha);
  const std::string same_sig = s->sign("tavrin-latest:1.0.0-rc.32:" + kSha);
  const std::string http_sig = s->sign("tavrin-latest:1.0.2:" + kSha);
  std::string upper_sha = kSha;
  for (char& c : upper_sha) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The signature is passed as JSON, not as a string, so that a case can send null or a number in
  // its place.
  const auto full = [&](const std::string& version, const std::string& url, const std::string& sha,
                        const nlohmann::ordered_json& signature) {
    return manifest({{"version", version}, {"url", url}, {"sha256", sha}, {"notes", kNotes}, {"sig", signature}});
  };
  const std::string rejected = "güncelleme manifesti REDDEDİLDİ: imza geçersiz (sürüm 1.0.1)";

  // One answer of the server and what fetch_manifest must make of it. The defaults describe a
  // plain answer with status 200 on the trusted port that leaves the log empty.
  struct Case {
    std::string name;  // also the path the feed is served under
    std::string body;  // "" with no file: 404
    Outcome outcome;
    std::string error = "";                 // exact, or a prefix when it ends with ": "
    std::vector<std::string> logged = {};   // agent.log afterwards
    std::string status = "";                // another status than 200
    std::string location = "";
    StandIn::Port port = StandIn::Trusted;
  };
  // The padding goes in right after the opening brace, so the text is still valid JSON with a
  // correct signature, and its size of over 1 MiB is the one reason to refuse it.
  const std::string big = full("1.0.1", kUrl, kSha, sig).insert(1, "\"pad\":\"" + std::string(1 << 20, 'x') + "\",");
  // Order matters: to-https redirects to the file that the case valid has put on the server. In
  // version-forged-line the log keeps 64 characters, 31 up to sahte and 33 of the y's, with the
  // line break escaped. The cut in cut-json after 30 bytes falls inside the address, just behind
  // its http.
  const std::vector<Case> cases = {
      {"valid", full("1.0.1", kUrl, kSha, sig), Outcome::Offer},
      {"sig-bit", full("1.0.1", kUrl, kSha, flip_bit(sig, 10)), Outcome::Error, "manifest imzası geçersiz",
       {rejected}},
      {"version-bit", full("1.0.3", kUrl, kSha, sig), Outcome::Error, "manifest imzası geçersiz",
       {"güncelleme manifesti REDDEDİLDİ: imza geçersiz (sürüm 1.0.3)"}},
      {"sha-bit", full("1.0.1", kUrl, "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a09", sig),
       Outcome::Error, "manifest imzası geçersiz", {rejected}},
      {"other-key", full("1.0.1", kUrl, kSha, s->sign("tavrin-latest:1.0.1:" + kSha, true)), Outcome::Error,
       "manifest imzası geçersiz", {rejected}},
      {"sig-missing", full("1.0.1", kUrl, kSha, nullptr), Outcome::Error, "manifest imzası geçersiz", {rejected}},
      {"sig-empty", full("1.0.1", kUrl, kSha, ""), Outcome::Error, "manifest imzası geçersiz", {rejected}},
      {"sig-blank", full("1.0.1", kUrl, kSha, " \t"), Outcome::Error, "manifest imzası geçersiz", {rejected}},
      {"sig-number", full("1.0.1", kUrl, kSha, 12), Outcome::Error, "manifest imzası geçersiz", {rejected}},
      // Text from the server reaches the log escaped and cut.
      {"version-forged-line", full("2.0\n[2024-01-01 00:00:00] sahte" + std::string(100, 'y'), kUrl, kSha, sig),
       Outcome::Error, "manifest imzası geçersiz",
       {"güncelleme manifesti REDDEDİLDİ: imza geçersiz (sürüm 2.0\\n[2024-01-01 00:00:00] sahte" +
        std::string(33, 'y') + "…)"}},
      {"sig-surrounded", full("1.0.1", kUrl, kSha, " \n" + sig + " \r\n"), Outcome::Offer},
      {"sig-broken-line", full("1.0.1", kUrl, kSha, sig.substr(0, 40) + "\n" + sig.substr(40)), Outcome::Error,
       "manifest imzası geçersiz", {rejected}},
      {"upper-case-sha", full("1.0.1", kUrl, upper_sha, sig), Outcome::Offer},
      {"not-found", "", Outcome::Error, "güncelleme manifesti erişilemedi: HTTP 404",
       {"güncelleme manifesti erişilemedi: HTTP 404"}},
      {"server-error", full("1.0.1", kUrl, kSha, sig), Outcome::Error, "güncelleme manifesti erişilemedi: HTTP 500",
       {"güncelleme manifesti erişilemedi: HTTP 500"}, "500"},
      {"not-json", "<html>bakım\n</html>", Outcome::Error, "manifest okunamadı: "},
      {"cut-json", full("1.0.1", kUrl, kSha, sig).substr(0, 30), Outcome::Error, "manifest okunamadı: "},
      {"array", "[\"1.0.1\"]", Outcome::Error, "manifestte sürüm yok"},
      {"version-number", manifest({{"version", 101}, {"url", kUrl}, {"sig", sig}}), Outcome::Error,
       "manifestte sürüm yok"},
      {"version-missing", manifest({{"url", kUrl}, {"sig", sig}}), Outcome::Error, "manifestte sürüm yok"},
      {"url-missing", manifest({{"version", "1.0.1"}, {"sig", sig}}), Outcome::Error, "manifestte adres yok"},
      {"url-number", manifest({{"version", "1.0.1"}, {"url", 7}, {"sig", sig}}), Outcome::Error,
       "manifestte adres yok"},
      // An empty address ends the check before the signature is looked at.
      {"url-empty", full("1.0.1", "", kSha, "bozuk"), Outcome::None},
      {"url-http", full("1.0.2", "http://indir.example/tavrin", kSha, http_sig), Outcome::Offer},
      {"url-ftp", full("1.0.2", "ftp:", kSha, s->sign("tavrin-latest:1.0.2:" + kSha)), Outcome::Offer},
      // A correctly signed older feed, replayed: no offer.
      {"older", full("1.0.0-rc.31", kUrl, kSha, old_sig), Outcome::None},
      {"equal", full("1.0.0-rc.32", kUrl, kSha, same_sig), Outcome::None},
      {"older-unsigned", full("1.0.0-rc.9", kUrl, kSha, "bozuk"), Outcome::None},
      {"one-megabyte", big, Outcome::Error, "manifest okunamadı: yanıt 65536 baytı aşıyor"},
      {"untrusted", full("1.0.1", kUrl, kSha, sig), Outcome::Error, "sunucuya ulaşılamadı: ", {}, "", "",
       StandIn::Untrusted},
      {"expired", full("1.0.1", kUrl, kSha, sig), Outcome::Error, "sunucuya ulaşılamadı: ", {}, "", "",
       StandIn::Expired},
      {"not-yet-valid", full("1.0.1", kUrl, kSha, sig), Outcome::Error, "sunucuya ulaşılamadı: ", {}, "", "",
       StandIn::NotYetValid},
      {"to-http", "", Outcome::Error, "sunucuya ulaşılamadı: ", {}, "302",
       s->origin(StandIn::Plain) + "/valid/tavrin/latest.json"},
      {"to-https", "", Outcome::Offer, "", {}, "301", s->origin(StandIn::Trusted) + "/valid/tavrin/latest.json"},
      {"loop", "", Outcome::Error, "sunucuya ulaşılamadı: ", {}, "302",
       s->origin(StandIn::Trusted) + "/loop/tavrin/latest.json"},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.name + "/tavrin/latest.json";
    // A redirect has an empty body but a status, so its file is still created. With both empty,
    // nothing is put and the server answers 404.
    if (!c.body.empty() || !c.status.empty()) s->put(path, c.body);
    if (!c.status.empty()) s->put(path + ".status", c.status);
    if (!c.location.empty()) s->put(path + ".location", c.location);
    // The log is emptied before each case, so the comparison at the end sees the lines of this
    // case alone.
    fs::remove(data / "agent.log");

    const auto fetched = agent_core::update::fetch_manifest(settings_for(c.name, c.port));
    switch (c.outcome) {
      case Outcome::Offer: {
        // A failed ASSERT leaves the whole test, not just this case. It guards the dereferences
        // below, which need a value.
        ASSERT_TRUE(fetched.ok()) << fetched.error();
        ASSERT_TRUE(fetched->has_value());
        // A redirected case has no body of its own, so the expected offer is read from the file it
        // leads to.
        const auto sent = nlohmann::json::parse(c.body.empty() ? read_file(s->root() / "valid/tavrin/latest.json")
                                                                : c.body);
        // The offer must hold the members exactly as sent: the upper-case hash and the whitespace
        // around a signature are normalised for verification only, not in the result.
        const UpdateInfo expected{sent["version"], sent["url"], sent["sha256"], sent["notes"], sent["sig"]};
        EXPECT_EQ(**fetched, expected);
        break;
      }
      case Outcome::None:
        ASSERT_TRUE(fetched.ok()) << fetched.error();
        EXPECT_FALSE(fetched->has_value());
        break;
      case Outcome::Error:
        ASSERT_FALSE(fetched.ok());
        if (c.error.ends_with(": ")) {
          EXPECT_TRUE(fetched.error().starts_with(c.error)) << fetched.error();
          // A bare prefix would satisfy the check above, so the length proves that a cause was
          // added.
          EXPECT_GT(fetched.error().size(), c.error.size()) << "the cause follows";
          // On the other ports the failure has to be about the certificate; a refused connection
          // would carry the same prefix.
          if (c.port != StandIn::Trusted) {
            EXPECT_NE(fetched.error().find("certificate"), std::string::npos) << fetched.error();
          }
        } else {
          EXPECT_EQ(fetched.error(), c.error);
        }
        // Transport errors can quote the address, and this checks that the path does not reach the
        // message.
        EXPECT_EQ(fetched.error().find("/tavrin/"), std::string::npos) << "no address in " << fetched.error();
        break;
    }
    // Compared for every outcome, so it also proves that transport and parse failures, which list
    // no lines, are returned without being logged.
    EXPECT_EQ(log(), c.logged);
    // Fetching only returns the offer; writing it is left to save_update_info.
    EXPECT_FALSE(fs::exists(data / "update.json"));
  }
}

TEST_F(Feed, RequestCarriesUserAgentAndNoCache) {
  // Version 0.9 is older than the running one, so the fetch succeeds without a signature and the
  // test can look at the request alone.
  s->put("headers/tavrin/latest.json", manifest({{"version", "0.9"}, {"url", kUrl}}));
  const auto before = s->requests().size();
  ASSERT_TRUE(agent_core::update::fetch_manifest(settings_for("headers")).ok());
  const auto requests = s->requests();
  // Exactly one new request also makes certain that back() is the one sent here.
  ASSERT_EQ(requests.size(), before + 1);
  const auto request = nlohmann::json::parse(requests.back());
  EXPECT_EQ(request["method"], "GET");
  EXPECT_EQ(request["path"], "/headers/tavrin/latest.json");
  EXPECT_EQ(request["headers"]["User-Agent"], "tavrin-agent/1.0.0-rc.32");
  EXPECT_EQ(request["headers"]["Cache-Control"], "no-cache");
}

// Settings that cannot work skip the check with one log line and no
// request; a key that is not a key rejects every newer offer.
// (A request whose handshake fails never reaches the stand-in's log.)
TEST_F(Feed, SettingsThatSkipOrRejectTheCheck) {
  s->put("settings/tavrin/latest.json",
         manifest({{"version", "1.0.1"}, {"url", kUrl}, {"sha256", kSha}, {"sig", s->sign("tavrin-latest:1.0.1:" + kSha)}}));
  const Settings good = settings_for("settings");
  // Shows that the unchanged settings work, so a failure below is due to the one member that the
  // case changes.
  ASSERT_TRUE(agent_core::update::fetch_manifest(good).ok());

  struct Case {
    const char* what;
    Settings settings;
    std::string error;
    bool reaches_server;
  };
  // Copies the good settings before changing them, so the cases cannot affect each other.
  auto with = [&](auto change) {
    Settings changed = good;
    change(changed);
    return changed;
  };
  // The first four are stopped by the checks at the start of fetch_manifest, and the missing CA
  // file when the client is built. The two wrong keys are not empty, so they pass those checks and
  // fail at the signature, after the download.
  const Case cases[] = {
      {"no base url", with([](Settings& c) { c.update_base_url = ""; }),
       "güncelleme denetimi atlandı: UPDATE_BASE_URL ayarlı değil", false},
      {"plain http", with([&](Settings& c) { c.update_base_url = s->origin(StandIn::Plain) + "/settings"; }),
       "güncelleme denetimi atlandı: UPDATE_BASE_URL bir https:// adresi değil", false},
      {"trailing slash", with([](Settings& c) { c.update_base_url += "/"; }),
       "güncelleme denetimi atlandı: UPDATE_BASE_URL bir https:// adresi değil", false},
      {"no key", with([](Settings& c) { c.update_public_key = ""; }),
       "güncelleme denetimi atlandı: UPDATE_PUBLIC_KEY ayarlı değil", false},
      {"short key", with([](Settings& c) { c.update_public_key = "AAAA"; }), "manifest imzası geçersiz", true},
      {"other key", with([&](Settings& c) { c.update_public_key = s->other_public_key(); }),
       "manifest imzası geçersiz", true},
      {"missing CA file", with([&](Settings& c) { c.ca_file = (data / "yok.pem").string(); }),
       "istemci kurulamadı: CA dosyası okunamıyor (" + (data / "yok.pem").string() +
           "): No such file or directory (os error 2)",
       false},
      // Without the test CA the system's certificates do not know the
      // stand-in's issuer.
      {"system certificates", with([](Settings& c) { c.ca_file = ""; }), "sunucuya ulaşılamadı: ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(data / "agent.log");
    const auto before = s->requests().size();
    const auto fetched = agent_core::update::fetch_manifest(c.settings);
    ASSERT_FALSE(fetched.ok());
    if (c.error.ends_with(": ")) {
      EXPECT_TRUE(fetched.error().starts_with(c.error)) << fetched.error();
    } else {
      EXPECT_EQ(fetched.error(), c.error);
    }
    const auto logged = log();
    // A skipped check logs the same text that it returns, and nothing else.
    if (c.error.starts_with("güncelleme denetimi atlandı")) {
      EXPECT_EQ(logged, std::vector<std::string>{c.error});
    }
    // Counted before check is called, because check fetches again and would add a second request.
    EXPECT_EQ(s->requests().size(), before + (c.reaches_server ? 1 : 0));
    EXPECT_FALSE(agent_core::update::check(c.settings).has_value());
  }
  // The same settings still give an offer after all the failures, so no case has left lasting
  // state behind.
  EXPECT_TRUE(agent_core::update::check(good).has_value());
}

// The server sends its headers and half the body, then nothing: the whole
// request gives up after its 8 s.
TEST_F(Feed, StalledAnswerTimesOutAfterEightSeconds) {
  // The manifest is unsigned, so if the answer did arrive whole the error would be about the
  // signature, not about reaching the server.
  s->put("stall/tavrin/latest.json", manifest({{"version", "1.0.1"}, {"url", kUrl}}));
  s->put("stall/tavrin/latest.json.stall", "30");
  const auto start = std::chrono::steady_clock::now();
  const auto fetched = agent_core::update::fetch_manifest(settings_for("stall"));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_FALSE(fetched.ok());
  EXPECT_TRUE(fetched.error().starts_with("sunucuya ulaşılamadı: ")) << fetched.error();
  // The lower bound, just under 8 s, rules out an immediate failure. The upper one leaves room for
  // a slow machine yet stays below the 30 s stall, so it must be the client that gave up.
  EXPECT_GE(seconds, 7.5);
  EXPECT_LT(seconds, 25.0) << "the server stalls for 30 s";
}

TEST_F(Feed, ClientIsHttpsOnlyAndPostFollowsNoRedirect) {
  // The client needs just the CA file; the feed's address and key play no part in these requests.
  Settings settings;
  settings.ca_file = s->ca_file().string();
  {
    auto client = agent_core::http_client(5, settings);
    ASSERT_TRUE(client.ok()) << client.error();
    // The query holds a made-up secret: plain http must be refused, and the error must not repeat
    // the value.
    const auto plain = client->get(s->origin(StandIn::Plain) + "/x?key=gizli", {}, 1024);
    ASSERT_FALSE(plain.ok());
    EXPECT_EQ(plain.error().find("gizli"), std::string::npos) << plain.error();
  }
  s->put("post/here", "{}");
  // Status 307 tells a client to repeat the same method and body at the new address, so following
  // it would send the POST a second time.
  s->put("post/here.status", "307");
  s->put("post/here.location", s->origin(StandIn::Trusted) + "/post/there");
  s->put("post/there", "{}");
  auto client = agent_core::http_client(5, settings);
  ASSERT_TRUE(client.ok()) << client.error();
  const auto before = s->requests().size();
  const auto posted = client->post(s->origin(StandIn::Trusted) + "/post/here", "application/json", "{\"a\":1}", 1024);
  ASSERT_TRUE(posted.ok()) << posted.error();
  // The redirect comes back as an ordinary answer, not as an error, so callers of post have to
  // look at the status themselves.
  EXPECT_EQ(posted->status, 307);
  const auto requests = s->requests();
  // A followed redirect would have added a second request, for /post/there.
  ASSERT_EQ(requests.size(), before + 1);
  const auto request = nlohmann::json::parse(requests.back());
  EXPECT_EQ(request["method"], "POST");
  EXPECT_EQ(request["body"], "{\"a\":1}");
  EXPECT_EQ(request["headers"]["Content-Type"], "application/json");
}

}  // namespace
