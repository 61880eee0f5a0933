#include "agent_core/spool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "agent_core/atomic_write.h"
#include "agent_core/build_settings.h"
#include "agent_core/file_lock.h"
#include "agent_core/folders.h"
#include "agent_core/log.h"
#include "agent_core/os_error.h"
#include "agent_core/time_text.h"
#include "base/utf8.h"
#include "files.h"
#include "json_text.h"

namespace agent_core::spool {
namespace fs = std::filesystem;
namespace {

using detail::FileText;

constexpr std::string_view kQueueName = "spool.jsonl";
constexpr std::string_view kSeqName = "spool_seq.txt";
constexpr std::string_view kDroppedName = "spool_dropped.txt";
constexpr std::string_view kLockName = "spool.lock";
constexpr mode_t kPrivate = 0600;
// How far back from the end an append looks for the highest queued number.
constexpr std::size_t kTailBytes = 64 << 10;

std::atomic<testing::StepHook> g_hook{nullptr};

void reached(testing::Step step) {
  if (auto hook = g_hook.load(std::memory_order_acquire)) hook(step);
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum;
  return __builtin_add_overflow(a, b, &sum) ? ~std::uint64_t{0} : sum;
}

// The number in a counter file; none when it is missing, unreadable, too
// long or not a number.
std::optional<std::uint64_t> read_counter(const fs::path& path) {
  const FileText read = detail::read_capped(path, kMaxCounterBytes);
  if (read.state != FileText::State::Ok) return std::nullopt;
  return detail::parse_unsigned(detail::trim_space(read.text));
}

bool write_file(const fs::path& path, std::string_view content) {
  const auto written = write_atomic(path.string(), content, kPrivate);
  if (!written.ok()) log::write(path.filename().string() + " yazilamadi: " + written.error());
  return written.ok();
}

bool store_counter(const fs::path& path, std::uint64_t value) { return write_file(path, std::to_string(value)); }

int days_in_month(unsigned year, unsigned month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// "YYYY-MM-DDTHH:MM:SSZ" naming a real second of the years 0001 to 9999,
// the form utc_timestamp writes and the database accepts.
bool is_utc_timestamp(std::string_view at) {
  if (at.size() != 20 || at[4] != '-' || at[7] != '-' || at[10] != 'T' || at[13] != ':' || at[16] != ':' ||
      at[19] != 'Z') {
    return false;
  }
  auto number = [&](std::size_t pos, std::size_t len) -> int {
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
  return day <= days_in_month(static_cast<unsigned>(year), static_cast<unsigned>(month));
}

// Reads one line's object member by member, without building a tree.
class LineReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  Event event;
  bool has_seq = false;
  bool has_at = false;

  bool null() override { return member(Kind::Other); }
  bool boolean(bool) override { return member(Kind::Other); }
  bool number_integer(number_integer_t) override { return member(Kind::Other); }
  bool number_unsigned(number_unsigned_t value) override {
    if (depth_ == 1 && key_ == Key::Seq) {
      event.seq = value;
      has_seq = true;
      return true;
    }
    return member(Kind::Other);
  }
  bool number_float(number_float_t, const string_t&) override { return member(Kind::Other); }
  bool string(string_t& value) override {
    if (depth_ == 1) {
      switch (key_) {
        case Key::Kind: event.kind = std::move(value); return true;
        case Key::At:
          event.at = std::move(value);
          has_at = true;
          return true;
        case Key::Version: event.version = std::move(value); return true;
        default: break;
      }
    }
    return member(Kind::Other);
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override {
    if (depth_ > 0 && !member(Kind::Nested)) return false;
    ++depth_;
    return true;
  }
  bool key(string_t& name) override {
    if (depth_ == 1) {
      key_ = name == "seq" ? Key::Seq
             : name == "kind" ? Key::Kind
             : name == "at" ? Key::At
             : name == "version" ? Key::Version
                                 : Key::Ignored;
    }
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (!member(Kind::Nested)) return false;
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class Key { Ignored, Seq, Kind, At, Version };
  enum class Kind { Other, Nested };

  // A value other than the expected one: fine inside members of other
  // names, the wrong type for one of ours, never a line by itself.
  bool member(Kind) const {
    if (depth_ == 0) return false;
    return depth_ > 1 || key_ == Key::Ignored;
  }

  int depth_ = 0;
  Key key_ = Key::Ignored;
};

// The line exactly as to_line writes it, with texts that need no escapes:
// read directly. Anything else (other spacing or order, escapes, a number
// that is not plain) goes through the JSON reader; both give the same
// event for such a line.
std::optional<Event> parse_written_line(std::string_view line) {
  auto take = [&](std::string_view expected) {
    if (!line.starts_with(expected)) return false;
    line.remove_prefix(expected.size());
    return true;
  };
  auto text = [&](std::string& out) {
    const std::size_t end = line.find('"');
    if (end == std::string_view::npos) return false;
    const std::string_view value = line.substr(0, end);
    for (const char c : value) {
      if (c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    if (!base::is_valid_utf8(value)) return false;
    out.assign(value);
    line.remove_prefix(end);
    return true;
  };
  Event event;
  if (!take("{\"seq\":")) return std::nullopt;
  std::size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  if (digits == 0 || (digits > 1 && line[0] == '0')) return std::nullopt;
  const auto seq = detail::parse_unsigned(line.substr(0, digits));
  if (!seq) return std::nullopt;
  event.seq = *seq;
  line.remove_prefix(digits);
  if (!take(",\"kind\":\"") || !text(event.kind) || !take("\",\"at\":\"") || !text(event.at) ||
      !take("\",\"version\":\"") || !text(event.version) || !take("\"}") || !line.empty()) {
    return std::nullopt;
  }
  return event;
}

std::optional<Event> parse_line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty()) return std::nullopt;
  if (auto event = parse_written_line(line)) {
    if (!is_utc_timestamp(event->at)) return std::nullopt;
    return event;
  }
  LineReader reader;
  if (!nlohmann::json::sax_parse(line.begin(), line.end(), &reader)) return std::nullopt;
  if (!reader.has_seq || !reader.has_at || !is_utc_timestamp(reader.event.at)) return std::nullopt;
  return std::move(reader.event);
}

std::optional<std::string> to_line(const Event& event) {
  std::string line;
  line.reserve(64 + event.kind.size() + event.at.size() + event.version.size());
  line += "{\"seq\":";
  line += std::to_string(event.seq);
  line += ",\"kind\":";
  if (!detail::append_json_string(line, event.kind)) return std::nullopt;
  line += ",\"at\":";
  if (!detail::append_json_string(line, event.at)) return std::nullopt;
  line += ",\"version\":";
  if (!detail::append_json_string(line, event.version)) return std::nullopt;
  line += '}';
  return line;
}

// The queue as it stands, or none when the file exists but cannot be read
// (its content is then left alone). A file beyond the read cap cannot come
// from this code and counts as holding no readable events.
std::optional<std::vector<Event>> read_queue(const fs::path& path) {
  FileText read = detail::read_capped(path, kMaxReadBytes);
  switch (read.state) {
    case FileText::State::Ok: return parse_lines(read.text);
    case FileText::State::Missing:
    case FileText::State::TooLarge: return std::vector<Event>{};
    case FileText::State::Failed: break;
  }
  log::write(std::string(kQueueName) + " okunamadi: " + os_error_text(read.error));
  return std::nullopt;
}

// The queue file with exactly these events; an empty queue is a single line
// feed.
bool rewrite_queue(const fs::path& path, std::span<const Event> events) {
  std::string text;
  text.reserve(events.size() * 96);
  for (const Event& event : events) {
    if (auto line = to_line(event)) {
      text += *line;
      text += '\n';
    }
  }
  if (text.empty()) text = "\n";
  return write_file(path, text);
}

// The number of the newest readable line. Appends always number above the
// last queued line and rewrites keep the order, so the queue rises from
// its first line to its last: the newest readable line near the end holds
// the highest number. Only when the end holds no readable line is the
// whole file read.
std::uint64_t highest_queued(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat info {};
  std::string tail;
  off_t start = 0;
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    start = info.st_size > static_cast<off_t>(kTailBytes) ? info.st_size - static_cast<off_t>(kTailBytes) : 0;
    tail.resize(static_cast<std::size_t>(info.st_size - start));
    std::size_t done = 0;
    while (done < tail.size()) {
      const ssize_t n = ::pread(fd, tail.data() + done, tail.size() - done, start + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    tail.resize(done);
  }
  ::close(fd);

  std::size_t end = tail.size();
  while (end > 0) {
    std::size_t line_end = end;
    if (tail[line_end - 1] == '\n') --line_end;
    const std::size_t newline = line_end == 0 ? std::string::npos : tail.rfind('\n', line_end - 1);
    const std::size_t begin = newline == std::string::npos ? 0 : newline + 1;
    // The first line of a tail that starts mid-file may be cut.
    if (begin == 0 && start > 0) break;
    if (const auto event = parse_line(std::string_view(tail).substr(begin, line_end - begin))) return event->seq;
    end = begin;
  }
  if (start == 0) return 0;
  std::uint64_t highest = 0;
  if (const auto events = read_queue(path)) {
    for (const Event& event : *events) highest = std::max(highest, event.seq);
  }
  return highest;
}

// Holds spool.lock for one change of the queue. Without it (another process
// kept it for 10 s, or it cannot be opened) the change is skipped.
std::optional<FileLock> lock_queue(const fs::path& folder) {
  auto lock = FileLock::acquire(folder / kLockName, std::chrono::seconds(10), std::chrono::milliseconds(1));
  if (!lock.ok()) {
    log::write("kuyruk kilidi alinamadi: " + lock.error());
    return std::nullopt;
  }
  if (!*lock) {
    log::write("kuyruk kilidi alinamadi: " + std::string(kLockName) + " 10 sn boyunca baska bir surecte");
    return std::nullopt;
  }
  return std::move(*lock);
}

// Halves a queue that has grown past the cap, keeping the newer events.
void cap(const fs::path& folder) {
  const fs::path queue = folder / kQueueName;
  const auto events = read_queue(queue);
  if (!events) return;
  const std::size_t n = events->size();
  if (!rewrite_queue(queue, std::span(*events).subspan(n / 2))) return;
  reached(testing::Step::QueueCapped);
  if (n > 1) {
    const fs::path dropped = folder / kDroppedName;
    store_counter(dropped, saturating_add(read_counter(dropped).value_or(0), n / 2));
    reached(testing::Step::DroppedStored);
  }
  log::write("kuyruk tavani asildi: " + std::to_string(n / 2) + " olay dusuruldu (toplam dusen " +
             std::to_string(read_counter(folder / kDroppedName).value_or(0)) + ")");
}

// Appends one line with one write, after a line feed when the file ends in
// a cut-off line (so that the cut line does not swallow this one). A write
// that fails part-way is taken back. The new size, or none.
std::optional<off_t> append_line(const fs::path& path, std::string line) {
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, kPrivate);
  if (fd < 0) {
    log::write(std::string(kQueueName) + " yazilamadi: " + os_error_text(errno));
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) info.st_size = 0;
  char last = '\n';
  if (info.st_size > 0 && ::pread(fd, &last, 1, info.st_size - 1) != 1) last = '\n';
  if (last != '\n') line.insert(line.begin(), '\n');
  line += '\n';

  std::size_t done = 0;
  int error = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL) error = errno;
  if (error != 0) {
    if (done > 0) (void)::ftruncate(fd, info.st_size);
    ::close(fd);
    log::write(std::string(kQueueName) + " yazilamadi: " + os_error_text(error));
    return std::nullopt;
  }
  const off_t size = info.st_size + static_cast<off_t>(line.size());
  ::close(fd);
  return size;
}

}  // namespace

Event append(std::string_view kind) {
  const fs::path folder = data_dir();
  Event event;
  event.kind = kind;
  event.at = utc_timestamp(unix_seconds_now());
  event.version = kCurrentVersion;

  const auto lock = lock_queue(folder);
  if (!lock) return event;
  const fs::path queue = folder / kQueueName;
  const fs::path seq_file = folder / kSeqName;
  std::uint64_t last = std::max(read_counter(seq_file).value_or(0), highest_queued(queue));
  event.seq = saturating_add(last, 1);
  if (!store_counter(seq_file, event.seq)) return event;
  reached(testing::Step::NumberStored);

  auto line = to_line(event);
  if (!line) {
    log::write(std::string(kQueueName) + " yazilamadi: olay turu gecerli UTF-8 degil");
    return event;
  }
  const auto size = append_line(queue, std::move(*line));
  if (!size) return event;
  reached(testing::Step::LineAppended);
  if (static_cast<std::uintmax_t>(*size) > kMaxSpoolBytes) cap(folder);
  return event;
}

std::vector<Event> read_all() {
  const FileText read = detail::read_capped(data_dir() / kQueueName, kMaxReadBytes);
  if (read.state != FileText::State::Ok) return {};
  return parse_lines(read.text);
}

void remove_sent(std::span<const std::uint64_t> seqs) {
  if (seqs.empty()) return;
  const fs::path folder = data_dir();
  const auto lock = lock_queue(folder);
  if (!lock) return;
  const fs::path queue = folder / kQueueName;
  auto events = read_queue(queue);
  if (!events) return;
  std::vector<std::uint64_t> sent(seqs.begin(), seqs.end());
  std::sort(sent.begin(), sent.end());
  std::erase_if(*events, [&](const Event& e) { return std::binary_search(sent.begin(), sent.end(), e.seq); });
  if (events->empty()) {
    if (::unlink(queue.c_str()) != 0 && errno != ENOENT) {
      log::write(std::string(kQueueName) + " silinemedi: " + os_error_text(errno));
      return;
    }
  } else if (!rewrite_queue(queue, *events)) {
    return;
  }
  reached(testing::Step::SentRemoved);
}

std::uint64_t dropped_count() { return read_counter(data_dir() / kDroppedName).value_or(0); }

void subtract_dropped(std::uint64_t count) {
  const fs::path folder = data_dir();
  const auto lock = lock_queue(folder);
  if (!lock) return;
  const fs::path dropped = folder / kDroppedName;
  const std::uint64_t stored = read_counter(dropped).value_or(0);
  if (store_counter(dropped, stored > count ? stored - count : 0)) reached(testing::Step::DroppedLowered);
}

std::vector<Event> parse_lines(std::string_view text) {
  std::vector<Event> events;
  events.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    if (auto event = parse_line(text.substr(pos, end - pos))) events.push_back(std::move(*event));
    pos = end + 1;
  }
  return events;
}

std::vector<std::string> to_lines(std::span<const Event> events) {
  std::vector<std::string> lines;
  lines.reserve(events.size());
  for (const Event& event : events) {
    if (auto line = to_line(event)) lines.push_back(std::move(*line));
  }
  return lines;
}

namespace testing {
void set_step_hook(StepHook hook) { g_hook.store(hook, std::memory_order_release); }
}  // namespace testing

}  // namespace agent_core::spool
