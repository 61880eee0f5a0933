// Tables: a column grid over the content band, rows laid out cell by cell and
// placed whole, a header row repeated on every page the table continues on,
// cell backgrounds and borders, and the cell boxes and guides the editor's
// table tools read.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "block_stamp.h"
#include "document_steps.h"
#include "layout/document.h"
#include "layout/header_footer.h"
#include "layout/lists.h"
#include "udf_model/color.h"
#include "udf_model/text.h"
#include "udf_model/value_text.h"

namespace layout {

namespace {

using udf_model::AttrMap;

// Rows this low or lower (no content at all) are left out.
constexpr float kMinRowHeight = 0.1f;
constexpr float kDefaultBorderWidth = 0.75f;
// A row starts a page when it lies this close to the page's band top.
constexpr float kBandTopSlack = 0.01f;
constexpr float kEmptyGuideSlack = 0.01f;

enum class BorderKind { None, Outer, Rows, Cells };

const std::string* attr(const AttrMap& attrs, std::string_view key) {
  const auto it = attrs.find(key);
  return it == attrs.end() ? nullptr : &it->second;
}

BorderKind border_kind(const AttrMap& attrs) {
  const std::string* value = attr(attrs, "border");
  if (value == nullptr) return BorderKind::Cells;
  if (*value == "borderNone") return BorderKind::None;
  if (*value == "borderTable") return BorderKind::Outer;
  if (*value == "borderRow") return BorderKind::Rows;
  return BorderKind::Cells;
}

// A cell's span: an unsigned 32-bit decimal; anything else, and 0, is 1.
std::uint64_t cell_span(const udf_model::TableCell& cell) {
  const std::string* value = attr(cell.attrs, "cellSpan");
  const auto n = value ? base::parse_int<std::uint32_t>(*value) : std::nullopt;
  return n && *n != 0 ? *n : 1;
}

bool is_header_row(const udf_model::TableRow& row) {
  const std::string* type = attr(row.attrs, "rowType");
  if (type && *type == "headerRow") return true;
  const std::string* name = attr(row.attrs, "rowName");
  return name && name->starts_with("header");
}

// The numbers of "columnSpans" when there are exactly `columns` of them and
// they add up to more than 0.
std::optional<std::vector<float>> column_weights(const AttrMap& attrs, std::size_t columns, float& sum) {
  const std::string* value = attr(attrs, "columnSpans");
  if (value == nullptr) return std::nullopt;
  std::vector<float> weights;
  std::string_view rest = *value;
  while (true) {
    const std::size_t comma = rest.find(',');
    if (const auto v = udf_model::parse_length(udf_model::trim_white_space(rest.substr(0, comma)))) {
      if (weights.size() == columns) return std::nullopt;  // more numbers than columns
      weights.push_back(*v);
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (weights.size() != columns) return std::nullopt;
  sum = 0;
  for (const float w : weights) sum += w;
  if (!(sum > 0)) return std::nullopt;
  return weights;
}

struct Cell {
  std::optional<std::uint32_t> background;
  Block block;
  float x = 0;
  float width = 0;
  float border_width = kDefaultBorderWidth;
  std::uint32_t border_color = 0;
  Offset start = 0;
  bool first_column = false;
  bool last_column = false;
};

struct PlacedRow {
  std::size_t page = 0;
  std::size_t row = 0;
  float top = 0;
  float bottom = 0;
};

struct HeaderCopy {
  std::vector<Cell> cells;
  float height = 0;
};

class TableLayout {
 public:
  TableLayout(Pager& pager, const BodyContext& body, const udf_model::Table& table, Offset start)
      : pager_(pager), body_(body), table_(table), table_start_(start), running_(start) {}

  void run() {
    grid();
    border_ = border_kind(table_.attrs);
    for (std::size_t r = 0; r < table_.rows.size(); ++r) {
      if (!header_row_ && is_header_row(table_.rows[r])) header_row_ = r;
    }
    const std::size_t first_page = pager_.pages.size();
    const float first_y = pager_.y;
    std::vector<Cell> cells;
    for (std::size_t r = 0; r < table_.rows.size(); ++r) {
      cells.clear();
      layout_row(table_.rows[r], cells);
      float height = 0;
      for (const Cell& c : cells) height = std::max(height, c.block.height);
      if (!(height > kMinRowHeight)) continue;
      if (header_row_ == r) header_copy_ = HeaderCopy{cells, height};
      place_row(r, cells, height);
    }
    add_guides(first_page, first_y);
  }

 private:
  // Column count, table width and position, column widths and edges.
  void grid() {
    std::uint64_t widest = table_.rows.empty() ? 1 : 0;
    for (const udf_model::TableRow& row : table_.rows) {
      std::uint64_t sum = 0;
      for (const udf_model::TableCell& cell : row.cells) sum += cell_span(cell);
      widest = std::max(widest, sum);
    }
    // A table has at most as many grid columns as its column count can say,
    // however large the spans of its cells: the grid's lists stay bounded.
    columns_ = static_cast<std::size_t>(
        std::clamp<std::uint64_t>(std::max<std::uint64_t>(table_.column_count, widest), 1, kMaxGridColumns));

    const PageGeometry& page = body_.page;
    float width = page.content_width;
    float x = page.left;
    if (body_.options.optimized) {
      const std::string* fill = attr(table_.attrs, "fillMajorSpace");
      const auto p = fill ? udf_model::parse_length(*fill) : std::nullopt;
      if (p && *p > 0 && *p < 100) {
        width = std::max(page.content_width * *p / 100.0f, 1.0f);
        x = page.left + (page.content_width - width) * 0.5f;
      }
    }
    table_x_ = x;

    float sum = 0;
    const auto weights = column_weights(table_.attrs, columns_, sum);
    edges_.resize(columns_ + 1);
    prefix_.resize(columns_ + 1);
    edges_[0] = x;
    prefix_[0] = 0;
    const float equal = width / static_cast<float>(columns_);
    for (std::size_t i = 0; i < columns_; ++i) {
      const float w = weights ? width * (*weights)[i] / sum : equal;
      edges_[i + 1] = edges_[i] + w;
      prefix_[i + 1] = prefix_[i] + static_cast<double>(w);
    }
  }

  void layout_row(const udf_model::TableRow& row, std::vector<Cell>& out) {
    std::uint64_t column = 0;
    float x = table_x_;
    for (const udf_model::TableCell& source : row.cells) {
      const std::uint64_t span = cell_span(source);
      const std::uint64_t end = std::min<std::uint64_t>(column + span, columns_);
      Cell& cell = out.emplace_back();
      cell.x = x;
      // A cell right of the grid is 1 pt wide and drawn where the row ends.
      cell.width = column >= columns_ ? 1.0f
                                      : std::max(static_cast<float>(prefix_[end] - prefix_[column]), 1.0f);
      if (body_.options.optimized) {
        const std::string* background = attr(source.attrs, "background");
        const auto color = background ? udf_model::Color::from_udf_int(*background) : std::nullopt;
        if (color && *color != udf_model::Color::white()) cell.background = color->rgb();
      }
      if (const std::string* width = attr(source.attrs, "borderWidth")) {
        if (const auto w = udf_model::parse_length(*width); w && *w > 0) cell.border_width = *w;
      }
      if (const std::string* color = attr(source.attrs, "borderColor")) {
        if (const auto c = udf_model::Color::from_udf_int(*color)) cell.border_color = c->rgb();
      }
      layout_content(source, cell);
      cell.first_column = column == 0;
      cell.last_column = column + span >= columns_;
      column += span;
      x += cell.width;
    }
  }

  // The cell's paragraphs into its block, with list counters of its own.
  // Elements the cell does not draw (nested tables, containers, page breaks)
  // still move the running offset past the characters they hold.
  void layout_content(const udf_model::TableCell& source, Cell& cell) {
    cell.start = running_;
    ListCounters counters;
    for (const udf_model::Element& child : source.children) {
      const auto* p = child.paragraph();
      if (p == nullptr) {
        leaf_walk_end::walk(child, running_);
        continue;
      }
      marker_.clear();
      if (p->numbered) {
        marker_ = list_number_for(counters, list_level(*p), number_type(*p));
      } else {
        counters.reset();
      }
      const auto span = element_run_span(child);
      const Offset start = span ? span->start : running_;
      layout_paragraph_into(cell.block, *p, body_.text, body_.resolver, cell.x, cell.x + cell.width, body_.options,
                            start, marker_, cell.x, body_.scratch);
      running_ = span ? span->end : udf_model::offset_end(start, 1);
    }
  }

  void place_row(std::size_t r, std::vector<Cell>& cells, float height) {
    const std::size_t pages_before = pager_.pages.size();
    pager_.ensure(height);
    // The repeated header asks for no room: the row below it may reach past
    // the band.
    if (header_row_ && header_copy_ && pager_.pages.size() > pages_before && r != *header_row_) {
      draw_row(header_copy_->cells, pager_.y, header_copy_->height, r, true);
      pager_.y += header_copy_->height;
    }
    const float top = pager_.y;
    draw_row(cells, top, height, r, false);
    placed_.push_back({pager_.pages.size(), r, top, top + height});
    pager_.y += height;
  }

  void draw_row(std::vector<Cell>& cells, float top, float height, std::size_t r, bool header_form) {
    Page& page = pager_.page;
    const bool first_on_page =
        placed_.empty() || std::abs(top - pager_.top_of(pager_.page_number())) <= kBandTopSlack;
    const bool last_row = r + 1 == table_.rows.size();
    for (Cell& cell : cells) {
      if (!header_form) page.cells.push_back({cell.x, cell.x + cell.width, top, top + height, cell.start});
      if (cell.background) page.shading.push_back({cell.x, top, cell.width, height, *cell.background});
      if (header_form) {
        stamp_block(cell.block, page, top, StampForm{false, false, false});
      } else {
        move_block(std::move(cell.block), page, top);
      }
      const std::uint8_t sides = border_sides(cell, first_on_page, last_row, header_form);
      if (sides != 0) page.borders.push_back({cell.x, top, cell.width, height, cell.border_width, cell.border_color, sides});
    }
  }

  // Each cell draws its right and bottom edges, the first column adds the
  // left edge, and the top edge is drawn on the table's first row and on the
  // first row of every page, so inner edges are drawn once.
  std::uint8_t border_sides(const Cell& cell, bool first_on_page, bool last_row, bool header_form) const {
    using B = BorderBox;
    const std::uint8_t left = cell.first_column ? B::kLeft : 0;
    const std::uint8_t right = cell.last_column ? B::kRight : 0;
    switch (border_) {
      case BorderKind::None:
        return 0;
      case BorderKind::Outer:
        if (header_form) return B::kTop | left | right;
        return left | right | (first_on_page ? B::kTop : 0) | (last_row ? B::kBottom : 0);
      case BorderKind::Rows:
        if (header_form) return B::kTop | B::kBottom | left | right;
        return B::kBottom | (first_on_page ? B::kTop : 0) | left | right;
      case BorderKind::Cells:
        if (header_form) return B::kTop | B::kRight | B::kBottom | left;
        return B::kRight | B::kBottom | (first_on_page ? B::kTop : 0) | left;
    }
    return 0;
  }

  // One guide per page the table covers, with the rows placed there.
  void add_guides(std::size_t first_page, float first_y) {
    const std::size_t current = pager_.pages.size();
    // One array of edges for every page's guide: a table of many columns
    // over many pages holds its edges once.
    const Shared<std::vector<float>> edges(edges_);
    auto placed = placed_.begin();
    for (std::size_t p = first_page; p <= current; ++p) {
      const float y_top = p == first_page ? first_y : pager_.top_of(p + 1);
      const float y_bot = p == current ? pager_.y : pager_.bottom_of(p + 1);
      TableGuide guide;
      for (; placed != placed_.end() && placed->page == p; ++placed) {
        guide.rows.push_back({placed->row, placed->top, placed->bottom});
      }
      if (!(y_bot > y_top + kEmptyGuideSlack)) continue;
      guide.x = edges;
      guide.table_start = table_start_;
      guide.y_top = y_top;
      guide.y_bot = y_bot;
      Page& page = p == current ? pager_.page : pager_.pages[p];
      page.table_guides.push_back(std::move(guide));
    }
  }

  Pager& pager_;
  const BodyContext& body_;
  const udf_model::Table& table_;
  Offset table_start_;
  Offset running_;

  std::size_t columns_ = 1;
  float table_x_ = 0;
  std::vector<float> edges_;    // E: column edges, left first
  std::vector<double> prefix_;  // column widths summed from the left
  BorderKind border_ = BorderKind::Cells;
  std::optional<std::size_t> header_row_;
  std::optional<HeaderCopy> header_copy_;
  std::vector<PlacedRow> placed_;
  std::string marker_;
};

}  // namespace

void layout_table(Pager& pager, const BodyContext& body, const udf_model::Table& table, Offset start_offset) {
  TableLayout(pager, body, table, start_offset).run();
}

}  // namespace layout
