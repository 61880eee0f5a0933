// Named events between the editor processes of one user: a parent creates
// them unset, hands their names to its children, a child sets its ready
// event and waits for its batch's reveal event. Once set, an event stays
// set.
//
// An event is a file in "<runtime folder>/events" named after the event
// (without a "Local\" prefix, encoded as a file name): empty while unset,
// one byte or more once set. Setting never creates the file, so a name
// nobody created stays absent. Events are removed by their creator, or,
// once their creator has ended, by the next process that creates one: the
// creator's pid is part of every name this system gives an event.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin_app {

// "Local\com.tavrin.editor-reveal-<pid>-<seq>": the reveal event of a batch.
std::string reveal_event_name(std::uint32_t pid, std::uint32_t seq);

// The reveal event name, "-ready-", and the child's place k (from 1).
std::string ready_event_name(std::string_view reveal_name, std::uint32_t k);

// A created event, held by its creator: tested and set through the open
// file, whatever happens to the name.
class NamedEvent {
 public:
  NamedEvent(NamedEvent&& other) noexcept;
  NamedEvent& operator=(NamedEvent&& other) noexcept;
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;
  ~NamedEvent();

  // A wait of zero: whether the event has been set.
  bool is_set() const;
  void set();
  const std::string& name() const { return name_; }

 private:
  friend std::optional<NamedEvent> create_named_event(std::string_view name);
  NamedEvent(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  int fd_ = -1;
  std::string name_;
};

// Creates the event unset, or opens the existing one of that name in
// whatever state it is. None on failure. The first call of a process first
// removes events left by ended processes, and any left by an earlier
// process that had this pid.
std::optional<NamedEvent> create_named_event(std::string_view name);

// Returns when the event is set, when `timeout_ms` has passed, at once when
// no event of that name exists, and when the event is removed meanwhile.
void wait_named_event(std::string_view name, std::uint32_t timeout_ms);

// Sets an existing event; does nothing when there is none.
void signal_named_event(std::string_view name);

// Removes the event's name; holders keep testing their open file.
void remove_named_event(std::string_view name);

// Removes the events whose creator (the pid in the name) has ended.
void prune_named_events();

}  // namespace tavrin_app
