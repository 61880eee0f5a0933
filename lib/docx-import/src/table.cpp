// Tables: rows and cells read as they stand (no merging), wrapping elements
// such as content controls and property blocks met at the level they wrap.
// An element ends at its own end tag.
#include "docx_import/table.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "docx_import/paragraph.h"
#include "runs.h"

namespace docx_import {
namespace {

using detail::ends;
using detail::is_tag;

bool visible_side(const xml::Event& tag) {
  const std::optional<std::string> val = attr(tag, "val");
  return val && !val->empty() && *val != "none" && *val != "nil";
}

// Undoes one level of nesting whichever way the table's reading ends.
class DepthGuard {
 public:
  explicit DepthGuard(std::uint32_t& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  // A copy would lower the counter a second time when it is destroyed.
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  std::uint32_t& depth_;
};

// A converted cell together with what only the table as a whole can use: its width for the column
// list, and whether it had a border block and how many sides in it draw a line.
struct Cell {
  udf_model::TableCell cell;
  float width = 0;
  bool saw_borders = false;
  std::uint32_t visible_sides = 0;
};

// The paragraph a cell without blocks gets: only its newline, with the
// default character style.
base::Result<udf_model::Element> empty_paragraph(ConvertContext& ctx) {
  // A filler paragraph counts towards the block and inline limits like one that was read. The
  // offset is taken before the newline is appended, so the run of length 1 covers exactly that
  // character.
  TRY(ctx.add_block());
  TRY(ctx.add_inline());
  const udf_model::Offset at = ctx.text.size();
  ctx.text.push_back(U'\n');
  TRY(ctx.check_text());
  udf_model::Paragraph p;
  p.inlines.push_back({udf_model::Inline::Run{udf_model::CharStyle::default_style(), at, 1, {}}});
  return udf_model::Element{std::move(p)};
}

// Reads one table from just after its start tag. read hands each row to read_row and that each
// cell to read_cell, while the members gather what finish needs once all rows are known. Nested
// tables get a reader of their own through convert_block, so their borders and widths do not mix
// with these.
class TableReader {
 public:
  TableReader(PartReader& reader, ConvertContext& ctx) : reader_(reader), ctx_(ctx) {}

  base::Result<udf_model::Element> read() {
    const std::size_t depth = reader_.depth();
    udf_model::Table table;
    bool in_borders = false;
    for (;;) {
      const xml::Event e = TRY(reader_.next());
      if (e.kind == xml::EventKind::end_of_input || ends(e, reader_, depth)) break;
      if (e.kind == xml::EventKind::end_tag) {
        if (is(e, "tblBorders")) in_borders = false;
        continue;
      }
      if (!is_tag(e)) continue;
      const bool start = e.kind == xml::EventKind::start_tag;
      if (is(e, "tblStyle")) {
        // A style id that the sheet does not know leaves this undecided, and finish then uses the
        // document's default table style.
        style_borders_.reset();
        if (const std::optional<std::string> id = attr(e, "val")) {
          if (const auto found = ctx_.styles.table_borders.find(*id); found != ctx_.styles.table_borders.end()) {
            style_borders_ = found->second;
          }
        }
      } else if (is(e, "tblBorders") && !in_borders) {
        // The block counts even when it is empty or self-closing: without a visible side it still
        // overrides the style and turns borders off.
        explicit_ = Explicit::none_visible;
        in_borders = start;
      } else if (in_borders) {
        if (visible_side(e)) explicit_ = Explicit::visible;
      } else if (start && is(e, "tr")) {
        table.rows.push_back(TRY(read_row()));
      }
    }
    return finish(std::move(table));
  }

 private:
  enum class Explicit { absent, none_visible, visible };

  base::Result<udf_model::TableRow> read_row() {
    // The counter lives in the context, so rows of nested tables and of earlier tables add up.
    // Counting comes before the comparison, so a limit of 100 lets the 100th row through and
    // refuses the next.
    if (++ctx_.table_rows > ctx_.limits.max_table_rows) {
      return base::Err{limit_error("tablo satırı sayısı", ctx_.limits.max_table_rows)};
    }
    const std::size_t depth = reader_.depth();
    udf_model::TableRow row;
    std::vector<float> widths;
    for (;;) {
      const xml::Event e = TRY(reader_.next());
      if (e.kind == xml::EventKind::end_of_input || ends(e, reader_, depth)) break;
      if (e.kind != xml::EventKind::start_tag || !is(e, "tc")) continue;
      Cell cell = TRY(read_cell());
      ++cells_;
      if (cell.saw_borders && cell.visible_sides == 0) ++cells_without_borders_;
      widths.push_back(cell.width);
      row.cells.push_back(std::move(cell.cell));
    }
    longest_row_ = std::max(longest_row_, row.cells.size());
    if (widths_.empty()) widths_ = std::move(widths);
    return row;
  }

  base::Result<Cell> read_cell() {
    const std::size_t depth = reader_.depth();
    Cell out;
    std::vector<udf_model::Element>& blocks = out.cell.children;
    bool in_borders = false;
    // The previous block when it is a paragraph, for contextual spacing.
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // An index and not a pointer, because adding to blocks may move its elements.
    std::size_t previous = kNone;
    std::optional<std::string> previous_style;
    bool previous_contextual = false;

    for (;;) {
      const xml::Event e = TRY(reader_.next());
      if (e.kind == xml::EventKind::end_of_input || ends(e, reader_, depth)) break;
      if (e.kind == xml::EventKind::end_tag) {
        if (is(e, "tcBorders")) in_borders = false;
        continue;
      }
      if (!is_tag(e)) continue;
      const bool start = e.kind == xml::EventKind::start_tag;
      if (start && is(e, "tcBorders")) {
        out.saw_borders = true;
        in_borders = true;
      } else if (start && is(e, "tbl")) {
        udf_model::Element nested = TRY(convert_block(reader_, ctx_));
        TRY(ctx_.add_block());
        ++ctx_.tables;
        blocks.push_back(std::move(nested));
        // A table between two paragraphs means they are no longer neighbours, so no contextual
        // spacing is applied across it.
        previous = kNone;
      } else if (start && is(e, "p")) {
        ConvertedParagraph converted = TRY(convert_paragraph(reader_, ctx_));
        TRY(ctx_.add_block());
        ++ctx_.paragraphs;
        // This has to come before the moves below, which empty the paragraph and the style id it
        // reads.
        if (previous != kNone) {
          apply_contextual_spacing(*blocks[previous].paragraph(), previous_contextual, previous_style,
                                   converted.paragraph, converted.contextual, converted.style_id);
        }
        previous = blocks.size();
        previous_style = std::move(converted.style_id);
        previous_contextual = converted.contextual;
        blocks.push_back({std::move(converted.paragraph)});
      } else if (in_borders) {
        if (visible_side(e)) ++out.visible_sides;
      } else if (is(e, "tcW")) {
        // Written self-closing by Word, and as start and end tags by others.
        const NumberAttr w = number_attr(e, "w");
        // A width that is not a number becomes 0, and a single 0 in the first row with cells keeps
        // finish from writing any column widths.
        if (w.present) out.width = w.value.value_or(0.0f);
      }
    }

    if (blocks.empty()) {
      blocks.push_back(TRY(empty_paragraph(ctx_)));
    } else {
      for (udf_model::Element& block : blocks) {
        udf_model::Paragraph* p = block.paragraph();
        // Padding is given only when both indents are 0; a paragraph with left 0 and right 5 keeps
        // its own values. Nested tables yield no paragraph and are passed over.
        if (p != nullptr && p->left_indent == 0 && p->right_indent == 0) {
          p->left_indent = 3.0f;
          p->right_indent = 1.0f;
        }
      }
    }
    return out;
  }

  udf_model::Element finish(udf_model::Table table) const {
    const std::size_t columns = std::max<std::size_t>(longest_row_, 1);
    // The layout's grid holds at most this many columns.
    table.column_count = static_cast<std::uint16_t>(std::min<std::size_t>(columns, 65535));

    bool borders;
    // The table's own border block decides first, then its named style, then the default table
    // style.
    if (explicit_ != Explicit::absent) borders = explicit_ == Explicit::visible;
    else if (style_borders_) borders = *style_borders_;
    else borders = ctx_.styles.default_table_borders;
    // Cells can only switch borders off, and only when all of them had a border block without a
    // visible side. With three such cells out of four, the table's setting stands.
    if (cells_ > 0 && cells_without_borders_ == cells_) borders = false;
    table.attrs.emplace("border", borders ? "borderCell" : "borderNone");

    // Widths are written only when that row spans the full grid and each is positive: three widths
    // in a table whose longest row has four cells are left out.
    if (widths_.size() == table.column_count && std::all_of(widths_.begin(), widths_.end(), [](float w) { return w > 0; })) {
      std::string spans;
      for (const float w : widths_) {
        if (!spans.empty()) spans += ',';
        spans += format_pt(w);
      }
      table.attrs.emplace("columnSpans", std::move(spans));
    }
    return udf_model::Element{std::move(table)};
  }

  PartReader& reader_;
  ConvertContext& ctx_;
  Explicit explicit_ = Explicit::absent;
  std::optional<bool> style_borders_;  // none: undecided
  std::vector<float> widths_;          // of the first row that has cells
  std::size_t longest_row_ = 0;
  std::uint64_t cells_ = 0;
  std::uint64_t cells_without_borders_ = 0;
};

}  // namespace

// The depth is tested before the guard raises it, so exactly kMaxTableDepth tables can be open at
// once. The guard lowers it again on errors too, which the early returns inside read depend on.
base::Result<udf_model::Element> convert_block(PartReader& reader, ConvertContext& ctx) {
  if (ctx.table_depth >= kMaxTableDepth) {
    return base::Err{"belge fazla iç içe geçmiş (tablo derinliği > " + base::decimal(kMaxTableDepth) +
                     ") — bozuk dosya olabilir"};
  }
  DepthGuard guard(ctx.table_depth);
  return TableReader(reader, ctx).read();
}

}  // namespace docx_import
