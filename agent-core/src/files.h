// Small file and text helpers of the library's own files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace agent_core::detail {

struct FileText {
  enum class State { Ok, Missing, TooLarge, Failed } state = State::Failed;
  std::string text;
  int error = 0;  // errno of a failed read
};

// The whole file, when it holds at most `max_bytes`; never reads more than
// that (plus one byte to notice a larger file).
FileText read_capped(const std::filesystem::path& path, std::size_t max_bytes);

// Unicode white space removed at both ends of UTF-8 text.
std::string_view trim_space(std::string_view text);

// An unsigned decimal number: an optional "+", then digits only; none when
// empty, anything else or beyond 64 bits.
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

}  // namespace agent_core::detail
