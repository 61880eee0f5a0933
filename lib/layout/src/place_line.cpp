// Placing one broken line: alignment, justification, glyph runs, rules and
// objects.
#include <algorithm>
#include <cstddef>
#include <iterator>

#include "layout/paragraph.h"

namespace layout {

namespace {

constexpr float kUnderlineDrop = 0.25f;    // × descent below the baseline
constexpr float kStrikeRise = 0.3f;        // × ascent above the baseline
constexpr float kRuleWidthPerSize = 0.05f;
constexpr float kMinRuleWidth = 0.6f;
constexpr float kObjectBorderWidth = 1.0f;

void add_rules(std::vector<Rule>& rules, const GlyphRun& run, const StyleEntry& style) {
  if (!style.underline && !style.strikethrough) return;
  float x0 = run.glyphs.front().x;
  float x1 = x0;
  for (const Glyph& g : run.glyphs) {
    x0 = std::min(x0, g.x);
    x1 = std::max(x1, g.x + g.advance);
  }
  if (!(x1 > x0)) return;
  const float width = std::max(kRuleWidthPerSize * style.size, kMinRuleWidth);
  const std::uint32_t color = style.foreground.rgb();
  if (style.underline) {
    const float y = run.baseline + kUnderlineDrop * style.descent;
    rules.push_back({x0, y, x1, y, width, color});
  }
  if (style.strikethrough) {
    const float y = run.baseline - kStrikeRise * style.ascent;
    rules.push_back({x0, y, x1, y, width, color});
  }
}

// The glyphs of placed items as a random-access range, so that a vector
// takes them in one allocation and one pass (it learns their count without
// walking them).
struct PlacedGlyphs {
  float origin = 0;
  float extra = 0;  // per justifiable gap

  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Glyph;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Glyph;

    Iterator() = default;
    Iterator(const PlacedItem* at, const PlacedGlyphs* line) : at_(at), line_(line) {}
    Glyph operator*() const {
      return Glyph{at_->offset, line_->origin + at_->x + line_->extra * static_cast<float>(at_->gaps_before),
                   at_->width, at_->glyph};
    }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator was = *this;
      ++at_;
      return was;
    }
    Iterator& operator--() {
      --at_;
      return *this;
    }
    Iterator operator--(int) {
      Iterator was = *this;
      --at_;
      return was;
    }
    Iterator& operator+=(difference_type n) {
      at_ += n;
      return *this;
    }
    Iterator& operator-=(difference_type n) {
      at_ -= n;
      return *this;
    }
    friend Iterator operator+(Iterator a, difference_type n) { return a += n; }
    friend Iterator operator+(difference_type n, Iterator a) { return a += n; }
    friend Iterator operator-(Iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) { return a.at_ - b.at_; }
    Glyph operator[](difference_type n) const { return *(*this + n); }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }
    friend bool operator<(const Iterator& a, const Iterator& b) { return a.at_ < b.at_; }

   private:
    const PlacedItem* at_ = nullptr;
    const PlacedGlyphs* line_ = nullptr;
  };

  Iterator at(const PlacedItem* item) const { return {item, this}; }
};

}  // namespace

LineAlignment place_line(DrawLists out, std::span<const ObjectEntry> objects, std::span<const PlacedItem> items,
                 const StyleTable& styles, float line_start, float right, std::uint8_t alignment, std::uint32_t gaps,
                 bool last, float top, float ascent) {
  // How far the items reach; a left-aligned line has no need of it.
  const auto content = [items] {
    float reach = 0;
    for (const PlacedItem& item : items) reach = std::max(reach, item.x + item.width);
    return reach;
  };
  const float room = right - line_start;
  float shift = 0;
  float extra = 0;  // per justifiable gap
  switch (alignment) {
    case udf_model::Paragraph::kAlignCentre: {
      // Wider than the room: placed like a right-aligned line.
      const float reach = content();
      shift = reach > room ? room - reach : std::max((room - reach) * 0.5f, 0.0f);
      break;
    }
    case udf_model::Paragraph::kAlignRight:
      shift = room - content();
      break;
    case udf_model::Paragraph::kAlignJustified:
      if (!last && gaps > 0) extra = std::max(room - content(), 0.0f) / static_cast<float>(gaps);
      break;
    default:
      break;
  }

  const float baseline = top + ascent;
  if (!items.empty()) out.line_marks.push_back({baseline, line_start + shift});

  GlyphRun* run = nullptr;
  std::uint32_t run_style = 0;
  auto close_run = [&] {
    if (run != nullptr) add_rules(out.rules, *run, styles[run_style]);
    run = nullptr;
  };
  const float origin = line_start + shift;
  std::size_t i = 0;
  while (i < items.size()) {
    const PlacedItem& item = items[i];
    if (item.object != kNoObject) {
      close_run();
      ++i;
      if (item.object >= objects.size()) continue;
      const float x = origin + item.x + extra * static_cast<float>(item.gaps_before);
      const ObjectEntry& object = objects[item.object];
      const float y = baseline - item.height + item.descent;
      out.images.push_back(ImageBox{object.image_data, object.barcode, x, y, item.width, item.height, item.offset,
                                    item.descent});
      if (object.border) {
        out.borders.push_back({x, y, item.width, item.height, kObjectBorderWidth, 0x000000, BorderBox::kAll});
      }
      continue;
    }
    // A run of the glyphs of one style up to the next object or style
    // change, its glyphs written in place.
    close_run();
    run_style = item.style;
    const StyleEntry& s = styles[run_style];
    out.runs.push_back(GlyphRun{s.family, s.size, s.foreground.rgb(), s.background.rgb(), s.bold, s.italic, {},
                                baseline + s.baseline_shift});
    run = &out.runs.back();
    std::size_t stretch = i + 1;
    while (stretch < items.size() && items[stretch].object == kNoObject && items[stretch].style == run_style) ++stretch;
    // Exactly the run's glyphs, each written once: a resize would clear
    // them first, and adding them one by one checks the room every time.
    const PlacedGlyphs placed{origin, extra};
    run->glyphs.assign(placed.at(items.data() + i), placed.at(items.data() + stretch));
    i = stretch;
  }
  close_run();
  return {shift, extra};
}

void draw_line(DrawLists out, const LineContext& context, const LineDraft& line, const LineBox& box, float top) {
  const float baseline = top + box.ascent;
  if (line.items.empty()) {
    out.caret_stops.push_back({line.start, context.right, top, box.height, baseline, context.empty_offset});
  }
  const LineAlignment aligned = place_line(out, context.objects, line.items, context.styles, line.start,
                                           context.right, context.alignment, line.gaps, line.last, top, box.ascent);
  if (line.trailing) {
    // Trailing white space follows every gap of the line, so on a justified
    // line it moves as far as the line's last word.
    const float x = aligned.shift + aligned.gap_extra * static_cast<float>(line.gaps) + line.trailing->x;
    out.caret_stops.push_back({x, x, top, box.height, baseline, line.trailing->offset});
  }
  if (line.first && !context.marker.empty()) {
    const StyleEntry& s = context.default_style;
    GlyphRun marker{s.family, s.size, s.foreground.rgb(), s.background.rgb(), s.bold, s.italic, {}, baseline};
    marker.glyphs.reserve(context.marker.size());
    for (const MarkerGlyph& g : context.marker) marker.glyphs.push_back({kNoOffset, g.x, g.advance, g.glyph});
    out.runs.push_back(std::move(marker));
  }
}

}  // namespace layout
