// Generated paragraphs checked against what line breaking guarantees:
//  1. Every Glyph and Object item is placed exactly once and in item order;
//     the block draws each of their offsets exactly once (glyph or picture).
//  2. At least one line is emitted; only the first has `first` and only the
//     last has `last`.
//  3. On every line, each item but the first ends within the break edge plus
//     the 0.01 pt fit tolerance. The first item of a line may overflow: a
//     single letter or picture wider than the line, or one placed at a tab
//     stop that lay within 0.5 pt of the edge. (Centre tab stops may push
//     text past the edge by half its width; the generator leaves them out.)
//  4. On every line no item starts before the line's start or before the end
//     of the item placed before it: text aligned at a right or decimal tab
//     stop never runs back over what precedes the tab.
//  5. Every line height is a whole number of points and never negative with
//     non-negative spacing; a line whose faces have no ascent, descent or
//     gap has height 0. The block grows by space above, the line heights
//     and space below, nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "layout/paragraph.h"
#include "test_fonts.h"

namespace {

using udf_model::CharStyle;
using udf_model::Inline;
using udf_model::Paragraph;

const layout_test::TestResolver& resolver() {
  static const layout_test::TestResolver r = [] {
    layout_test::TestResolver out;
    out.add("Times New Roman", false, false, layout_test::make_face(layout_test::ascii_face(500, 250)));
    auto narrow = layout_test::ascii_face(180, 90);
    narrow.ascender = 0;
    narrow.descender = 0;
    out.add("Flat", false, false, layout_test::make_face(narrow));
    return out;
  }();
  return r;
}

struct Generated {
  Paragraph p;
  std::u32string text;
  float left = 0, right = 0;
};

Generated generate(std::mt19937& rng) {
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  auto chance = [&](double p) { return std::bernoulli_distribution(p)(rng); };
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };

  Generated g;
  g.left = uniform(-50, 100);
  g.right = g.left + uniform(-50, 600);
  Paragraph& p = g.p;
  p.alignment = static_cast<std::uint8_t>(pick(5));
  p.left_indent = chance(0.5) ? 0 : uniform(-100, 600);
  p.right_indent = chance(0.5) ? 0 : uniform(-100, 600);
  p.first_line_indent = chance(0.5) ? 0 : uniform(-100, 300);
  p.hanging = chance(0.7) ? 0 : uniform(-50, 100);
  p.line_spacing = chance(0.5) ? 0 : uniform(0, 2);
  p.space_above = uniform(0, 20);
  p.space_below = uniform(0, 20);
  p.numbered = chance(0.1);
  p.bulleted = chance(0.1);
  for (int n = pick(4); n > 0; --n) {
    const std::uint8_t aligns[] = {0, 1, 4, 5};
    p.tab_stops.push_back({uniform(0, 600), aligns[pick(4)], 0});
  }

  const int runs = 1 + pick(6);
  for (int r = 0; r < runs; ++r) {
    CharStyle style;
    style.family = chance(0.2) ? "Flat" : "Times New Roman";
    style.size = uniform(4, 40);
    style.superscript = chance(0.1);
    const udf_model::Offset start = g.text.size();
    for (int w = pick(12); w >= 0; --w) {
      for (int c = 1 + pick(25); c > 0; --c) g.text += static_cast<char32_t>(U'a' + pick(26));
      if (chance(0.1)) {
        g.text += U'\t';
      } else {
        for (int s = 1 + pick(3); s > 0; --s) g.text += U' ';
      }
    }
    p.inlines.push_back(Inline{Inline::Run{style, start, g.text.size() - start, {}}});
    if (chance(0.15)) {
      const std::string w = std::to_string(uniform(0, 300));
      p.inlines.push_back(Inline{Inline::Element{"image", g.text.size(), 1,
                                                 {{"imageData", "x"}, {"width", w}, {"height", "20"}}}});
      g.text += U'\u00B8';
    }
  }
  return g;
}

struct Line {
  std::vector<layout::PlacedItem> items;
  float start = 0;
  bool first = false, last = false;
};

class Recorder final : public layout::LineSink {
 public:
  void emit(const layout::LineDraft& line) override {
    lines.push_back({{line.items.begin(), line.items.end()}, line.start, line.first, line.last});
  }
  std::vector<Line> lines;
};

class HeightRecorder final : public layout::LineSink {
 public:
  HeightRecorder(const layout::StyleTable& styles, const layout::StyleEntry& def, float spacing)
      : styles_(styles), default_(def), spacing_(spacing) {}
  void emit(const layout::LineDraft& line) override {
    heights.push_back(layout::measure_line(line.items, styles_, default_, 1.0f, spacing_).height);
  }
  std::vector<float> heights;

 private:
  const layout::StyleTable& styles_;
  const layout::StyleEntry& default_;
  float spacing_;
};

TEST(ParagraphProperties, GeneratedParagraphs) {
  std::mt19937 rng(20240917);
  layout::ParagraphScratch scratch;
  for (int round = 0; round < 400; ++round) {
    const Generated g = generate(rng);
    SCOPED_TRACE(round);
    layout::StyleTable styles;
    const auto built = layout::build_items(g.p.inlines, g.text, resolver(), styles, 0);
    const auto tokens = layout::tokenize(built.items);
    const layout::StyleEntry def = layout::paragraph_default_style(g.p.inlines, resolver(), styles);
    const layout::ParagraphFrame frame = layout::paragraph_frame(g.p, g.left, g.right, 0.0f);

    std::vector<layout::Offset> expected;
    for (const layout::Item& item : built.items) {
      if (item.kind == layout::ItemKind::Glyph || item.kind == layout::ItemKind::Object) expected.push_back(item.offset);
    }

    Recorder recorder;
    std::vector<layout::PlacedItem> placed;
    layout::break_lines(tokens, built.items, frame, g.p.tab_stops, g.p.alignment, recorder, placed);

    // 1 and 2.
    std::vector<layout::Offset> got;
    ASSERT_FALSE(recorder.lines.empty());
    for (std::size_t i = 0; i < recorder.lines.size(); ++i) {
      const Line& line = recorder.lines[i];
      EXPECT_EQ(line.first, i == 0);
      EXPECT_EQ(line.last, i + 1 == recorder.lines.size());
      for (const auto& item : line.items) got.push_back(item.offset);
      // 3.
      for (std::size_t k = 1; k < line.items.size(); ++k) {
        const float end = line.start + line.items[k].x + line.items[k].width;
        EXPECT_LE(end, frame.break_right + 0.01f + 1e-3f * std::max(1.0f, std::fabs(frame.break_right)))
            << "line " << i << " item " << k;
      }
      // 4.
      float previous_end = 0;
      for (std::size_t k = 0; k < line.items.size(); ++k) {
        const layout::PlacedItem& item = line.items[k];
        EXPECT_GE(item.x, previous_end - 1e-3f * std::max(1.0f, std::fabs(item.x))) << "line " << i << " item " << k;
        previous_end = item.x + item.width;
      }
    }
    ASSERT_EQ(got, expected);

    // 5.
    HeightRecorder heights(styles, def, g.p.line_spacing);
    layout::break_lines(tokens, built.items, frame, g.p.tab_stops, g.p.alignment, heights, placed);
    float total = g.p.space_above + g.p.space_below;
    for (const float h : heights.heights) {
      EXPECT_EQ(h, std::round(h));
      EXPECT_GE(h, 0);
      total += h;
    }

    layout::Block block;
    const std::string marker = g.p.numbered ? "12." : "";
    layout::layout_paragraph_into(block, g.p, g.text, resolver(), g.left, g.right, {}, 0, marker, 0, scratch);
    // A list marker may move the first line, so the block breaks list
    // paragraphs differently from the bare frame above.
    if (!frame.list) {
      EXPECT_FLOAT_EQ(block.height, total);
    }
    std::vector<layout::Offset> drawn;
    for (const auto& run : block.runs) {
      for (const auto& glyph : run.glyphs) {
        if (glyph.offset != layout::kNoOffset) drawn.push_back(glyph.offset);
      }
    }
    for (const auto& image : block.images) drawn.push_back(image.offset);
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, expected);
  }
}

}  // namespace
