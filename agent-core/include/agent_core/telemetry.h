// Usage reporting to the maker's cloud document database (Firestore's REST
// interface, version 1).
//
// Every cycle the agent writes one installation document per machine
// (kurulumlar_tavrin/<machine id>: identity, first and last seen, a start
// counter, the dropped-event counter) and delivers the queued usage events
// as documents kurulumlar_tavrin/<machine id>/olaylar/<seq, 12 digits>.
// Document names derive from the machine id and the sequence number, so
// sending an event twice writes the same document twice.
//
// Writes use the database's typed JSON values, an update mask (a missing
// document is created; an existing one has exactly the listed fields
// replaced) and server-side transforms (server time, increments).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent_core/settings.h"
#include "agent_core/spool.h"
#include "base/result.h"

namespace agent_core::telemetry {

// JSON whose objects keep their members in insertion order, so that request
// bodies are the same bytes every time.
using Json = nlohmann::ordered_json;

// {"stringValue": text}
Json string_value(std::string_view text);
// {"timestampValue": text}, a UTC time as utc_timestamp writes it.
Json timestamp_value(std::string_view utc_text);
// {"integerValue": "<decimal>"}: the number as a JSON string.
Json integer_value(std::uint64_t value);
// {"fieldPath": field, "setToServerValue": "REQUEST_TIME"}
Json server_time_transform(std::string_view field);
// {"fieldPath": field, "increment": integer_value(by)}
Json increment_transform(std::string_view field, std::uint64_t by);

// The write of this installation's document: machine_id, hostname,
// username, version, first_seen, last_seen (the clock read once), the
// server's time as last_seen_server, open_count + 1 when `counts_start`,
// dropped_events + `dropped` when that is above 0.
//
// first_seen is the time in first_seen.txt in the data folder; when that
// file is missing or empty it is created with the current time. A file
// that does not hold a time in utc_timestamp's form (the database would
// refuse every write naming it) is rewritten too, with one log line.
Json installation_write(bool counts_start, std::uint64_t dropped, const Settings& settings);
Json installation_write(bool counts_start, std::uint64_t dropped);

// The write of one queued event's document: seq, kind, at, version,
// machine_id, and the server's time as server_time.
Json event_write(const spool::Event& event, const Settings& settings);
Json event_write(const spool::Event& event);
std::vector<Json> event_writes(std::span<const spool::Event> events, const Settings& settings);
std::vector<Json> event_writes(std::span<const spool::Event> events);

// The most of an answer's body that is read; the rest is not received.
inline constexpr std::size_t kMaxAnswerBytes = 64 << 10;
// Characters of an error answer's body that go into the error text.
inline constexpr std::size_t kExcerptChars = 160;

// Sends the writes in one commit request (12 s time-out, a new client for
// each). Nothing to send succeeds at once. Success needs a 2xx answer whose
// body is JSON with a `writeResults` list of one result per write: any
// other 2xx (a proxy or portal answering in the service's place) did not
// store anything. Errors, never carrying the API key:
//   "telemetri atlandı: <setting> ayarlı değil" / "… geçersiz"  (no request)
//   the client's text                                  (no client)
//   the transport's text                               (no connection, TLS, time-out)
//   "HTTP <status> <first 160 characters of the body, escaped>"
//   "HTTP <status> yanıtı geçersiz: <why>"              (a 2xx that is not the service's)
base::Status<> commit(const std::vector<Json>& writes, const Settings& settings);
base::Status<> commit(const std::vector<Json>& writes);

// One reporting pass of a cycle of `kind` ("start" or "heartbeat"): queues
// an event of that kind, writes the installation document (carrying and
// then clearing the dropped count when it is stored), then sends the queue
// oldest first in batches of 100, at most 10 batches, removing each sent
// batch and stopping at the first failure. Every outcome goes to agent.log.
void report(std::string_view kind, bool counts_start, const Settings& settings);
void report(std::string_view kind, bool counts_start);

// The commit request's body: {"writes": [...]} as compact JSON.
std::string commit_body(const std::vector<Json>& writes);

namespace testing {

// Replaces the machine's identity in every write of this process; null
// restores it.
struct Identity {
  std::string machine_id;
  std::string hostname;
  std::string username;
};
void set_identity(const Identity* identity);

}  // namespace testing
}  // namespace agent_core::telemetry
