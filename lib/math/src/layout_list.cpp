// Lists, scripts and the structures of the formula tree; the public entry
// points.
#include <algorithm>
#include <cmath>
#include <limits>

#include "layout_builder.h"
#include "math/parser.h"

namespace math {

namespace detail {

namespace {

// Only a plain character can be an operator. Its scripts are not looked at, so a plus with a
// superscript still gets the operator gaps in list().
bool is_operator(const Atom& atom) {
  const auto* c = atom.as<field::Char>();
  if (c == nullptr) return false;
  switch (c->c) {
    case U'+': case U'-': case U'<': case U'=': case U'>':
    case 0x00B1: case 0x00B7: case 0x00D7: case 0x00F7: case 0x2208: case 0x2213: case 0x221D:
    case 0x2229: case 0x222A: case 0x223C: case 0x2248: case 0x2260: case 0x2261: case 0x2264:
    case 0x2265: case 0x2190: case 0x2192: case 0x21D2:
      return true;
    default:
      return false;
  }
}

// Function names and big operators whose scripts go above and below.
bool takes_limits(const Field& field) {
  if (const auto* f = std::get_if<field::Func>(&field)) {
    static constexpr std::string_view kNames[] = {"lim", "max", "min", "sup", "inf",
                                                  "gcd", "det", "Pr",  "limsup", "liminf"};
    return std::find(std::begin(kNames), std::end(kNames), f->name) != std::end(kNames);
  }
  if (const auto* op = std::get_if<field::BigOp>(&field)) {
    // Every big operator takes limits except these four, whose scripts stay at the right like
    // those of a letter.
    return op->op != 0x222B && op->op != 0x222C && op->op != 0x222D && op->op != 0x222E;
  }
  return false;
}

// A space's width in em: a width that is not finite counts as none, and a
// hand-built tree cannot push the layout past finite numbers.
float space_em(float em) {
  // This test has to come before the clamp, because a NaN passes through std::clamp unchanged. A
  // negative width is allowed and moves the pen back; 5000 em becomes 1000.
  if (!std::isfinite(em)) return 0;
  return std::clamp(em, -1000.0f, 1000.0f);
}

// A NaN fails the first comparison and infinity the second, so the entry points need no separate
// check for finite sizes.
bool valid_size(float size) { return size > 0 && size <= kMaxLayoutSize; }

}  // namespace

// Lays out a list nested in an atom. The step is on path_ only while list() runs, so the carets
// and slots made inside carry the path to this list and the siblings after it do not. Nesting
// depth goes up here, by one for each list entered.
Box Builder::child_list(const List& atoms, PathStep step, float size, std::uint32_t at, std::uint32_t depth) {
  path_.push_back(step);
  const Box box = list(atoms, size, at, depth + 1);
  path_.pop_back();
  return box;
}

// Sets the atoms side by side on one baseline and returns their common box. y grows downwards from
// the baseline, while ascent and descent are distances up and down from it, so a top edge is the
// negated ascent.
Box Builder::list(const List& atoms, float size, std::uint32_t at, std::uint32_t depth) {
  // This bounds the recursion: a list nested deeper takes no room and gets no caret or slot.
  if (depth > kMaxLayoutDepth) return {};
  const PathRef path = current_path();
  // An empty list still takes room, so that it can be seen and entered. At size 100 it is 55 wide
  // with one caret at x 10 and a slot from x 6 to 49, reaching 62 above the baseline and 14 below.
  if (atoms.empty()) {
    caret(at, path, 0, 0.1f * size, -0.62f * size, 0.14f * size);
    slot(at, path, {{}, 0.06f * size, -0.62f * size, 0.43f * size, 0.76f * size});
    return {0.55f * size, 0.62f * size, 0.14f * size};
  }

  // pens_ is one stack shared by all nested lists. This list owns the entries from this index on;
  // an index stays good when a nested list makes the vector grow, which a pointer would not.
  const std::size_t pens = pens_.size();
  const float gap = 0.14f * size;
  float pen = 0;
  bool after_operator = false;
  // Starting from minus infinity lets the first atom set both values, even a negative one, such as
  // the descent of something wholly above the baseline. The list is not empty here, so the
  // infinities do not survive the loop.
  Box box{0, -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    const bool op = is_operator(atoms[i]);
    // One gap before an operator that is not first and one after the last
    // operator of a run, so two operators side by side share one.
    if ((op && i > 0) || (!op && after_operator)) pen += gap;
    // The pen is stored after the gap is added, so caret i stands at the left edge of atom i. For
    // "a+b" at size 100 with a 50 wide, the pens start 0, 64; a leading minus gets no gap before
    // it but 14 after it.
    pens_.push_back(pen);
    const std::uint32_t atom_node = node(at);
    const Box a = atom(atoms[i], size, atom_node, static_cast<std::uint32_t>(i), depth);
    place(atom_node, pen, 0);
    box.ascent = std::max(box.ascent, a.ascent);
    box.descent = std::max(box.descent, a.descent);
    pen += a.width;
    after_operator = op;
  }
  // The end position is stored too: n atoms give n + 1 carets.
  pens_.push_back(pen);
  box.width = pen;

  // Carets keep a minimum height, so one beside a low character such as a dot is still full size.
  // The box returned keeps the real extents.
  const float top = -std::max(box.ascent, 0.62f * size);
  const float bottom = std::max(box.descent, 0.14f * size);
  for (std::size_t i = pens; i < pens_.size(); ++i) {
    caret(at, path, static_cast<std::uint32_t>(i - pens), pens_[i], top, bottom);
  }
  // Gives the stack back as it was found. Without this the enclosing list would take these entries
  // for its own carets.
  pens_.resize(pens);
  return box;
}

// The test is whether a script is present, not whether it has atoms: an empty script goes through
// scripted() and gets its slot from list().
Box Builder::atom(const Atom& atom, float size, std::uint32_t at, std::uint32_t index, std::uint32_t depth) {
  const Style style{atom.bold, atom.italic, atom.font};
  if (!atom.sup && !atom.sub) return field(atom.field, size, at, index, style, depth);
  return scripted(atom, size, at, index, depth);
}

// Lays out the base and its scripts first, since all the shifts depend on the finished boxes, and
// places the nodes afterwards.
Box Builder::scripted(const Atom& atom, float size, std::uint32_t at, std::uint32_t index, std::uint32_t depth) {
  const Style style{atom.bold, atom.italic, atom.font};
  const bool limits = takes_limits(atom.field);
  // With limits the base may have to move sideways to be centred, so it needs a node of its own.
  // Otherwise it stays at the origin and is drawn straight into the atom's node.
  const std::uint32_t base_node = limits ? node(at) : at;
  const Box base = field(atom.field, size, base_node, index, style, depth);

  // Every level of scripts shrinks by the same factor.
  const float script_size = size * constants_.script_percent_scale_down;
  // The 0 for a missing script is never used as a node, because each place() below is guarded by
  // the same condition.
  const std::uint32_t sup_node = atom.sup ? node(at) : 0;
  const Box sup = atom.sup ? child_list(*atom.sup, {index, 0, SlotKind::Superscript}, script_size, sup_node, depth)
                           : Box{};
  const std::uint32_t sub_node = atom.sub ? node(at) : 0;
  const Box sub = atom.sub ? child_list(*atom.sub, {index, 0, SlotKind::Subscript}, script_size, sub_node, depth)
                           : Box{};
  const font::MathConstants& k = constants_;
  Box box = base;

  if (limits) {
    // The widest of the three sets the width and the others are centred in it. With a base 60 wide
    // and a superscript 100 wide, the base moves right by 20.
    float width = base.width;
    if (atom.sup) width = std::max(width, sup.width);
    if (atom.sub) width = std::max(width, sub.width);
    place(base_node, (width - base.width) / 2, 0);
    if (atom.sup) {
      // u is the distance from the base's baseline up to that of the upper limit. With base ascent
      // 70, script descent 10 and a larger constant of 0.1 at size 100, u is 90, so the script's
      // bottom is at 80, 10 clear of the base.
      const float u =
          base.ascent + sup.descent + size * std::max(k.upper_limit_gap_min, k.upper_limit_baseline_rise_min);
      place(sup_node, (width - sup.width) / 2, -u);
      box.ascent = std::max(base.ascent, u + sup.ascent);
    }
    if (atom.sub) {
      const float d = std::max(sub.ascent + base.descent + size * k.lower_limit_gap_min,
                               sub.ascent + size * k.lower_limit_baseline_drop_min - base.descent);
      // Downwards is positive, so d goes in as it is, where the upper limit needs its shift
      // negated.
      place(sub_node, (width - sub.width) / 2, d);
      box.descent = std::max(base.descent, d + sub.descent);
    }
    box.width = width;
    return box;
  }

  // To the right of the base, both at the same x. The box holds the scripts
  // whole: a subscript taller than its shift (x_{\frac{a}{b}}) reaches above
  // the base, and an image cut to the box would lose its top.
  float script_width = 0;
  if (atom.sup) {
    // The largest of three demands wins: the usual shift, staying near the top of a tall base, and
    // keeping the script's bottom above the baseline. At size 100 with a base ascent of 200 and a
    // drop limit of 0.25, the second gives 175.
    const float u = std::max({size * k.superscript_shift_up, base.ascent - size * k.superscript_baseline_drop_max,
                              size * k.superscript_bottom_min + sup.descent});
    place(sup_node, base.width, -u);
    box.ascent = std::max(box.ascent, u + sup.ascent);
    // This is how far the superscript's bottom lies under the baseline. It is usually negative,
    // and then the maximum leaves the descent alone.
    box.descent = std::max(box.descent, sup.descent - u);
    script_width = sup.width;
  }
  if (atom.sub) {
    // A base that reaches far down pushes the subscript lower than the usual shift would.
    const float d = std::max(size * k.subscript_shift_down, base.descent + size * k.subscript_baseline_drop_min);
    place(sub_node, base.width, d);
    box.descent = std::max(box.descent, d + sub.descent);
    box.ascent = std::max(box.ascent, sub.ascent - d);
    // A lone subscript gives its own width, which a negative space can make negative. Taking the
    // maximum with the initial 0 would lose that.
    script_width = atom.sup ? std::max(script_width, sub.width) : sub.width;
  }
  box.width = base.width + script_width;
  return box;
}

// Sends each kind of field to its layout. The style goes only to characters, function names and
// big operators; nested lists get none, as each of their atoms carries its own. index becomes part
// of the path of the lists inside.
Box Builder::field(const Field& f, float size, std::uint32_t at, std::uint32_t index, Style style,
                   std::uint32_t depth) {
  // The cast needs the enumerators of Tag to stand in the same order as the alternatives of Field.
  // A new kind has to be added at the same position in both.
  switch (static_cast<Tag>(f.index())) {
    case Tag::Empty:
      return {};
    case Tag::Space:
      return {space_em(std::get<field::Space>(f).em) * size, 0, 0};
    case Tag::Char:
      return glyph_box(std::get<field::Char>(f).c, size, style, at);
    case Tag::Group:
      return child_list(std::get<field::Group>(f).body, {index, 0, SlotKind::Body}, size, at, depth);
    case Tag::Frac:
      return frac(std::get<field::Frac>(f), size, at, index, depth);
    // sqrt() takes a finished box and its node instead of a list, so root() and layout_sqrt() can
    // share it. The radicand therefore has to be laid out first.
    case Tag::Sqrt: {
      const std::uint32_t radicand_node = node(at);
      const Box radicand =
          child_list(std::get<field::Sqrt>(f).radicand, {index, 0, SlotKind::Radicand}, size, radicand_node, depth);
      return sqrt(radicand, radicand_node, size, at);
    }
    case Tag::Root:
      return root(std::get<field::Root>(f), size, at, index, depth);
    case Tag::Fenced:
      return fenced(std::get<field::Fenced>(f), size, at, index, depth);
    case Tag::Func:
      return func(std::get<field::Func>(f), size, style, at);
    case Tag::BigOp:
      return big_op(std::get<field::BigOp>(f), size, style, at);
    case Tag::Accent:
      return accent(std::get<field::Accent>(f), size, at, index, depth);
    case Tag::Matrix:
      return matrix(std::get<field::Matrix>(f), size, at, index, depth);
  }
  return {};
}

Box Builder::frac(const field::Frac& f, float size, std::uint32_t at, std::uint32_t index, std::uint32_t depth) {
  const std::uint32_t num_node = node(at);
  const Box num = child_list(f.num, {index, 0, SlotKind::Numerator}, size, num_node, depth);
  const std::uint32_t den_node = node(at);
  const Box den = child_list(f.den, {index, 0, SlotKind::Denominator}, size, den_node, depth);
  const font::MathConstants& k = constants_;

  // The margin is added on both sides, so neighbours do not touch the bar. The bar itself is as
  // wide as the wider part.
  const float margin = 0.12f * size;
  const float width = std::max(num.width, den.width);
  // The bar is never thinner than 1, so it does not fade away at small sizes: at size 10 a
  // constant of 0.04 would give 0.4.
  const float t = std::max(size * k.fraction_rule_thickness, 1.0f);
  const float axis = -size * k.axis_height;
  const float rule_top = axis - t / 2;
  // The minimum is the higher position, since up is negative. With size 100, a shift of 0.4, a gap
  // of 0.04, the bar's top at -27 and a descent of 20, the choice is between -40 and -51, and -51
  // keeps the gap.
  const float num_y =
      std::min(-size * k.fraction_numerator_shift_up, rule_top - size * k.fraction_numerator_gap_min - num.descent);
  // The same on the other side: the maximum is the lower position, so a tall denominator is pushed
  // down until its top clears the bar.
  const float den_y = std::max(size * k.fraction_denominator_shift_down,
                               axis + t / 2 + size * k.fraction_denominator_gap_min + den.ascent);
  place(num_node, margin + (width - num.width) / 2, num_y);
  place(den_node, margin + (width - den.width) / 2, den_y);
  rule(at, {margin, rule_top, width, t});
  return {width + 2 * margin, num.ascent - num_y, den_y + den.descent};
}

Box Builder::root(const field::Root& f, float size, std::uint32_t at, std::uint32_t index, std::uint32_t depth) {
  const std::uint32_t index_node = node(at);
  // The degree has a fixed scale of its own and does not use the font's script factor.
  const Box degree = child_list(f.index, {index, 0, SlotKind::Index}, 0.6f * size, index_node, depth);
  const std::uint32_t radical_node = node(at);
  // The radicand hangs under the radical's node, so moving the radical right by x below takes its
  // contents along.
  const std::uint32_t radicand_node = node(radical_node);
  const Box radicand = child_list(f.radicand, {index, 0, SlotKind::Radicand}, size, radicand_node, depth);
  const Box radical = sqrt(radicand, radicand_node, size, radical_node);

  const float raise = 0.52f * radical.ascent;
  // The radical starts before the degree ends, which tucks the degree into its left side: a degree
  // 40 wide puts it at 34. The lower bound keeps some room when the degree is very narrow.
  const float x = std::max(0.85f * degree.width, 0.14f * size);
  place(index_node, 0, -raise);
  place(radical_node, x, 0);
  return {x + radical.width, std::max(radical.ascent, degree.ascent + raise),
          std::max(radical.descent, degree.descent - raise)};
}

Box Builder::fenced(const field::Fenced& f, float size, std::uint32_t at, std::uint32_t index, std::uint32_t depth) {
  const std::uint32_t body_node = node(at);
  const Box body = child_list(f.body, {index, 0, SlotKind::FenceBody}, size, body_node, depth);
  // The fences cover the body, or 0.7 of the size if that is more, and stand out a little. A body
  // of 60 up and 20 down at size 100 gives 96.
  const float height = std::max(body.ascent + body.descent, 0.7f * size) + 0.16f * size;
  // The middle of the body as a y position: 60 up and 20 down give -20, which is 20 above the
  // baseline. Both fences are centred there, so they follow an uneven body.
  const float centre = (body.descent - body.ascent) / 2;
  const font::Font* text = context_.faces[0];
  // The opening fence is at x 0 and can be drawn straight into the parent node. The closing one
  // needs its own node, because its place depends on the widths before it.
  const Box open = delim(f.open, context_.math_font, text, height, centre, size, at);
  const std::uint32_t close_node = node(at);
  const Box close = delim(f.close, context_.math_font, text, height, centre, size, close_node);
  place(body_node, open.width, 0);
  place(close_node, open.width + body.width, 0);
  return {open.width + body.width + close.width, std::max({open.ascent, body.ascent, close.ascent}),
          std::max({open.descent, body.descent, close.descent})};
}

Box Builder::matrix(const field::Matrix& f, float size, std::uint32_t at, std::uint32_t index, std::uint32_t depth) {
  // Everything here costs the cells that exist: a ragged matrix (one long row,
  // many short ones) is not padded to rows x longest row.
  std::size_t columns = 0;
  for (const auto& row : f.rows) columns = std::max(columns, row.size());

  struct Cell {
    std::uint32_t node;
    std::uint32_t column;
    Box box;
  };
  std::vector<Cell> cells;
  // The cells of all rows are in one vector, and row r has those from row_start[r] up to
  // row_start[r + 1]. The extra last entry gives the final row its end.
  std::vector<std::size_t> row_start(f.rows.size() + 1, 0);
  // Minus infinity marks a column with no cell yet, so that a cell of negative width can still set
  // the width. Columns that stay without a cell are set to 0 after the loop.
  std::vector<float> column_width(columns, -std::numeric_limits<float>::infinity());
  // The least ascent and descent of a row, so a row of low or empty content does not collapse.
  std::vector<float> row_ascent(f.rows.size(), 0.4f * size);
  std::vector<float> row_descent(f.rows.size(), 0.15f * size);
  for (std::size_t r = 0; r < f.rows.size(); ++r) {
    row_start[r] = cells.size();
    for (std::size_t c = 0; c < f.rows[r].size(); ++c) {
      // A cell whose index does not fit a path step (beyond four thousand
      // million cells of rows x columns) cannot be addressed and is left out.
      const std::uint64_t cell_index = std::uint64_t{r} * columns + c;
      if (cell_index > std::numeric_limits<std::uint32_t>::max()) break;
      const std::uint32_t cell_node = node(at);
      const Box box = child_list(f.rows[r][c], {index, static_cast<std::uint32_t>(cell_index), SlotKind::Cell}, size,
                                 cell_node, depth);
      cells.push_back({cell_node, static_cast<std::uint32_t>(c), box});
      column_width[c] = std::max(column_width[c], box.width);
      row_ascent[r] = std::max(row_ascent[r], box.ascent);
      row_descent[r] = std::max(row_descent[r], box.descent);
    }
  }
  row_start[f.rows.size()] = cells.size();
  for (float& w : column_width) {
    if (w == -std::numeric_limits<float>::infinity()) w = 0;
  }

  const float row_gap = 0.28f * size;
  const float column_gap = 0.5f * size;
  float height = 0;
  for (std::size_t r = 0; r < f.rows.size(); ++r) height += row_ascent[r];
  for (std::size_t r = 0; r < f.rows.size(); ++r) height += row_descent[r];
  // The guard matters for a matrix without rows, where size() - 1 would wrap to a huge number.
  if (f.rows.size() > 1) height += row_gap * static_cast<float>(f.rows.size() - 1);
  // Rows are centred on a fixed height above the baseline, whatever they contain, so the matrix
  // lines up with the text beside it.
  const float centre = -0.25f * size;

  char32_t open_delim = kNullDelim;
  char32_t close_delim = kNullDelim;
  switch (f.kind) {
    case kParenMatrix: open_delim = U'('; close_delim = U')'; break;
    case kBracketMatrix: open_delim = U'['; close_delim = U']'; break;
    case kBraceMatrix: open_delim = U'{'; close_delim = U'}'; break;
    case kBarMatrix: open_delim = U'|'; close_delim = U'|'; break;
    case kDoubleBarMatrix: open_delim = 0x2016; close_delim = 0x2016; break;
    default: break;
  }
  const font::Font* text = context_.faces[0];
  const Box open = delim(open_delim, context_.math_font, text, height, centre, size, at);

  std::vector<float> column_x(columns, 0);
  float x = open.width;
  for (std::size_t c = 0; c < columns; ++c) {
    column_x[c] = x;
    x += column_width[c] + column_gap;
  }
  // The loop leaves one gap too many after the last column. With an opening fence of 10, columns
  // of 30 and 20 and size 100, x ends at 160, and 160 - 50 - 10 gives 100. With no columns no gap
  // was added, so none is taken off.
  const float content_width = columns > 0 ? x - column_gap - open.width : 0;

  // From the top edge down, each baseline is the row's ascent below y, and y then moves past the
  // descent and the gap.
  float y = centre - height / 2;
  for (std::size_t r = 0; r < f.rows.size(); ++r) {
    const float baseline = y + row_ascent[r];
    for (std::size_t i = row_start[r]; i < row_start[r + 1]; ++i) {
      const Cell& cell = cells[i];
      place(cell.node, column_x[cell.column] + (column_width[cell.column] - cell.box.width) / 2, baseline);
    }
    y = baseline + row_descent[r] + row_gap;
  }

  const std::uint32_t close_node = node(at);
  const Box close = delim(close_delim, context_.math_font, text, height, centre, size, close_node);
  place(close_node, open.width + content_width, 0);
  // The delimiters may come out taller than the rows (a variant rounds the
  // height up); the box holds them.
  return {open.width + content_width + close.width,
          std::max({0.25f * size + height / 2, open.ascent, close.ascent}),
          std::max({height / 2 - 0.25f * size, open.descent, close.descent})};
}

}  // namespace detail

// ---- entry points ------------------------------------------------------------------

namespace {

// delim_box() is handed its fonts directly and has no context to pass on, so its builder gets this
// default one, made on first use and shared by later calls.
const MathContext& empty_context() {
  static const MathContext context;
  return context;
}

}  // namespace

// The size is checked before parsing, so a bad one costs no parse. The empty path makes the parsed
// list the root.
MathLayout typeset(std::string_view text, const MathContext& context, float size) {
  if (!detail::valid_size(size)) return {};
  return layout_list(parse(text), context, size, {});
}

// The list starts at depth 0, and path tells the builder where it stands in a larger tree.
MathLayout layout_list(const List& atoms, const MathContext& context, float size, std::span<const PathStep> path) {
  if (!detail::valid_size(size)) return {};
  detail::Builder builder(context, path);
  const detail::Box box = builder.list(atoms, size, detail::Builder::kRoot, 0);
  return builder.finish(box);
}

// Lays out one field without the scripts of its atom. atom_index goes into the path steps of the
// lists inside, so it has to be the atom's index in its own list for those paths to lead back to
// it.
MathLayout layout_field(const Field& field, const MathContext& context, float size, std::span<const PathStep> path,
                        std::uint32_t atom_index, Style style) {
  if (!detail::valid_size(size)) return {};
  detail::Builder builder(context, path);
  const detail::Box box = builder.field(field, size, detail::Builder::kRoot, atom_index, style, 0);
  return builder.finish(box);
}

MathLayout glyph_box(const MathContext& context, char32_t ch, float size, Style style) {
  if (!detail::valid_size(size)) return {};
  detail::Builder builder(context, {});
  const detail::Box box = builder.glyph_box(ch, size, style, detail::Builder::kRoot);
  return builder.finish(box);
}

MathLayout delim_box(char32_t delim, const font::Font* math_font, const font::Font* text_face, float height,
                     float centre, float size) {
  // height and centre come from the caller here, not from finished boxes, so they need their own
  // check for finite values.
  if (!detail::valid_size(size) || !std::isfinite(height) || !std::isfinite(centre)) return {};
  detail::Builder builder(empty_context(), {});
  const detail::Box box = builder.delim(delim, math_font, text_face, height, centre, size, detail::Builder::kRoot);
  return builder.finish(box);
}

// Puts a radical around a layout that is already finished. The radicand is imported under its own
// node, which sqrt() then treats just as field() would have it treat a fresh one.
MathLayout layout_sqrt(const MathLayout& radicand, const MathContext& context, float size) {
  if (!detail::valid_size(size)) return {};
  detail::Builder builder(context, {});
  const std::uint32_t radicand_node = builder.node(detail::Builder::kRoot);
  builder.import(radicand_node, radicand);
  const detail::Box box = builder.sqrt({radicand.width, radicand.ascent, radicand.descent}, radicand_node, size,
                                       detail::Builder::kRoot);
  return builder.finish(box);
}

}  // namespace math
