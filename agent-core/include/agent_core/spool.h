// The usage event queue on disk, so that cycles without a network lose
// nothing and a later cycle delivers the events in order.
//
// Files in the data folder:
//   spool.jsonl        one event per line, compact JSON with the members
//                      seq, kind, at, version; oldest first
//   spool_seq.txt      the last sequence number handed out (decimal)
//   spool_dropped.txt  events dropped by the size cap, not yet reported
//   spool.lock         held while a process changes the three files, so
//                      that a "--once" run beside the running agent cannot
//                      interleave with it
//
// The queue is bounded: an append that leaves spool.jsonl larger than
// 1 MiB drops its older half and counts it. Every rewrite is atomic, so a
// crash or a full disk leaves the old or the new queue, never a torn one,
// and a sequence number once handed out is never handed out again while
// either spool_seq.txt or the queue keeps it. Nothing here returns an
// error: failures are logged to agent.log or absorbed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace agent_core::spool {

struct Event {
  std::uint64_t seq = 0;
  std::string kind;     // "start" or "heartbeat"
  std::string at;       // UTC time it was queued, as utc_timestamp writes it
  std::string version;  // version of the program that queued it

  bool operator==(const Event&) const = default;
};

inline constexpr std::uintmax_t kMaxSpoolBytes = 1048576;
// Reads are capped: a larger queue file is not read at all (it cannot come
// from this code), nor a counter file of more than 64 bytes.
inline constexpr std::size_t kMaxReadBytes = 8 << 20;
inline constexpr std::size_t kMaxCounterBytes = 64;

// Queues a new event of `kind` and answers it. Its number is one above both
// the stored last number and the highest queued one, and is stored before
// the event is queued. When the number cannot be stored the event is not
// queued (numbers not kept would be handed out again once the queue is
// sent); when spool.lock stays held elsewhere for 10 s nothing happens and
// the answered event has seq 0. Either is logged.
Event append(std::string_view kind);

// The queued events, oldest first; empty when the file is missing or
// cannot be read.
std::vector<Event> read_all();

// Removes the events with these numbers; the queue file is deleted when
// nothing remains. Unreadable lines disappear with the rewrite.
void remove_sent(std::span<const std::uint64_t> seqs);

// The count in spool_dropped.txt, 0 when it does not hold a number.
std::uint64_t dropped_count();

// Lowers the stored dropped count by `count`, not below 0.
void subtract_dropped(std::uint64_t count);

// One event per line of `text` (line feeds end lines; a carriage return
// before one is dropped). A line is skipped when it is not a JSON object,
// not valid UTF-8, lacks an unsigned `seq`, has a member of the wrong type,
// or lacks an `at` in utc_timestamp's form (the database would refuse it in
// every batch). Missing `kind` and `version` read as empty.
std::vector<Event> parse_lines(std::string_view text);

// Each event as one line of compact JSON without its line feed; an event
// whose texts are not valid UTF-8 is left out.
std::vector<std::string> to_lines(std::span<const Event> events);

namespace testing {

// The points after which a test may stop a process that changes the queue.
enum class Step { NumberStored, LineAppended, QueueCapped, DroppedStored, SentRemoved, DroppedLowered };

using StepHook = void (*)(Step step);

// Called after each step of this process; null removes it.
void set_step_hook(StepHook hook);

}  // namespace testing
}  // namespace agent_core::spool
