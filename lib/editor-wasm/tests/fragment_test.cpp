// The paste fragment reader against a writer of the page's format, whole and
// cut at every byte, and against lengths meant to wrap its position.
#include "editor_wasm/fragment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace editor_wasm {
namespace {

// Writes fragments as the page does.
class Writer {
 public:
  Writer& u8(std::uint8_t v) {
    out.push_back(v);
    return *this;
  }
  Writer& u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  Writer& f32(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return u32(bits);
  }
  Writer& str(std::string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
    return *this;
  }
  Writer& para_style(std::uint8_t align, float left, std::string_view code, std::uint8_t level) {
    u8(1).u8(align).f32(left).f32(2).f32(3).f32(4).f32(5).f32(6).f32(7).u8(1).u8(0).str(code).u8(level);
    return *this;
  }
  Writer& run(std::string_view text, std::string_view family, float size, std::uint8_t flags, std::uint32_t fg,
              std::uint32_t bg) {
    return str(text).str(family).f32(size).u8(flags).u32(fg).u32(bg);
  }
  std::vector<std::uint8_t> out;
};

// Two paragraphs (one styled with a list code, one plain), a table of rows
// with 2 and 3 cells (the short row padded), and a last paragraph.
std::vector<std::uint8_t> sample() {
  Writer w;
  w.u32(4);
  w.u8(0).para_style(2, 1.5f, "1.a)", 0).u32(2);
  w.run("Kalın ", "Arial", 14, 1, 0xFF0000, 0xFFFFFF).run("düz", "", 0, 0, 0, 0xFFFFFF);
  w.u8(0).u8(0).u32(1).run("ikinci", "Courier New", 10, 2 | 4, 0x00FF00, 0x0000FF);
  w.u8(1).u32(2).u32(3).u32(2).f32(1).f32(2).str("all");
  for (int cell = 0; cell < 6; ++cell) {
    if (cell == 2) {
      w.u32(0);  // the padded cell of the short first row
      continue;
    }
    w.u32(1).u8(0).u32(1).run("h" + std::to_string(cell), "", 0, 0, 0, 0xFFFFFF);
  }
  w.u8(0).para_style(9, -2, "ab", 1).u32(0);
  return w.out;
}

TEST(Fragment, ReadsWhatThePageWrites) {
  const auto blocks = read_fragment(sample(), {});
  ASSERT_EQ(blocks.size(), 4u);
  const auto& first = std::get<FragPara>(blocks[0].node);
  ASSERT_TRUE(first.style.has_value());
  EXPECT_EQ(first.style->align, 2);
  EXPECT_EQ(first.style->left, 1.5f);
  EXPECT_EQ(first.style->hanging, 7.0f);
  EXPECT_TRUE(first.style->bulleted);
  EXPECT_EQ(first.style->list_code, "1.a)");
  EXPECT_EQ(first.style->level, 1) << "a level below 1 reads as 1";
  ASSERT_EQ(first.runs.size(), 2u);
  EXPECT_EQ(first.runs[0].text, "Kalın ");
  EXPECT_EQ(first.runs[0].style.family, "Arial");
  EXPECT_EQ(first.runs[0].style.size, 14.0f);
  EXPECT_TRUE(first.runs[0].style.bold);
  EXPECT_EQ(first.runs[0].style.foreground.rgb(), 0xFF0000u);
  // Family and size not given: the default style's.
  EXPECT_EQ(first.runs[1].style, udf_model::CharStyle::default_style());
  const auto& second = std::get<FragPara>(blocks[1].node);
  EXPECT_FALSE(second.style.has_value());
  EXPECT_TRUE(second.runs[0].style.italic);
  EXPECT_TRUE(second.runs[0].style.underline);
  EXPECT_EQ(second.runs[0].style.background.rgb(), 0x0000FFu);
  const auto& table = std::get<FragTable>(blocks[2].node);
  EXPECT_EQ(table.columns, 3u);
  EXPECT_EQ(table.weights, (std::vector<float>{1, 2}));
  EXPECT_EQ(table.border, "all");
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_TRUE(table.rows[0][2].empty());
  EXPECT_EQ(table.rows[1][2][0].runs[0].text, "h5");
  const auto& last = std::get<FragPara>(blocks[3].node);
  EXPECT_EQ(last.style->align, 0) << "an unknown alignment reads as left";
  EXPECT_FALSE(last.style->list_code.has_value()) << "a code under four characters is no list";
}

TEST(Fragment, MergeModeKeepsTheFlagsAndTakesTheCaretsStyle) {
  udf_model::CharStyle caret;
  caret.family = "Calibri";
  caret.size = 9;
  caret.foreground = udf_model::Color(0x123456);
  caret.underline = true;
  const auto blocks = read_fragment(sample(), {true, caret});
  const auto& first = std::get<FragPara>(blocks[0].node);
  EXPECT_FALSE(first.style.has_value());
  const auto& run = first.runs[0].style;
  EXPECT_EQ(run.family, "Calibri");
  EXPECT_EQ(run.size, 9.0f);
  EXPECT_EQ(run.foreground.rgb(), 0x123456u);
  EXPECT_TRUE(run.bold);
  EXPECT_FALSE(run.underline) << "the fragment's own flags";
}

TEST(Fragment, EveryCutKeepsWhatPrecedesIt) {
  const auto whole = sample();
  const auto full = read_fragment(whole, {});
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    const std::vector<std::uint8_t> part(whole.begin(), whole.begin() + cut);
    const auto blocks = read_fragment(part, {});
    ASSERT_LE(blocks.size(), full.size()) << cut;
    // Every block but the one the cut falls in is read as written.
    for (std::size_t i = 0; i + 1 < blocks.size(); ++i) ASSERT_EQ(blocks[i], full[i]) << cut;
  }
  EXPECT_EQ(read_fragment(whole, {}), full);
}

TEST(Fragment, StatedCountsAndLengthsReserveNothing) {
  // Counts at their limits with nothing behind them give nothing.
  Writer w;
  w.u32(0xFFFFFFFF).u8(1).u32(0xFFFFFFFF).u32(0xFFFFFFFF).u32(0xFFFFFFFF);
  const auto blocks = read_fragment(w.out, {});
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_TRUE(std::get<FragTable>(blocks[0].node).rows.empty());
  EXPECT_EQ(std::get<FragTable>(blocks[0].node).columns, kMaxFragmentColumns);

  // A string length near 2^32 moves the position past the end, never around
  // it: the bytes after it are not read again.
  FragRd r(w.out);
  r.u32();
  const std::string s = r.str();
  EXPECT_EQ(s.size(), w.out.size() - 8);
  EXPECT_TRUE(r.exhausted());
  EXPECT_EQ(r.u32(), 0u);
  EXPECT_EQ(r.str(), "");
  EXPECT_EQ(r.position(), std::uint64_t{0xFFFFFF01} + 8);

  // Not-finite numbers read 0; invalid UTF-8 becomes U+FFFD.
  Writer nan;
  nan.u32(1).u8(0).u8(1).u8(0).f32(std::numeric_limits<float>::infinity()).f32(std::nanf(""));
  nan.f32(0).f32(0).f32(0).f32(0).f32(0).u8(0).u8(0).str("").u8(1).u32(1);
  nan.str("\xff").str("").f32(std::nanf("")).u8(0).u32(0).u32(0);
  const auto odd = read_fragment(nan.out, {});
  const auto& para = std::get<FragPara>(odd.at(0).node);
  EXPECT_EQ(para.style->left, 0.0f);
  EXPECT_EQ(para.style->right, 0.0f);
  EXPECT_EQ(para.runs.at(0).text, "\xEF\xBF\xBD");
  EXPECT_EQ(para.runs.at(0).style.size, 12.0f);
}

}  // namespace
}  // namespace editor_wasm
