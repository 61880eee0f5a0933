// Greedy line breaking with tab stops.
#include "layout/line_breaking.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"

namespace layout {

namespace {

using udf_model::TabStop;

// A word fits when it ends at most this far past the edge.
constexpr float kFitTolerance = 0.01f;
// A tab stop counts as beyond the edge only past this distance.
constexpr float kTabStopTolerance = 0.5f;
// A listed stop must lie this far beyond the pen to be taken.
constexpr float kTabStopSkip = 0.01f;
constexpr float kDefaultTabGrid = 72.0f;
constexpr float kPastLastStop = 5.0f;

// Indents leave at least the smaller of a quarter of the width and this.
constexpr float kMinTextWidth = 72.0f;

float indent_limit(float width) { return std::max(width - std::min(0.25f * width, kMinTextWidth), 0.0f); }

float finite(float v) { return base::finite_or(v, 0.0f); }

struct PendingTab {
  std::uint8_t align = TabStop::kLeft;
  std::size_t first = 0;  // the first item placed after the tab
  float stop_x = 0;
  float origin = 0;  // where the tab began, relative to the line's start
};

class LineBreaker {
 public:
  LineBreaker(std::span<const Item> items, const ParagraphFrame& frame, std::span<const TabStop> stops,
              std::uint8_t alignment, LineSink& sink, std::vector<PlacedItem>& placed)
      : items_(items), frame_(frame), stops_(stops), alignment_(alignment), sink_(sink), placed_(placed) {
    pen_ = line_start_ = frame.first_start;
  }

  void run(std::span<const Token> tokens) {
    std::size_t i = 0;
    while (i < tokens.size()) {
      const Token& token = tokens[i];
      if (token.kind == TokenKind::Space) {
        float spaces = 0;
        Offset last = token.offset;
        for (; i < tokens.size() && tokens[i].kind == TokenKind::Space; ++i) {
          spaces += tokens[i].width;
          last = tokens[i].offset;
        }
        trailing_ = TrailingSpace{last + 1, pen_ + spaces};
        if (i == tokens.size()) break;
        if (tokens[i].kind == TokenKind::Tab) {
          pen_ += spaces;
          tab(tokens[i]);
        } else {
          word(tokens[i], spaces, next_space_width(tokens, i + 1));
        }
      } else if (token.kind == TokenKind::Word) {
        word(token, 0, next_space_width(tokens, i + 1));
      } else {
        tab(token);
      }
      ++i;
    }
    resolve_pending_tab();
    emit(true, trailing_);
  }

 private:
  static float next_space_width(std::span<const Token> tokens, std::size_t i) {
    return i < tokens.size() && tokens[i].kind == TokenKind::Space ? tokens[i].width : 0.0f;
  }

  bool centred_or_right() const {
    return alignment_ == udf_model::Paragraph::kAlignCentre || alignment_ == udf_model::Paragraph::kAlignRight;
  }

  void word(const Token& token, float spaces, float next_space) {
    const float w = token.width;
    // After a right, decimal or centre stop the word is measured where it
    // will be drawn, and the space after it does not count there: that
    // space lies past the stop, where the text ends.
    const bool aligned = pending_ && aligned_tab_pending();
    const float end = aligned ? aligned_end(spaces, w) : pen_ + spaces + w + next_space;
    if ((placed_count_ != 0 || forced_break_) && end > frame_.break_right + kFitTolerance) {
      resolve_pending_tab();
      emit(false, trailing_);
      new_line();
    } else if (spaces > 0 && (placed_count_ != 0 || centred_or_right())) {
      // Spaces at the start of a left-aligned or justified line are dropped.
      pen_ += spaces;
      if (placed_count_ != 0) ++gaps_;
    }
    const auto word_items = token.items(items_);
    if (placed_count_ == 0 && (aligned ? aligned_end(0, w) : pen_ + w) > frame_.break_right + kFitTolerance) {
      split(word_items);
    } else {
      place_all(word_items);
    }
    trailing_.reset();
  }

  // A word too wide for a line of its own: as many items per line as fit,
  // and at least one.
  void split(std::span<const Item> word_items) {
    for (const Item& item : word_items) {
      if (placed_count_ != 0 && fits_end(item.width) > frame_.break_right + kFitTolerance) {
        resolve_pending_tab();
        emit(false, std::nullopt);
        new_line();
      }
      place(item);
    }
  }

  bool aligned_tab_pending() const {
    return pending_ && (pending_->align == TabStop::kRight || pending_->align == TabStop::kDecimal ||
                        pending_->align == TabStop::kCentre);
  }

  // Where `width` more at the pen ends once placed: at the pen, or where the
  // pending tab will move it.
  float fits_end(float width) const { return aligned_tab_pending() ? aligned_end(0, width) : pen_ + width; }

  // Where the text after a pending right, decimal or centre tab ends once
  // `lead` and then `width` more are added at the pen and the tab is
  // resolved (see resolve_pending_tab).
  float aligned_end(float lead, float width) const {
    const PendingTab& tab = *pending_;
    const float pen = pen_ - line_start_;
    const float begin = tab.first < placed_count_ ? placed_[tab.first].x : pen + lead;
    const float end = pen + lead + width;
    const float stop = tab.stop_x - line_start_;
    const float shift = tab.align == TabStop::kCentre ? std::max(stop - (begin + (end - begin) * 0.5f), tab.origin - begin)
                                                      : std::max(stop - end, tab.origin - begin);
    return line_start_ + end + shift;
  }

  void tab(const Token& token) {
    pen_ += resolve_pending_tab();
    TabTarget target = tab_stop_for(stops_, pen_ - frame_.xl);
    float stop_x = frame_.xl + target.position;
    std::size_t first = placed_count_;
    if (stop_x > frame_.break_right + kTabStopTolerance && (placed_count_ != 0 || forced_break_)) {
      emit(false, trailing_);
      new_line();
      target = tab_stop_for(stops_, frame_.xc - frame_.xl);
      stop_x = frame_.xl + target.position;
      first = 0;
    }
    pending_ = PendingTab{target.align, first, stop_x, pen_ - line_start_};
    // A stop beyond the edge stays on an otherwise empty line; the next word
    // goes to a new one.
    forced_break_ = stop_x > frame_.break_right + kTabStopTolerance;
    pen_ = stop_x;
    trailing_ = TrailingSpace{token.offset + 1, stop_x};
  }

  // Moves the text after a right, decimal or centre tab so that it ends at,
  // or centres on, the stop. Text too wide for the room between the tab and
  // its stop starts where the tab began instead of running back over the
  // text before it. Trailing white space after that text moves with it.
  // Gives the shift.
  float resolve_pending_tab() {
    if (!pending_) return 0;
    const PendingTab tab = *pending_;
    pending_.reset();
    if (tab.first >= placed_count_) return 0;
    const float begin = placed_[tab.first].x;
    const float end = placed_[placed_count_ - 1].x + placed_[placed_count_ - 1].width;
    const float stop = tab.stop_x - line_start_;
    float shift = 0;
    if (tab.align == TabStop::kRight || tab.align == TabStop::kDecimal) {
      shift = std::max(stop - end, tab.origin - begin);
    } else if (tab.align == TabStop::kCentre) {
      shift = std::max(stop - (begin + (end - begin) * 0.5f), tab.origin - begin);
    }
    if (shift != 0) {
      for (std::size_t i = tab.first; i < placed_count_; ++i) placed_[i].x += shift;
      if (trailing_) trailing_->x += shift;
    }
    return shift;
  }

  // Room for `count` more items on the line: the buffer only grows, so
  // that lines are written into it without checks item by item.
  void make_room(std::size_t count) {
    if (placed_count_ + count > placed_.size()) placed_.resize(std::max(2 * placed_.size(), placed_count_ + count));
  }

  void place(const Item& item) {
    make_room(1);
    placed_[placed_count_++] = PlacedItem{item.style, pen_ - line_start_, item.width, gaps_, item.offset,
                                          item.object,  item.height,       item.descent, item.glyph};
    pen_ += item.width;
  }

  // place() for each of a word's items, with the pen kept in a register:
  // written through the member, it would be stored and loaded again for
  // every item, since the items' floats might alias it.
  void place_all(std::span<const Item> word_items) {
    make_room(word_items.size());
    PlacedItem* out = placed_.data() + placed_count_;
    float pen = pen_;
    const float line_start = line_start_;
    const std::uint32_t gaps = gaps_;
    for (const Item& item : word_items) {
      *out++ = PlacedItem{item.style, pen - line_start, item.width, gaps, item.offset,
                          item.object, item.height, item.descent, item.glyph};
      pen += item.width;
    }
    placed_count_ = static_cast<std::size_t>(out - placed_.data());
    pen_ = pen;
  }

  void emit(bool last, std::optional<TrailingSpace> trailing) {
    sink_.emit(LineDraft{std::span<const PlacedItem>(placed_.data(), placed_count_), line_start_, gaps_, last,
                         first_line_, trailing});
    first_line_ = false;
  }

  void new_line() {
    placed_count_ = 0;
    pen_ = line_start_ = frame_.xc;
    gaps_ = 0;
    pending_.reset();
    forced_break_ = false;
    trailing_.reset();
  }

  std::span<const Item> items_;
  const ParagraphFrame& frame_;
  std::span<const TabStop> stops_;
  std::uint8_t alignment_;
  LineSink& sink_;
  std::vector<PlacedItem>& placed_;  // room: the line is its first placed_count_ items
  std::size_t placed_count_ = 0;

  float pen_ = 0;
  float line_start_ = 0;
  std::uint32_t gaps_ = 0;
  std::optional<PendingTab> pending_;
  bool forced_break_ = false;
  bool first_line_ = true;
  std::optional<TrailingSpace> trailing_;
};

}  // namespace

ParagraphFrame paragraph_frame(const udf_model::Paragraph& p, float left, float right, std::optional<float> min_x) {
  left = finite(left);
  right = finite(right);
  const float width = std::max(right - left, 1.0f);
  const float limit = indent_limit(width);
  // With a negative band edge the left bound can exceed the limit; the limit
  // wins then.
  const float li = base::clamp_loose(finite(p.left_indent), -left, limit);
  ParagraphFrame f;
  f.xl = left + li;
  const float ri = base::clamp_loose(finite(p.right_indent), 0.0f, std::max(limit - std::max(li, 0.0f), 0.0f));
  f.xr = std::max(right - ri, f.xl + 1.0f);
  f.break_right = f.xr;
  f.list = p.bulleted || p.numbered;

  const float line_width = std::max(f.xr - f.xl, 0.0f);
  const float lo = f.list ? 0.0f : -f.xl;
  const float hi = std::max(indent_limit(line_width), lo);
  float first = base::clamp_loose(finite(p.first_line_indent), lo, hi);
  if (min_x) first = std::max(first, finite(*min_x) - f.xl);
  f.first_start = f.xl + first;
  f.xc = f.list ? f.xl : f.xl + finite(p.hanging);
  return f;
}

TabTarget tab_stop_for(std::span<const TabStop> stops, float pen) {
  if (stops.empty()) return {(std::floor(pen / kDefaultTabGrid) + 1.0f) * kDefaultTabGrid, TabStop::kLeft};
  for (const TabStop& stop : stops) {
    if (stop.position > pen + kTabStopSkip) return {stop.position, stop.align};
  }
  return {pen + kPastLastStop, TabStop::kLeft};
}

void break_lines(std::span<const Token> tokens, std::span<const Item> items, const ParagraphFrame& frame,
                 std::span<const TabStop> stops, std::uint8_t alignment, LineSink& sink,
                 std::vector<PlacedItem>& placed) {
  LineBreaker(items, frame, stops, alignment, sink, placed).run(tokens);
}

float round_half_away(float v) { return std::round(v); }

LineBox measure_line(std::span<const PlacedItem> items, const StyleTable& styles, const StyleEntry& default_style,
                     float line_height_scale, float line_spacing) {
  LineBox box{default_style.size, default_style.ascent, default_style.descent, default_style.line_gap, 0};
  // Most of a line's items share one style: its entry needs reading only
  // where the style changes (taking the maximum again changes nothing).
  std::uint32_t last_style = kNoObject;
  for (const PlacedItem& item : items) {
    if (item.style != last_style) {
      last_style = item.style;
      const StyleEntry& s = styles[item.style];
      box.size = std::max(box.size, s.size);
      box.ascent = std::max(box.ascent, s.ascent);
      box.descent = std::max(box.descent, s.descent);
      box.line_gap = std::max(box.line_gap, s.line_gap);
    }
    if (item.object != kNoObject) {
      box.descent = std::max(box.descent, item.descent);
      box.ascent = std::max(box.ascent, item.height - item.descent);
    }
  }
  box.height = round_half_away(line_height_scale * (box.ascent + box.descent + box.line_gap)) +
               round_half_away(line_spacing * box.size);
  return box;
}

}  // namespace layout

