// Finding text: the Turkish case fold and the matches of a query.
#pragma once

#include <cstddef>
#include <optional>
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

class Editor;

// Replace-all in one pass over the tree, with the result of replacing one
// match at a time. None, and nothing changed, for a tree the pass does not
// handle: inlines out of walk order or overlapping, an empty run, picture
// or barcode, a match no run can take the new text into, a match at the
// start of a one-paragraph body, or a deletion from offset 0 without a
// header or footer (those cuts may clear the body wholesale).
// Editor::replace_all tries this first.
std::optional<std::size_t> replace_all_batched(Editor& ed, std::u32string_view replacement);
// The same by one splice per match, last match first: the reference the
// pass is held to, and the fallback for the trees it does not handle.
std::size_t replace_all_one_by_one(Editor& ed, std::u32string_view replacement);

}  // namespace editor_core
