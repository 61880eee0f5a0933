// The paste fragment: the page's block list (paragraphs with runs, tables of
// such paragraphs) as one little-endian byte buffer. Strings are a u32 byte
// length and that many UTF-8 bytes.
//
// Reading never fails: past the end a number reads as 0 and a string is cut
// at the end. A fragment cut short gives what precedes the cut, the item
// being read completed with zeros, and nothing after it: a count read before
// the end names no further items once the bytes are gone, so a few hostile
// bytes cannot stand for millions of empty ones.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "udf_model/char_style.h"

namespace editor_wasm {

// Reading limits; a writer stays within them.
inline constexpr std::uint32_t kMaxFragmentBlocks = 10000;
inline constexpr std::uint32_t kMaxFragmentRows = 1000;
inline constexpr std::uint32_t kMaxFragmentColumns = 200;
inline constexpr std::uint32_t kMaxFragmentWeights = 200;
inline constexpr std::uint32_t kMaxCellParagraphs = 10000;
inline constexpr std::uint32_t kMaxParagraphRuns = 100000;

// A cursor over the fragment's bytes. The position is 64-bit and saturates,
// so that a stated length can never wrap it back over bytes already read.
class FragRd {
 public:
  explicit FragRd(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint8_t u8();
  std::uint32_t u32();
  // Not-finite values read as 0.
  float f32();
  // The stated number of bytes, cut at the end; the position advances by
  // the stated length whatever is left.
  std::string str();
  // Whether every byte has been read (or skipped).
  bool exhausted() const { return pos_ >= bytes_.size(); }
  std::uint64_t position() const { return pos_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t pos_ = 0;
};

struct FragParaStyle {
  std::uint8_t align = 0;  // 0 left, 1 centre, 2 right, 3 justified
  float left = 0, right = 0, first = 0, space_above = 0, space_below = 0, line_spacing = 0, hanging = 0;
  bool bulleted = false;
  bool numbered = false;
  // The text-list format code; none when the fragment's code has fewer than
  // four characters.
  std::optional<std::string> list_code;
  std::uint8_t level = 1;  // at least 1
  bool operator==(const FragParaStyle&) const = default;
};

struct FragRun {
  std::string text;
  udf_model::CharStyle style;
  bool operator==(const FragRun&) const = default;
};

struct FragPara {
  // None without a style in the fragment, and always in merge mode.
  std::optional<FragParaStyle> style;
  std::vector<FragRun> runs;
  bool operator==(const FragPara&) const = default;
};

struct FragTable {
  std::uint32_t columns = 0;  // the stated column count (at most 200)
  std::vector<float> weights;  // as stated; the editor decides what to do with another count
  std::string border;
  // Rows of cells, each a list of paragraphs; a fragment cut short leaves
  // the last row shorter.
  std::vector<std::vector<std::vector<FragPara>>> rows;
  bool operator==(const FragTable&) const = default;
};

struct FragBlock {
  std::variant<FragPara, FragTable> node;
  bool operator==(const FragBlock&) const = default;
};

// How pasted text is styled: as the fragment says, or (merge) in the
// family, size and colours of the caret with the fragment's own flags.
struct PasteMode {
  bool merge = false;
  udf_model::CharStyle caret_style;
};

// One paragraph record at the reader's position.
FragPara read_paste_para(FragRd& reader, const PasteMode& mode);
// The whole fragment.
std::vector<FragBlock> read_fragment(std::span<const std::uint8_t> bytes, const PasteMode& mode);

}  // namespace editor_wasm
