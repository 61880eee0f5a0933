/*
 * Matches the end of a text against a suffix after folding only A to Z, so the suffix must be
 * passed in lower case and bytes outside ASCII must match exactly.
 */
#include "base/ascii.h"

namespace base {

bool ends_with_ascii_nocase(std::string_view text, std::string_view lower_suffix) {
  if (text.size() < lower_suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - lower_suffix.size());
  for (std::size_t i = 0; i < lower_suffix.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_suffix[i]) return false;
  }
  return true;
}

}  // namespace base
