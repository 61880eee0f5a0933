// Formatting marks: a middle dot for each space, an arrow for each tab and a
// pilcrow at each paragraph end, drawn over a finished layout when the user
// asks to see them. The marks are glyphs without offsets, so the caret index
// never sees them; build the index first or after, it is the same.
#pragma once

#include <span>
#include <string_view>

#include "layout/font_resolver.h"
#include "layout/page.h"

namespace layout {

// The colour every mark is drawn in.
inline constexpr std::uint32_t kFormattingMarkColor = 0x0F867A;

// Appends the marks of each page to its runs, after the runs already there.
// The marks are computed from what was laid out (glyph positions, line
// marks, caret stops) and the document text, in the face the resolver gives
// for "Times New Roman"; a mark whose character that face does not have is
// left out.
void add_formatting_marks(LayoutResult& layout, std::u32string_view text, const FontResolver& resolver);
// The same for some pages only (a relayout marks the pages it made anew).
void add_formatting_marks(std::span<Page> pages, std::u32string_view text, const FontResolver& resolver);

}  // namespace layout
