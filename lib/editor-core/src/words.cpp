/*
 * Finds the word boundary left or right of an offset with two scans each, taking letters and
 * numbers as word characters.
 */
#include "editor_core/words.h"

#include <algorithm>

#include "base/unicode.h"

namespace editor_core {

bool is_word_char(char32_t c) { return base::unicode::is_alphabetic(c) || base::unicode::is_number(c); }

// In "ab cd", 5 gives 3 and 3 gives 0.
Offset word_left_of(std::u32string_view text, Offset offset) {
  Offset i = std::min<Offset>(offset, text.size());
  while (i > 0 && !is_word_char(text[i - 1])) --i;
  while (i > 0 && is_word_char(text[i - 1])) --i;
  return i;
}

// Stops at the next word's start: in "ab cd", 0 gives 3.
Offset word_right_of(std::u32string_view text, Offset offset) {
  const Offset n = text.size();
  if (offset >= n) return n;
  Offset i = offset;
  while (i < n && is_word_char(text[i])) ++i;
  while (i < n && !is_word_char(text[i])) ++i;
  return i;
}

}  // namespace editor_core
