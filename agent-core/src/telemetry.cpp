/*
 * Reports this installation and its queued events to Firestore through the documents:commit REST
 * call. report first queues the new event on disk, then commits a summary document for the
 * machine, then sends the queue in batches, removing a batch only after its commit succeeded. The
 * *_write functions build the JSON, and commit checks the settings, posts the request and verifies
 * the answer, keeping the API key out of the error texts. Both the summary and the events take the
 * machine id from the same source: the identity in g_identity when one is set, the real machine
 * otherwise.
 */
#include "agent_core/telemetry.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstdio>

#include "agent_core/atomic_write.h"
#include "agent_core/folders.h"
#include "agent_core/http_client.h"
#include "agent_core/log.h"
#include "agent_core/security.h"
#include "agent_core/time_text.h"
#include "base/utf8.h"
#include "files.h"
#include "json_text.h"

namespace agent_core::telemetry {
namespace {

constexpr std::string_view kCollection = "kurulumlar_tavrin";
constexpr std::string_view kEvents = "olaylar";
constexpr std::size_t kBatch = 100;
// With kBatch this bounds one report to 10 x 100 = 1000 events; what is left stays queued for a
// later report.
constexpr int kMaxBatches = 10;
constexpr long kTimeoutSeconds = 12;
// Stands in for the API key wherever a server's answer repeats it.
constexpr std::string_view kKeyMark = "[anahtar]";

// Only the pointer is held, so the identity must outlive every use. Null means the real machine is
// described.
std::atomic<const testing::Identity*> g_identity{nullptr};

// JSON strings have to be UTF-8, so a name in another encoding is sent as empty instead of being
// garbled.
std::string valid_or_empty(std::string text) { return base::is_valid_utf8(text) ? text : std::string(); }

std::string host_name() {
  // One byte less than the buffer is offered, so the zero-filled last byte ends the text even when
  // a long name is cut without a terminator.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return valid_or_empty(name);
}

std::string user_name() {
  if (const char* user = std::getenv("USER"); user != nullptr && user[0] != '\0') return valid_or_empty(user);
  // The strings in entry point into this buffer, so it has to live until pw_name has been copied.
  // If the record does not fit, the lookup fails and the name is empty.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr) {
    return valid_or_empty(found->pw_name);
  }
  return "";
}

std::string machine_id() {
  if (const testing::Identity* identity = g_identity.load(std::memory_order_acquire)) return identity->machine_id;
  return security::machine_id();
}

std::string document_name(const Settings& settings, std::string_view path) {
  std::string name = "projects/";
  name += settings.firestore_project_id;
  name += "/databases/(default)/documents/";
  name += path;
  return name;
}

// Zero-padded to 12 digits, so that ids sort as text in numeric order: 42 gives "000000000042".
// Longer numbers are not cut, and even the 20 digits of the largest value fit the buffer. The same
// number gives the same id, so an event sent twice addresses one document rather than two.
std::string seq_id(std::uint64_t seq) {
  char text[32];
  std::snprintf(text, sizeof text, "%012llu", static_cast<unsigned long long>(seq));
  return text;
}

// One write: the document with its fields, the mask naming exactly those
// fields in their order, and the transforms.
Json make_write(const Settings& settings, std::string_view path,
                const std::vector<std::pair<std::string, Json>>& fields, Json transforms) {
  Json update = Json::object();
  update["name"] = document_name(settings, path);
  Json field_object = Json::object();
  Json mask = Json::array();
  for (const auto& [name, value] : fields) {
    field_object[name] = value;
    mask.push_back(name);
  }
  update["fields"] = std::move(field_object);
  Json write = Json::object();
  write["update"] = std::move(update);
  // Firestore changes only the fields named in the mask, so fields of an existing document that
  // are not listed here, such as its counters, are kept.
  write["updateMask"] = Json{{"fieldPaths", std::move(mask)}};
  write["updateTransforms"] = std::move(transforms);
  return write;
}

// The month must already be within 1 to 12, because it indexes the table directly. 2000 is a leap
// year, 1900 is not.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// "YYYY-MM-DDTHH:MM:SSZ" naming a real second of the years 0001 to 9999:
// the only form of time the database takes in a timestampValue.
bool is_utc_text(std::string_view at) {
  if (at.size() != 20 || at[4] != '-' || at[7] != '-' || at[10] != 'T' || at[13] != ':' || at[16] != ':' ||
      at[19] != 'Z') {
    return false;
  }
  // A non-digit gives -1, which the range checks below reject for each of the six parts.
  const auto number = [&](std::size_t pos, std::size_t len) {
    int value = 0;
    for (std::size_t i = pos; i < pos + len; ++i) {
      if (at[i] < '0' || at[i] > '9') return -1;
      value = value * 10 + (at[i] - '0');
    }
    return value;
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  if (year < 1 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59) {
    return false;
  }
  // Runs only after the month has passed its range check. For "2023-02-29T00:00:00Z" the limit is
  // 28, so the text is refused.
  return day <= days_in_month(year, month);
}

// The installation's first-seen time, created on the first report attempt.
std::string first_seen(const std::string& now_text) {
  // A valid stored time wins; in other cases the current time is written and returned. The result
  // of the write is ignored, so a report still goes out with now_text when the file cannot be
  // saved, and a later call tries again.
  const auto path = data_dir() / "first_seen.txt";
  const detail::FileText file = detail::read_capped(path, 256);
  if (file.state == detail::FileText::State::Ok) {
    const std::string_view stored = detail::trim_space(file.text);
    if (is_utc_text(stored)) return std::string(stored);
    if (!stored.empty()) {
      log::write("first_seen.txt gecersiz, yeniden yazildi (eski: " + detail::excerpt(stored) + ")");
    }
  } else if (file.state == detail::FileText::State::TooLarge) {
    log::write("first_seen.txt gecersiz, yeniden yazildi (256 bayttan uzun)");
  }
  (void)write_atomic(path.string(), now_text, 0600);
  return now_text;
}

// Every occurrence of the key replaced, so that no excerpt of an answer
// can carry it (a server or proxy may repeat the request address).
std::string without_key(std::string text, std::string_view key) {
  // An empty key would match at every position, and the loop below would insert marks without end.
  if (key.empty()) return text;
  // The search resumes behind the inserted mark, so the replacement text is not scanned again.
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + kKeyMark.size())) {
    text.replace(at, key.size(), kKeyMark);
  }
  return text;
}

// The first `count` characters (a byte that is not UTF-8 counts as one).
std::string_view first_chars(std::string_view text, std::size_t count) {
  // Counting whole characters rather than bytes keeps a multi-byte character from being split at
  // the cut.
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) base::next_scalar(text, pos);
  return text.substr(0, pos);
}

// An answer's text for an error: key removed, cut, escaped for one line.
std::string answer_excerpt(const std::string& body, std::string_view key) {
  // The key is removed before the cut, since a key cut in half would no longer match and part of
  // it would remain. The view from first_chars points into the temporary made by without_key,
  // which lives only until the end of this expression, so it must not be stored in a variable.
  return detail::excerpt(first_chars(without_key(body, key), kExcerptChars), kExcerptChars);
}

// The project id and key are put into the request address without escaping, which is why their
// form is checked as well as their presence. The messages name the setting but do not repeat its
// value.
base::Status<> check_settings(const Settings& settings) {
  const auto skipped = [](std::string what) { return base::Err{"telemetri atlandı: " + std::move(what)}; };
  if (settings.firestore_base_url.empty()) return skipped("FIRESTORE_BASE_URL ayarlı değil");
  if (!is_https_base_url(settings.firestore_base_url)) {
    return skipped("FIRESTORE_BASE_URL bir https:// adresi değil");
  }
  if (settings.firestore_project_id.empty()) return skipped("FIRESTORE_PROJECT_ID ayarlı değil");
  if (!is_project_id(settings.firestore_project_id)) return skipped("FIRESTORE_PROJECT_ID geçersiz");
  if (settings.firestore_api_key.empty()) return skipped("FIRESTORE_API_KEY ayarlı değil");
  if (!is_api_key(settings.firestore_api_key)) return skipped("FIRESTORE_API_KEY geçersiz");
  return base::ok_status;
}

}  // namespace

Json string_value(std::string_view text) { return Json{{"stringValue", std::string(text)}}; }

Json timestamp_value(std::string_view utc_text) { return Json{{"timestampValue", std::string(utc_text)}}; }

// Firestore's JSON carries 64-bit integers as strings, so 7 becomes {"integerValue":"7"}.
Json integer_value(std::uint64_t value) { return Json{{"integerValue", std::to_string(value)}}; }

Json server_time_transform(std::string_view field) {
  Json transform = Json::object();
  transform["fieldPath"] = std::string(field);
  transform["setToServerValue"] = "REQUEST_TIME";
  return transform;
}

// The server adds to the stored number itself, so no read is needed first; a missing field starts
// at the given amount.
Json increment_transform(std::string_view field, std::uint64_t by) {
  Json transform = Json::object();
  transform["fieldPath"] = std::string(field);
  transform["increment"] = integer_value(by);
  return transform;
}

Json installation_write(bool counts_start, std::uint64_t dropped, const Settings& settings) {
  // One reading of the clock serves both times, so a machine without a stored first_seen reports
  // first_seen equal to last_seen.
  const std::string now = utc_timestamp(unix_seconds_now());
  std::string id, host, user;
  // Loaded once, so that id, host and user come from the same identity even if it is replaced
  // meanwhile.
  if (const testing::Identity* identity = g_identity.load(std::memory_order_acquire)) {
    id = identity->machine_id;
    host = identity->hostname;
    user = identity->username;
  } else {
    id = security::machine_id();
    host = host_name();
    user = user_name();
  }
  // Building this list can touch the disk, because first_seen creates its file when no valid time
  // is stored.
  const std::vector<std::pair<std::string, Json>> fields = {
      {"machine_id", string_value(id)},
      {"hostname", string_value(host)},
      {"username", string_value(user)},
      {"version", string_value(kCurrentVersion)},
      {"first_seen", timestamp_value(first_seen(now))},
      {"last_seen", timestamp_value(now)},
  };
  Json transforms = Json::array();
  transforms.push_back(server_time_transform("last_seen_server"));
  // Without counts_start or dropped events the transform is left out entirely, and the counter on
  // the server stays as it is.
  if (counts_start) transforms.push_back(increment_transform("open_count", 1));
  if (dropped > 0) transforms.push_back(increment_transform("dropped_events", dropped));
  return make_write(settings, std::string(kCollection) + "/" + id, fields, std::move(transforms));
}

Json installation_write(bool counts_start, std::uint64_t dropped) {
  return installation_write(counts_start, dropped, settings());
}

Json event_write(const spool::Event& event, const Settings& settings) {
  const std::string id = machine_id();
  const std::vector<std::pair<std::string, Json>> fields = {
      {"seq", integer_value(event.seq)},       {"kind", string_value(event.kind)},
      {"at", timestamp_value(event.at)},       {"version", string_value(event.version)},
      {"machine_id", string_value(id)},
  };
  Json transforms = Json::array();
  transforms.push_back(server_time_transform("server_time"));
  // Events live in a subcollection below the installation's document; number 7 of machine M goes
  // to kurulumlar_tavrin/M/olaylar/000000000007.
  std::string path = std::string(kCollection) + "/" + id + "/" + std::string(kEvents) + "/" + seq_id(event.seq);
  return make_write(settings, path, fields, std::move(transforms));
}

Json event_write(const spool::Event& event) { return event_write(event, settings()); }

std::vector<Json> event_writes(std::span<const spool::Event> events, const Settings& settings) {
  std::vector<Json> writes;
  writes.reserve(events.size());
  for (const spool::Event& event : events) writes.push_back(event_write(event, settings));
  return writes;
}

std::vector<Json> event_writes(std::span<const spool::Event> events) { return event_writes(events, settings()); }

std::string commit_body(const std::vector<Json>& writes) {
  Json body = Json::object();
  body["writes"] = Json(writes);
  // Texts are checked UTF-8 where they enter; a stray byte is replaced
  // rather than thrown on.
  return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Succeeds only when the answer has a 2xx status, stays within the size limit and is a JSON object
// whose writeResults array has one entry per write. An empty list succeeds at once, before the
// settings are looked at. Callers rely on success to delete queued data, so a doubtful answer has
// to be an error.
base::Status<> commit(const std::vector<Json>& writes, const Settings& settings) {
  if (writes.empty()) return base::ok_status;
  TRY(check_settings(settings));
  const std::string& key = settings.firestore_api_key;

  auto client = http_client(kTimeoutSeconds, settings);
  if (!client.ok()) return base::Err{without_key(client.error(), key)};
  const std::string url = settings.firestore_base_url + "/v1/projects/" + settings.firestore_project_id +
                          "/databases/(default)/documents:commit?key=" + key;
  auto response = client->post(url, "application/json", commit_body(writes), kMaxAnswerBytes);
  // The key is part of the address, and a transport error may quote that address, so the text is
  // filtered first.
  if (!response.ok()) return base::Err{without_key(response.error(), key)};

  const long status = response->status;
  if (status < 200 || status > 299) {
    return base::Err{"HTTP " + std::to_string(status) + " " + answer_excerpt(response->body, key)};
  }
  const std::string invalid = "HTTP " + std::to_string(status) + " yanıtı geçersiz: ";
  if (response->body_over_limit) {
    return base::Err{invalid + std::to_string(kMaxAnswerBytes) + " baytı aşıyor"};
  }
  // Parsing without exceptions yields a discarded value for malformed text. That value is not an
  // object, so it ends in the same error as an answer without writeResults.
  const nlohmann::json answer = nlohmann::json::parse(response->body, nullptr, false);
  const auto results = answer.is_object() ? answer.find("writeResults") : answer.end();
  if (!answer.is_object() || results == answer.end() || !results->is_array()) {
    return base::Err{invalid + "writeResults yok: " + answer_excerpt(response->body, key)};
  }
  if (results->size() != writes.size()) {
    return base::Err{invalid + std::to_string(writes.size()) + " yazmaya " + std::to_string(results->size()) +
                     " sonuç"};
  }
  return base::ok_status;
}

base::Status<> commit(const std::vector<Json>& writes) { return commit(writes, settings()); }

void report(std::string_view kind, bool counts_start, const Settings& settings) {
  const std::string kind_text(kind);
  // Queued before any network use, so the event survives a failed send. The event is returned even
  // when it could not be queued, so the seq logged below does not prove that a line was stored.
  const spool::Event queued = spool::append(kind);
  const std::uint64_t dropped = spool::dropped_count();

  const auto summary = commit({installation_write(counts_start, dropped, settings)}, settings);
  if (summary.ok()) {
    // Subtracts the amount that was sent instead of resetting to zero. If 50 was reported and
    // another process dropped 20 more meanwhile, the file holds 70 and keeps 20 for the next
    // report.
    spool::subtract_dropped(dropped);
    log::write("telemetri ozet (" + kind_text + ") OK, seq=" + std::to_string(queued.seq));
  } else {
    log::write("telemetri ozet (" + kind_text + ") HATA: " + summary.error());
  }

  std::uint64_t sent = 0;
  // A failed summary does not stop the events from being tried. The queue is read afresh on each
  // pass, so 250 events go out as 100, 100 and 50, and a fourth pass finds nothing and stops,
  // unless new ones arrived.
  for (int batch = 0; batch < kMaxBatches; ++batch) {
    std::vector<spool::Event> events = spool::read_all();
    if (events.empty()) break;
    // Keeps the front of the queue, which holds the older events because appends go to the end.
    if (events.size() > kBatch) events.resize(kBatch);
    const auto committed = commit(event_writes(events, settings), settings);
    if (!committed.ok()) {
      log::write("kuyruk gonderilemedi (" + std::to_string(spool::read_all().size()) +
                 " olay bekliyor): " + committed.error());
      // The failed batch was not removed, so it stays in the queue for a later report.
      break;
    }
    std::vector<std::uint64_t> seqs;
    seqs.reserve(events.size());
    for (const spool::Event& event : events) seqs.push_back(event.seq);
    // Removal goes by number, not by position, so lines appended by another process during the
    // commit are kept.
    spool::remove_sent(seqs);
    sent += events.size();
  }
  if (sent > 0) log::write("kuyruktan " + std::to_string(sent) + " olay gonderildi");
}

void report(std::string_view kind, bool counts_start) { report(kind, counts_start, settings()); }

namespace testing {
// The release store pairs with the acquire loads, so a reader that sees the pointer also sees the
// filled-in identity. Passing null returns to the real machine's names.
void set_identity(const Identity* identity) { g_identity.store(identity, std::memory_order_release); }
}  // namespace testing

}  // namespace agent_core::telemetry
