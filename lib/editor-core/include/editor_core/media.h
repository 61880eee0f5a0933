// Pictures, Code 39 barcodes and other inline objects: each covers one
// placeholder character (U+00B8) of the text, followed in an object-only
// paragraph by the paragraph's newline. Free functions over the Editor; each
// change is one undo entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor_core/editor.h"
#include "udf_model/document.h"

namespace editor_core {

inline constexpr char32_t kObjectPlaceholder = U'\u00B8';

// The inlines of a paragraph holding only an object at `offset`: the object
// over [offset, offset + 1), then a default-style run over its newline.
std::vector<udf_model::Inline> media_inlines(std::string_view name, Offset offset, udf_model::AttrMap attrs);

// Inserts an object named `name` at the caret (moved off the page-break
// slot and the final terminator), splitting a run around it, and puts the
// caret after it. An empty top-level paragraph followed by a table or a
// container, or by nothing, gets an empty paragraph after the object so that
// text can follow it.
void insert_media_paragraph(Editor& editor, std::string_view name, udf_model::AttrMap attrs);

// A picture of that size in points; a non-finite width or height is left
// out (the layout then uses the picture's own size).
void insert_image_exact(Editor& editor, std::string_view data, float width, float height);
// The same, scaled down proportionally to the page's content width, or to
// `limit` when that is above 8 points and smaller.
void insert_image_max(Editor& editor, std::string_view data, float width, float height, float limit);
void insert_barcode(Editor& editor, std::string_view text);

// The width of the page's content: the paper width for the page format
// (turned for landscape) less the left and right margins.
double page_content_width(const udf_model::PageFormat& page);

// The picture(s) starting at `offset` in the paragraph there: new size, at
// least 8 points each (NaN counts as 8); or the border switched. One undo
// entry whenever a paragraph is there, also without a picture.
void resize_image(Editor& editor, Offset offset, float width, float height);
void toggle_image_border(Editor& editor, Offset offset);

// Puts a picture that stands alone in its top-level paragraph beside an
// empty text cell: a borderless two-column table of one row, the picture
// first or second, the caret in the text cell. The picture column is the
// picture's width plus 6 points (its width unreadable: 120), the text column
// takes the rest of the content width. A paragraph is kept after the table
// when nothing or a container followed the picture. Nothing happens for a
// picture that shares its paragraph with text.
void wrap_image_in_table(Editor& editor, Offset offset, bool image_first);

// One decimal, from the float's exact value with ties to the even digit.
std::string one_decimal(float value);

}  // namespace editor_core
