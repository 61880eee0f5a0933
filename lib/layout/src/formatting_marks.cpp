// Formatting marks, line by line: dots for the leading white space, dots or
// an arrow in each gap between glyphs that are not neighbours in the text,
// dots for trailing spaces and a pilcrow where a line ends its paragraph,
// and a pilcrow on each empty line. Where the glyph outlines are known, the
// gaps run between the inked edges of the letters rather than their advance
// boxes, so that a dot sits in the middle of what the eye sees as the gap.
#include "layout/formatting_marks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "base/numeric.h"
#include "line_grouping.h"

namespace layout {

namespace {

constexpr char32_t kDot = U'\u00B7';
constexpr char32_t kArrow = U'\u2192';
constexpr char32_t kPilcrow = U'\u00B6';
constexpr std::string_view kMarkFamily = "Times New Roman";

constexpr float kDotScale = 1.105f;    // dot size per text size
constexpr float kArrowShare = 0.85f;   // an arrow fills at most this share of its gap and of the text size
constexpr float kMinArrowRoom = 1.5f;  // gap × kArrowShare below this: no arrow
constexpr float kPilcrowScale = 0.85f;
constexpr float kPilcrowGap = 0.06f;  // between the line's end and the pilcrow, per text size
constexpr float kStopLineHeight = 1.05f;
// Ink edges replace advance boxes in a gap wider than kInkMinGap, moving
// each edge by at most kInkReach.
constexpr float kInkMinGap = 0.5f;
constexpr float kInkReach = 2.0f;
// Ink is looked up only on pages whose offsets span fewer characters.
constexpr Offset kInkWindow = 4'000'000;
// The dot's and arrow's vertical centres (em) when their glyphs have no box.
constexpr float kDotCentre = 0.34f;
constexpr float kArrowCentre = 0.25f;

struct MarkGlyph {
  std::optional<font::GlyphId> glyph;  // none: the face lacks the character
  float advance = 0;                   // em
  float centre = 0;                    // em, the middle of the glyph's box
};

struct MarkFace {
  MarkGlyph dot, arrow, pilcrow;
  float space = 0;  // em
};

float advance_em(const font::Font& face, font::GlyphId glyph) {
  const auto advance = face.advance(glyph);
  return advance ? static_cast<float>(*advance) / static_cast<float>(face.units_per_em()) : 0.0f;
}

MarkGlyph mark_glyph(const font::Font& face, char32_t ch, float default_centre) {
  MarkGlyph m;
  m.glyph = face.glyph_for_char(ch);
  m.centre = default_centre;
  if (!m.glyph) return m;
  m.advance = advance_em(face, *m.glyph);
  if (const auto box = face.glyph_bbox(*m.glyph); box && *box) {
    m.centre = (static_cast<float>((*box)->y_min) + static_cast<float>((*box)->y_max)) / 2 /
               static_cast<float>(face.units_per_em());
  }
  return m;
}

MarkFace mark_face(const FontResolver& resolver) {
  const font::Font& face = resolver.resolve(kMarkFamily, false, false);
  MarkFace m;
  // Without units per em no metric means anything: no marks at all.
  if (face.units_per_em() == 0) return m;
  m.dot = mark_glyph(face, kDot, kDotCentre);
  m.arrow = mark_glyph(face, kArrow, kArrowCentre);
  m.pilcrow = mark_glyph(face, kPilcrow, 0);
  if (const auto space = face.glyph_for_char(U' ')) m.space = advance_em(face, *space);
  return m;
}

bool is_blank(char32_t c) { return c == U' ' || c == U'\t'; }

// The smallest and largest inked x of a glyph.
struct Ink {
  float lo = 0;
  float hi = 0;
};

// A line of the page: the glyphs of one baseline (of one table cell).
struct Piece {
  float baseline = 0;
  float size = 0;
  std::span<const GlyphSpan> spans;  // by x, in the page's buffer
  std::optional<std::uint32_t> cell;
};

// Marks one page after another, reusing its buffers.
class PageMarks {
 public:
  PageMarks(std::u32string_view text, const FontResolver& resolver, const MarkFace& face)
      : text_(text), resolver_(resolver), face_(face) {}

  void build(const Page& page, std::vector<GlyphRun>& out) {
    page_ = &page;
    cells_.reset(page.cells);
    collect_pieces();
    measure_ink();
    for (const Piece& piece : pieces_) mark_piece(piece, out);
    mark_empty_lines(out);
  }

 private:
  // The page's lines: its glyph runs (list markers and the like included,
  // which size a line but place nothing) grouped by baseline, one piece per
  // table cell where cells share a baseline.
  void collect_pieces() {
    pieces_.clear();
    spans_.resize(groups_.plan(page_->runs, {}, false));
    groups_.fill(spans_.data());
    for (const detail::PageGroups::Group& group : groups_.groups()) {
      if (group.count == 0) continue;
      const auto spans = std::span<GlyphSpan>(spans_).subspan(group.begin, group.count);
      detail::sort_spans(spans);
      detail::split_by_cell(spans, group.baseline, cells_, cell_of_, scratch_,
                            [&](std::span<GlyphSpan> piece, std::optional<std::uint32_t> cell) {
                              pieces_.push_back({group.baseline, group.size, piece, cell});
                            });
    }
  }

  // Ink is wanted for both glyphs around every gap and for each line's last
  // glyph, and only when the page's offsets lie close enough together.
  void measure_ink() {
    wanted_.clear();
    ink_.clear();
    if (pieces_.empty()) return;
    Offset lo = pieces_.front().spans.front().offset;
    Offset hi = lo;
    for (const Piece& piece : pieces_) {
      for (const GlyphSpan& s : piece.spans) {
        lo = std::min<Offset>(lo, s.offset);
        hi = std::max<Offset>(hi, s.offset);
      }
    }
    if (hi - lo >= kInkWindow) return;
    for (const Piece& piece : pieces_) {
      for (std::size_t i = 1; i < piece.spans.size(); ++i) {
        if (piece.spans[i].offset > piece.spans[i - 1].offset + 1) {
          wanted_.push_back(piece.spans[i - 1].offset);
          wanted_.push_back(piece.spans[i].offset);
        }
      }
      wanted_.push_back(piece.spans.back().offset);
    }
    std::sort(wanted_.begin(), wanted_.end());
    wanted_.erase(std::unique(wanted_.begin(), wanted_.end()), wanted_.end());
    ink_.assign(wanted_.size(), std::nullopt);
    // One bit per offset of the page's window marks the wanted ones; a
    // wanted offset's place among them is the number of bits before it.
    window_lo_ = lo;
    wanted_bits_.assign((hi - lo) / 64 + 1, 0);
    for (const Offset o : wanted_) wanted_bits_[(o - lo) / 64] |= std::uint64_t{1} << ((o - lo) % 64);
    bits_before_.resize(wanted_bits_.size());
    std::uint32_t count = 0;
    for (std::size_t w = 0; w < wanted_bits_.size(); ++w) {
      bits_before_[w] = count;
      count += static_cast<std::uint32_t>(std::popcount(wanted_bits_[w]));
    }

    for (const GlyphRun& run : page_->runs) {
      GlyphBoxes* boxes = nullptr;  // the run's face, resolved once per run, when needed
      for (const Glyph& g : run.glyphs) {
        const auto slot = slot_of(g.offset);
        if (!slot) continue;
        if (boxes == nullptr) boxes = &boxes_of(run);
        if (boxes->face->units_per_em() == 0) break;
        const auto box = boxes->box(g.glyph);
        if (!box) continue;
        const float scale = run.size / static_cast<float>(boxes->face->units_per_em());
        ink_[*slot] = Ink{g.x + static_cast<float>(box->x_min) * scale, g.x + static_cast<float>(box->x_max) * scale};
      }
    }
  }

  // The glyph boxes of one face, read once each: most pages ask for the
  // same letters again and again.
  struct GlyphBoxes {
    const font::Font* face = nullptr;
    std::vector<std::uint8_t> state;  // per glyph: 0 unread, 1 none, 2 known
    std::vector<font::GlyphBox> boxes;

    std::optional<font::GlyphBox> box(font::GlyphId glyph) {
      if (glyph >= state.size()) {
        state.resize(std::size_t{glyph} + 1, 0);
        boxes.resize(std::size_t{glyph} + 1);
      }
      if (state[glyph] == 0) {
        const auto read = face->glyph_bbox(glyph);
        state[glyph] = read && *read ? 2 : 1;
        if (state[glyph] == 2) boxes[glyph] = **read;
      }
      if (state[glyph] == 1) return std::nullopt;
      return boxes[glyph];
    }
  };

  GlyphBoxes& boxes_of(const GlyphRun& run) {
    // The face of the run before is the likeliest.
    if (!(last_face_ && run.family == last_family_ && run.bold == last_bold_ && run.italic == last_italic_)) {
      last_face_ = &resolver_.resolve(run.family, run.bold, run.italic);
      last_family_ = run.family;
      last_bold_ = run.bold;
      last_italic_ = run.italic;
    }
    for (GlyphBoxes& b : faces_) {
      if (b.face == last_face_) return b;
    }
    faces_.push_back({last_face_, {}, {}});
    return faces_.back();
  }

  // The place of a wanted offset among the wanted ones.
  std::optional<std::size_t> slot_of(Offset offset) const {
    if (wanted_.empty() || offset < window_lo_) return std::nullopt;
    const Offset at = offset - window_lo_;
    if (at / 64 >= wanted_bits_.size()) return std::nullopt;
    const std::uint64_t word = wanted_bits_[at / 64];
    const std::uint64_t bit = std::uint64_t{1} << (at % 64);
    if (!(word & bit)) return std::nullopt;
    return bits_before_[at / 64] + static_cast<std::size_t>(std::popcount(word & (bit - 1)));
  }

  std::optional<Ink> ink_of(Offset offset) const {
    const auto slot = slot_of(offset);
    return slot ? ink_[*slot] : std::nullopt;
  }

  char32_t char_at(Offset offset) const { return offset < text_.size() ? text_[offset] : U'\0'; }

  // The marks of one line, collected while it is walked.
  struct LineMarks {
    float baseline = 0;
    float dot_size = 0;
    float dot_width = 0;
    std::vector<Glyph> dots;
    std::vector<GlyphRun> others;  // arrows and pilcrows, each a run of its own
  };

  void add_dot(LineMarks& m, float x) const {
    if (face_.dot.glyph) m.dots.push_back({kNoOffset, x, m.dot_width, *face_.dot.glyph});
  }

  void add_arrow(LineMarks& m, float x, float size, float width) const {
    // Its middle at the height of the dots' middle.
    const float baseline = m.baseline - (face_.dot.centre * m.dot_size - face_.arrow.centre * size);
    m.others.push_back(mark_run(size, baseline, {kNoOffset, x, width, *face_.arrow.glyph}));
  }

  void add_pilcrow(std::vector<GlyphRun>& out, float x, float size, float baseline) const {
    out.push_back(mark_run(size, baseline, {kNoOffset, x, face_.pilcrow.advance * size, *face_.pilcrow.glyph}));
  }

  static GlyphRun mark_run(float size, float baseline, Glyph glyph) {
    GlyphRun run{std::string(kMarkFamily), size, kFormattingMarkColor, kNoHighlight, false, false, {}, baseline};
    run.glyphs.push_back(glyph);
    return run;
  }

  // An arrow across a gap of width `room` starting at x, when there is room
  // for one: at most kArrowShare of the gap and of the text size.
  void arrow_in(LineMarks& m, float x, float room, float size) const {
    const float aw = face_.arrow.advance * size;
    if (!face_.arrow.glyph || !(aw > 0)) return;
    const float k = std::min(room * kArrowShare / aw, kArrowShare);
    if (!(room * kArrowShare >= kMinArrowRoom) || !(k > 0)) return;
    add_arrow(m, x + (room - aw * k) / 2, size * k, aw * k);
  }

  // The first line mark on the piece's baseline that lies in the piece's
  // cell (or outside cells, like the piece).
  std::optional<float> line_start(const Piece& piece) {
    if (!cells_.empty()) cells_.select_row(piece.baseline);
    for (const LineMark& mark : page_->line_marks) {
      if (!detail::same_baseline(mark.baseline, piece.baseline)) continue;
      if (cells_.empty() || cells_.cell_at(mark.x) == piece.cell) return mark.x;
    }
    return std::nullopt;
  }

  void mark_leading(const Piece& piece, LineMarks& m) {
    const GlyphSpan& first = piece.spans.front();
    Offset from = first.offset;
    while (from > 0 && is_blank(char_at(from - 1))) --from;
    if (from == first.offset) return;
    // char_at is blank only inside the text, so the blanks lie in it and
    // `from` is below the glyph's offset.
    const std::u32string_view blanks(text_.data() + from, first.offset - from);
    const auto start = line_start(piece);
    if (!start) return;
    const float s = piece.size;
    const float sw = face_.space * s;
    const bool has_tab = std::find(blanks.begin(), blanks.end(), U'\t') != blanks.end();
    if (!has_tab) {
      // Only the spaces that fit in front of the first glyph, right-aligned
      // against it.
      const float fit = (first.x0 - *start + 0.01f) / std::max(sw, 0.01f);
      const auto keep = std::clamp<std::int64_t>(base::saturate_cast<std::int64_t>(fit), 0,
                                                 base::saturate_cast<std::int64_t>(blanks.size()));
      for (std::int64_t j = keep; j >= 1; --j) {
        add_dot(m, first.x0 - sw * static_cast<float>(j) + (sw - m.dot_width) / 2);
      }
      return;
    }
    std::size_t tabs = 0;
    std::size_t spaces = 0;
    for (const char32_t c : blanks) (c == U'\t' ? tabs : spaces) += 1;
    const float tw = std::max((first.x0 - *start) - sw * static_cast<float>(spaces), 0.0f) /
                     static_cast<float>(std::max<std::size_t>(tabs, 1));
    float x = *start;
    for (const char32_t c : blanks) {
      if (c == U'\t') {
        arrow_in(m, x, tw, s);
        x += tw;
      } else {
        add_dot(m, x + (sw - m.dot_width) / 2);
        x += sw;
      }
    }
  }

  void mark_gap(const GlyphSpan& p, const GlyphSpan& q, float size, LineMarks& m) {
    float gx0 = p.x1;
    float gx1 = q.x0;
    const auto ink_p = ink_of(p.offset);
    const auto ink_q = ink_of(q.offset);
    if (ink_p && ink_q && ink_q->lo > ink_p->hi + kInkMinGap) {
      const float ix0 = std::max(ink_p->hi, p.x1 - kInkReach);
      const float ix1 = std::min(ink_q->lo, q.x0 + kInkReach);
      if (ix1 - ix0 > kInkMinGap) {
        gx0 = ix0;
        gx1 = ix1;
      }
    }
    const Offset end = std::min<Offset>(q.offset, text_.size());
    std::size_t spaces = 0;
    bool tab = false;
    for (Offset i = p.offset + 1; i < end; ++i) {
      tab = tab || text_[i] == U'\t';
      spaces += text_[i] == U' ' ? 1 : 0;
    }
    if (tab) {
      // One arrow for the whole gap, however many tabs.
      arrow_in(m, gx0, gx1 - gx0, size);
      return;
    }
    for (std::size_t j = 0; j < spaces; ++j) {
      add_dot(m, gx0 + (gx1 - gx0) * (static_cast<float>(j) + 0.5f) / static_cast<float>(spaces) - m.dot_width / 2);
    }
  }

  void mark_end(const Piece& piece, LineMarks& m) {
    const GlyphSpan& last = piece.spans.back();
    const float s = piece.size;
    float x = last.x1;
    if (last.offset + 1 < text_.size()) {
      Offset i = last.offset + 1;
      std::size_t spaces = 0;
      while (i < text_.size() && is_blank(text_[i])) spaces += text_[i++] == U' ' ? 1 : 0;
      // A line that wrapped gets nothing at its end.
      if (i < text_.size() && text_[i] != U'\n') return;
      const float sw = face_.space * s;
      for (std::size_t j = 0; face_.dot.glyph && j < spaces; ++j) {
        add_dot(m, x + (sw - m.dot_width) / 2);
        x += sw;
      }
    }
    if (!face_.pilcrow.glyph) return;
    float px = x;
    if (const auto ink = ink_of(last.offset)) px = std::max(px, ink->hi);
    add_pilcrow(m.others, px + s * kPilcrowGap, s * kPilcrowScale, m.baseline);
  }

  void mark_piece(const Piece& piece, std::vector<GlyphRun>& out) {
    LineMarks& m = line_;
    m.dots.clear();
    m.others.clear();
    m.baseline = piece.baseline;
    m.dot_size = piece.size * kDotScale;
    m.dot_width = face_.dot.glyph ? face_.dot.advance * m.dot_size : 0.0f;
    mark_leading(piece, m);
    for (std::size_t i = 1; i < piece.spans.size(); ++i) {
      const GlyphSpan& p = piece.spans[i - 1];
      const GlyphSpan& q = piece.spans[i];
      if (q.offset > p.offset + 1) mark_gap(p, q, piece.size, m);
    }
    mark_end(piece, m);
    if (!m.dots.empty()) {
      GlyphRun dots{std::string(kMarkFamily), m.dot_size, kFormattingMarkColor, kNoHighlight, false, false,
                    std::move(m.dots), m.baseline};
      out.push_back(std::move(dots));
    }
    for (GlyphRun& run : m.others) out.push_back(std::move(run));
  }

  // A pilcrow for every caret stop that has no glyphs on its baseline (in
  // its cell): an empty paragraph.
  void mark_empty_lines(std::vector<GlyphRun>& out) {
    if (!face_.pilcrow.glyph) return;
    for (const CaretStop& stop : page_->caret_stops) {
      std::optional<std::uint32_t> cell;
      if (!cells_.empty()) {
        cells_.select_row(stop.baseline);
        cell = cells_.cell_at((std::min(stop.x0, stop.x1) + std::max(stop.x0, stop.x1)) / 2);
      }
      const bool on_text = std::any_of(pieces_.begin(), pieces_.end(), [&](const Piece& p) {
        return detail::same_baseline(p.baseline, stop.baseline) && p.cell == cell;
      });
      if (on_text) continue;
      add_pilcrow(out, stop.x0, stop.height / kStopLineHeight * kPilcrowScale, stop.baseline);
    }
  }

  std::u32string_view text_;
  const FontResolver& resolver_;
  const MarkFace& face_;
  const Page* page_ = nullptr;
  detail::CellFinder cells_;
  detail::PageGroups groups_;
  std::vector<GlyphSpan> spans_;
  std::vector<std::uint32_t> cell_of_;
  std::vector<GlyphSpan> scratch_;
  std::vector<Piece> pieces_;
  LineMarks line_;  // the line being marked
  std::vector<GlyphBoxes> faces_;
  const font::Font* last_face_ = nullptr;
  std::string last_family_;
  bool last_bold_ = false;
  bool last_italic_ = false;
  std::vector<Offset> wanted_;  // offsets whose ink is wanted, ascending
  Offset window_lo_ = 0;
  std::vector<std::uint64_t> wanted_bits_;
  std::vector<std::uint32_t> bits_before_;
  std::vector<std::optional<Ink>> ink_;
};

}  // namespace

void add_formatting_marks(LayoutResult& layout, std::u32string_view text, const FontResolver& resolver) {
  add_formatting_marks(std::span<Page>(layout.pages), text, resolver);
}

void add_formatting_marks(std::span<Page> pages, std::u32string_view text, const FontResolver& resolver) {
  const MarkFace face = mark_face(resolver);
  std::vector<GlyphRun> marks;
  PageMarks builder(text, resolver, face);
  for (Page& page : pages) {
    marks.clear();
    builder.build(page, marks);
    page.runs.insert(page.runs.end(), std::make_move_iterator(marks.begin()), std::make_move_iterator(marks.end()));
  }
}

}  // namespace layout
