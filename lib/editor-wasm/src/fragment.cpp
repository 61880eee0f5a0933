/*
 * Turns the bytes of a pasted fragment into blocks of paragraphs and tables. A single reader is
 * passed down through the nested read functions, and its position is the only thing that says
 * which field comes next, so fields must be read in the written order even when their values are
 * dropped. Input that ends early yields zeros and empty strings instead of an error. Counts are
 * capped, and the loops also stop once the reader is exhausted.
 */
#include "editor_wasm/fragment.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/utf8.h"

namespace editor_wasm {

std::uint8_t FragRd::u8() {
  if (pos_ >= bytes_.size()) return 0;
  return bytes_[pos_++];
}

std::uint32_t FragRd::u32() {
  std::uint32_t value = 0;
  // Least significant byte first: 01 02 00 00 reads as 513. Bytes missing at the end count as 0.
  for (int i = 0; i < 4; ++i) value |= std::uint32_t{u8()} << (8 * i);
  return value;
}

float FragRd::f32() {
  const std::uint32_t bits = u32();
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return std::isfinite(value) ? value : 0.0f;
}

std::string FragRd::str() {
  // Measured before u32() consumes the length: with three bytes left, the partial length would
  // otherwise be taken for a real one. The min keeps the subtraction from wrapping when an earlier
  // string moved the position past the end.
  const bool length_complete = bytes_.size() - std::min<std::uint64_t>(pos_, bytes_.size()) >= 4;
  const std::uint64_t length = u32();
  if (!length_complete) return {};
  const std::uint64_t start = std::min<std::uint64_t>(pos_, bytes_.size());
  // A length of 100 with 10 bytes left gives those 10 bytes.
  const std::uint64_t available = std::min<std::uint64_t>(length, bytes_.size() - start);
  std::string out(reinterpret_cast<const char*>(bytes_.data() + start), static_cast<std::size_t>(available));
  // 64-bit: a length near 2^32 moves the position past the end, never around.
  pos_ += length;
  return out;
}

namespace {

FragParaStyle read_para_style(FragRd& r) {
  FragParaStyle s;
  const std::uint8_t align = r.u8();
  s.align = align <= 3 ? align : 0;
  s.left = r.f32();
  s.right = r.f32();
  s.first = r.f32();
  s.space_above = r.f32();
  s.space_below = r.f32();
  s.line_spacing = r.f32();
  s.hanging = r.f32();
  s.bulleted = r.u8() == 1;
  s.numbered = r.u8() == 1;
  std::string code = r.str();
  // A code of fewer than four characters is dropped, though its bytes are consumed.
  if (base::utf8_scalar_count(code) >= 4) s.list_code = std::move(code);
  s.level = std::max<std::uint8_t>(r.u8(), 1);
  return s;
}

FragRun read_run(FragRd& r, const PasteMode& mode) {
  FragRun run;
  std::string text = r.str();
  run.text = base::is_valid_utf8(text) ? std::move(text) : base::encode_utf8(base::decode_utf8(text));
  // Everything up to the colours is read before the mode is looked at, so that the next run starts
  // at the right byte in both modes.
  const std::string family = r.str();
  const float size = r.f32();
  const std::uint8_t flags = r.u8();
  const std::uint32_t fg = r.u32();
  const std::uint32_t bg = r.u32();
  auto& s = run.style;
  if (mode.merge) {
    s = mode.caret_style;
  } else {
    s = udf_model::CharStyle::default_style();
    if (!family.empty()) s.family = base::is_valid_utf8(family) ? family : base::encode_utf8(base::decode_utf8(family));
    if (size > 0) s.size = size;
    s.foreground = udf_model::Color(fg);
    s.background = udf_model::Color(bg);
  }
  // These flags apply in merge mode too, over the caret's style: 5 is bold and underline, and
  // clears the other four.
  s.bold = flags & 1;
  s.italic = flags & 2;
  s.underline = flags & 4;
  s.strikethrough = flags & 8;
  s.superscript = flags & 16;
  s.subscript = flags & 32;
  return run;
}

FragTable read_table(FragRd& r, const PasteMode& mode) {
  FragTable t;
  const std::uint32_t rows = std::min(r.u32(), kMaxFragmentRows);
  t.columns = std::min(r.u32(), kMaxFragmentColumns);
  const std::uint32_t weights = std::min(r.u32(), kMaxFragmentWeights);
  for (std::uint32_t i = 0; i < weights && !r.exhausted(); ++i) t.weights.push_back(r.f32());
  t.border = r.str();
  for (std::uint32_t row = 0; row < rows && !r.exhausted(); ++row) {
    auto& cells = t.rows.emplace_back();
    for (std::uint32_t col = 0; col < t.columns && !r.exhausted(); ++col) {
      auto& paras = cells.emplace_back();
      const std::uint32_t count = std::min(r.u32(), kMaxCellParagraphs);
      // A cell holds paragraphs only, and read_paste_para never comes back to read_table, so the
      // recursion depth is fixed.
      for (std::uint32_t p = 0; p < count && !r.exhausted(); ++p) paras.push_back(read_paste_para(r, mode));
    }
  }
  return t;
}

}  // namespace

FragPara read_paste_para(FragRd& reader, const PasteMode& mode) {
  FragPara para;
  if (reader.u8() == 1) {
    FragParaStyle style = read_para_style(reader);
    // Merged text takes the formatting of the paragraph it lands in.
    if (!mode.merge) para.style = std::move(style);
  }
  const std::uint32_t runs = std::min(reader.u32(), kMaxParagraphRuns);
  for (std::uint32_t i = 0; i < runs && !reader.exhausted(); ++i) para.runs.push_back(read_run(reader, mode));
  return para;
}

std::vector<FragBlock> read_fragment(std::span<const std::uint8_t> bytes, const PasteMode& mode) {
  FragRd reader(bytes);
  std::vector<FragBlock> blocks;
  const std::uint32_t count = std::min(reader.u32(), kMaxFragmentBlocks);
  for (std::uint32_t i = 0; i < count && !reader.exhausted(); ++i) {
    auto& node = blocks.emplace_back().node;
    if (reader.u8() == 1) {
      node.emplace<FragTable>(read_table(reader, mode));
    } else {
      node.emplace<FragPara>(read_paste_para(reader, mode));
    }
  }
  return blocks;
}

}  // namespace editor_wasm
