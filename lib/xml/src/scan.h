// Character-level pieces of the reader: names, white space, UTF-8 and
// references.
#pragma once

#include <cstddef>
#include <string_view>

namespace xml::scan {

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end of the name that starts at `pos`, or `pos` itself when no name
// starts there. Non-ASCII characters are taken by the XML 1.0 name classes;
// when `check_utf8` is off, bytes that are not UTF-8 count as name bytes.
std::size_t name_end(std::string_view text, std::size_t pos, bool check_utf8);

// The offset of the first byte that does not belong to valid UTF-8, or npos.
std::size_t find_invalid_utf8(std::string_view text);

enum class ReferenceError {
  none,
  malformed,       // no name or number, or no closing ';'
  unknown_entity,  // a name other than the five predefined ones
  bad_character,   // a number that is no character: 0, a surrogate, above U+10FFFF, U+FFFE, U+FFFF
};

struct Reference {
  char32_t value = 0;
  std::size_t length = 0;  // bytes from '&' to ';' inclusive
  ReferenceError error = ReferenceError::none;
};

// The reference at text[pos] == '&'.
Reference parse_reference(std::string_view text, std::size_t pos);

}  // namespace xml::scan
