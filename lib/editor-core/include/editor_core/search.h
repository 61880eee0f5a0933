// Finding text: the Turkish case fold and the matches of a query.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "editor_core/spans.h"

namespace editor_core {

// "I" folds to "ı" and "İ" to "i"; every other character to the first
// character of its lower-case mapping. One character in, one out, so
// offsets in folded text are offsets in the text.
char32_t search_fold(char32_t c);

// The non-overlapping matches of the query, leftmost first ("aa" in "aaaa"
// twice), as (start, end) with end exclusive; none for an empty query.
// Without `match_case` both sides are folded.
std::vector<std::pair<Offset, Offset>> find_matches(std::u32string_view text, std::u32string_view query,
                                                    bool match_case);

}  // namespace editor_core
