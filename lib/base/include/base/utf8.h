// UTF-8 decoding and encoding. Decoding is lenient: each maximal invalid
// subsequence (a stray continuation byte, a truncated or overlong sequence, a
// surrogate or a value above U+10FFFF) becomes one U+FFFD, so any byte string
// decodes and the text after a fault survives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

inline constexpr char32_t kReplacementChar = U'\uFFFD';

// Decodes the scalar value that starts at `pos` and advances `pos` past it
// (past the invalid bytes for U+FFFD). `pos` must be below text.size().
char32_t next_scalar(std::string_view text, std::size_t& pos);

std::u32string decode_utf8(std::string_view text);

// Number of scalar values decode_utf8 would produce.
std::size_t utf8_scalar_count(std::string_view text);

// Whether the bytes are valid UTF-8 (no replacement needed).
bool is_valid_utf8(std::string_view text);

// Appends the UTF-8 form of `c`; a surrogate or a value above U+10FFFF is
// written as U+FFFD.
void append_utf8(std::string& out, char32_t c);

std::string encode_utf8(std::u32string_view text);

}  // namespace base
