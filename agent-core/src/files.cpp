/*
 * Reads files under a size cap and handles the short texts found in them: trimming Unicode white
 * space and parsing decimal numbers. Reading reports its outcome in the returned state, with text
 * kept only on success. Trimming works on raw UTF-8 bytes from both ends and returns a view into
 * the caller's memory, so that memory must outlive the result.
 */
#include "files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace agent_core::detail {

FileText read_capped(const std::filesystem::path& path, std::size_t max_bytes) {
  FileText out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    out.state = errno == ENOENT ? FileText::State::Missing : FileText::State::Failed;
    out.error = errno;
    return out;
  }
  // Read in steps instead of trusting the size: the file may grow meanwhile.
  std::size_t done = 0;
  // The one extra byte tells a file of exactly max_bytes from a larger one.
  out.text.resize(std::min<std::size_t>(max_bytes + 1, 64 << 10));
  for (;;) {
    // A full buffer means either that the cap is passed or that more room is needed. With a cap of
    // 100000 the sizes are 65536, then 100001.
    if (done == out.text.size()) {
      if (done > max_bytes) break;
      out.text.resize(std::min(max_bytes + 1, out.text.size() * 2));
    }
    const ssize_t n = ::read(fd, out.text.data() + done, out.text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.state = FileText::State::Failed;
      out.error = errno;
      out.text.clear();
      ::close(fd);
      return out;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (done > max_bytes) {
    out.state = FileText::State::TooLarge;
    out.text.clear();
    return out;
  }
  // The buffer is usually larger than the data, so the unused tail is cut; an empty file ends as
  // Ok with empty text.
  out.text.resize(done);
  out.state = FileText::State::Ok;
  return out;
}

namespace {

// Length of the Unicode white-space character that starts at `pos`, 0 when
// there is none.
std::size_t space_at(std::string_view t, std::size_t pos) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(t[pos + i]); };
  const std::size_t left = t.size() - pos;
  const unsigned char c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (left >= 2 && c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (left >= 3 && c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
  if (left >= 3 && c == 0xE2 && b(1) == 0x80 &&
      (b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF)) {
    return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
  }
  if (left >= 3 && c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (left >= 3 && c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

// Length of a white-space character that ends right before `end`.
std::size_t space_before(std::string_view t, std::size_t end) {
  for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
    // The length has to match exactly. For C2 A0 the lone A0 gives 0, then the two bytes together
    // give 2.
    if (space_at(t, end - len) == len) return len;
  }
  return 0;
}

}  // namespace

std::string_view trim_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t n = space_at(text, begin);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t n = space_before(text, end);
    if (n == 0) break;
    end -= n;
  }
  return text.substr(begin, end - begin);
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  // Just one sign is dropped: "+" alone is then empty, and "++5" fails at the second plus.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // 18446744073709551616 fails at its last digit: the product ending in 610 still fits, adding 6
    // does not.
    if (__builtin_mul_overflow(value, 10u, &value) ||
        __builtin_add_overflow(value, static_cast<unsigned>(c - '0'), &value)) {
      return std::nullopt;
    }
  }
  return value;
}

}  // namespace agent_core::detail
