// The structured fragment of rich copy and paste: a list of blocks, each one
// paragraph (styled pieces, its properties and list form) or one table of
// such paragraphs. Copy builds it from the selection (Editor::selected_blocks),
// the page's engine interface reads its byte form back into these values,
// and Editor::insert_fragment_blocks pastes it at the caret. Plain values:
// whoever holds the list owns the fragment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "editor_core/runs.h"
#include "udf_model/document.h"

namespace editor_core {

// A paragraph's own properties, without its inlines and kept attributes.
struct PasteProps {
  std::vector<udf_model::TabStop> tab_stops;
  float left_indent = 0.0f;
  float right_indent = 0.0f;
  float first_line_indent = 0.0f;
  float space_above = 0.0f;
  float space_below = 0.0f;
  float line_spacing = 0.0f;
  float hanging = 0.0f;
  bool bulleted = false;
  bool numbered = false;
  bool page_break_before = false;
  std::uint8_t alignment = udf_model::Paragraph::kAlignLeft;

  static PasteProps of(const udf_model::Paragraph& paragraph);
  // Replaces these properties of `paragraph`; its inlines and kept
  // attributes stay. A length that is not finite (a pasted NaN or infinity)
  // becomes 0, an alignment past justified left.
  void apply_to(udf_model::Paragraph& paragraph) const;
  bool operator==(const PasteProps&) const = default;
};

// A text-list form: a list code ("1.", "a)", "•" ...) and a level.
struct PasteList {
  std::u32string code;
  std::uint8_t level = 1;
  bool operator==(const PasteList&) const = default;
};

struct PastePara {
  std::vector<RunSegment> segments;  // without newlines
  std::optional<PasteList> list;
  std::optional<PasteProps> props;
  bool operator==(const PastePara&) const = default;
};

struct PasteBlock {
  using Para = PastePara;
  struct Table {
    // Rows of cells, each a list of paragraphs; rows may be ragged.
    std::vector<std::vector<std::vector<PastePara>>> rows;
    // One per column as the producer gave them: a copied table's column
    // spans, or pasted HTML's column weights.
    std::vector<float> widths;
    std::optional<std::string> border_attr;  // the table's "border" value
    bool operator==(const Table&) const = default;
  };

  std::variant<Para, Table> node;

  const Para* para() const { return std::get_if<Para>(&node); }
  const Table* table() const { return std::get_if<Table>(&node); }
  bool operator==(const PasteBlock&) const = default;
};

// The most cells a pasted table block may make (rows × columns, a missing
// cell of a ragged row counted): a larger one refuses the whole paste.
inline constexpr std::uint64_t kMaxPasteTableCells = 1000000;

// One exported paragraph of the HTML form: the list it belongs to ("ul",
// "ol" or none) and its element.
struct ParaHtml {
  std::optional<std::string_view> list;
  std::string html;
  bool operator==(const ParaHtml&) const = default;
};

}  // namespace editor_core
