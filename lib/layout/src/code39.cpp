/*
 * Turns text into the alternating dark and light bars of a Code 39 barcode, with a check character
 * added. One table holds the symbols, and two indexes computed from it at compile time find a row
 * by character or by check value. Encoding validates the whole text first, so the later steps use
 * table indexes without checking them again. The bars carry relative widths, which can be summed
 * to scale the drawing.
 */
#include "layout/code39.h"

#include <array>
#include <cstdint>

namespace layout::code39 {
namespace {

constexpr std::size_t kElements = 9;
constexpr std::uint8_t kNarrow = 1;
constexpr std::uint8_t kWide = 3;
constexpr std::uint8_t kChecksum = 43;

struct Row {
  char character;
  const char* pattern;
  int check_value;  // -1 for the asterisk
};

// Row order matters: the asterisk must stay last, because kAsterisk is taken from the table size.
// Each pattern has nine elements, three of them wide.
constexpr std::array<Row, 44> kTable = {{
    {'0', "nnnwwnwnn", 0},  {'1', "wnnwnnnnw", 1},  {'2', "nnwwnnnnw", 2},
    {'3', "wnwwnnnnn", 3},  {'4', "nnnwwnnnw", 4},  {'5', "wnnwwnnnn", 5},
    {'6', "nnwwwnnnn", 6},  {'7', "nnnwnnwnw", 7},  {'8', "wnnwnnwnn", 8},
    {'9', "nnwwnnwnn", 9},  {'A', "wnnnnwnnw", 10}, {'B', "nnwnnwnnw", 11},
    {'C', "wnwnnwnnn", 12}, {'D', "nnnnwwnnw", 13}, {'E', "wnnnwwnnn", 14},
    {'F', "nnwnwwnnn", 15}, {'G', "nnnnnwwnw", 16}, {'H', "wnnnnwwnn", 17},
    {'I', "nnwnnwwnn", 18}, {'J', "nnnnwwwnn", 19}, {'K', "wnnnnnnww", 20},
    {'L', "nnwnnnnww", 21}, {'M', "wnwnnnnwn", 22}, {'N', "nnnnwnnww", 23},
    {'O', "wnnnwnnwn", 24}, {'P', "nnwnwnnwn", 25}, {'Q', "nnnnnnwww", 26},
    {'R', "wnnnnnwwn", 27}, {'S', "nnwnnnwwn", 28}, {'T', "nnnnwnwwn", 29},
    {'U', "wwnnnnnnw", 30}, {'V', "nwwnnnnnw", 31}, {'W', "wwwnnnnnn", 32},
    {'X', "nwnnwnnnw", 33}, {'Y', "wwnnwnnnn", 34}, {'Z', "nwwnwnnnn", 35},
    {'-', "nwnnnnwnw", 36}, {'.', "wwnnnnwnn", 37}, {' ', "nwwnnnwnn", 38},
    {'$', "nwnwnwnnn", 39}, {'/', "nwnwnnnwn", 40}, {'+', "nwnnnwnwn", 41},
    {'%', "nnnwnwnwn", 42}, {'*', "nwnnwnwnn", -1},
}};

constexpr char32_t kFirst = 32;
constexpr char32_t kLast = 90;
// Lies above every table index (0 to 43), so it cannot be mistaken for a row.
constexpr std::uint8_t kNone = 0xFF;

// Table index by code point from 32 to 90, kNone for gaps.
constexpr std::array<std::uint8_t, kLast - kFirst + 1> make_index() {
  std::array<std::uint8_t, kLast - kFirst + 1> index{};
  for (auto& i : index) i = kNone;
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    index[static_cast<unsigned char>(kTable[i].character) - kFirst] = static_cast<std::uint8_t>(i);
  }
  return index;
}

constexpr auto kIndex = make_index();

// Index by check value, for the check character.
constexpr std::array<std::uint8_t, kChecksum> make_by_value() {
  std::array<std::uint8_t, kChecksum> by_value{};
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    // The asterisk's -1 must be skipped, as it would index outside the array.
    if (kTable[i].check_value >= 0) by_value[kTable[i].check_value] = static_cast<std::uint8_t>(i);
  }
  return by_value;
}

constexpr auto kByValue = make_by_value();
constexpr std::uint8_t kAsterisk = kTable.size() - 1;

char normalised(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The table index of a text character, or kNone when it cannot be part of a
// text. Bytes of multi-byte UTF-8 sequences are all above 127, so no
// non-ASCII character slips through.
std::uint8_t text_index(char c) {
  const auto code = static_cast<unsigned char>(normalised(c));
  if (code < kFirst || code > kLast) return kNone;
  const std::uint8_t i = kIndex[code - kFirst];
  // The asterisk frames the symbol as start and stop, so it is refused inside a text.
  return i == kAsterisk ? kNone : i;
}

void append_symbol(std::vector<Bar>& bars, std::uint8_t index) {
  const char* pattern = kTable[index].pattern;
  for (std::size_t i = 0; i < kElements; ++i) {
    // Even positions are dark, so a symbol starts and ends with a bar and needs a gap before the
    // next one.
    bars.push_back(Bar{i % 2 == 0, pattern[i] == 'w' ? kWide : kNarrow});
  }
}

}  // namespace

// Unlike encode, this accepts the asterisk, leaving its check value empty, and does not fold lower
// case: 'a' gives nullopt.
std::optional<Entry> lookup(char32_t c) {
  if (c < kFirst || c > kLast) return std::nullopt;
  const std::uint8_t i = kIndex[c - kFirst];
  if (i == kNone) return std::nullopt;
  const Row& row = kTable[i];
  Entry entry{row.character, std::string_view(row.pattern, kElements), std::nullopt};
  if (row.check_value >= 0) entry.check_value = static_cast<std::uint8_t>(row.check_value);
  return entry;
}

bool is_encodable(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (text_index(c) == kNone) return false;
  }
  return true;
}

std::optional<std::vector<Bar>> encode(std::string_view text) {
  if (!is_encodable(text)) return std::nullopt;
  std::vector<Bar> bars;
  // The three extra symbols are the start, the check character and the stop; each symbol is
  // counted with one gap.
  bars.reserve((text.size() + 3) * (kElements + 1));
  const Bar gap{false, kNarrow};
  unsigned sum = 0;
  append_symbol(bars, kAsterisk);
  for (const char c : text) {
    const std::uint8_t i = text_index(c);
    sum += static_cast<unsigned>(kTable[i].check_value);
    bars.push_back(gap);
    append_symbol(bars, i);
  }
  bars.push_back(gap);
  // For "ZZ" the sum is 35 + 35 = 70, and 70 % 43 = 27 selects 'R'.
  append_symbol(bars, kByValue[sum % kChecksum]);
  bars.push_back(gap);
  append_symbol(bars, kAsterisk);
  return bars;
}

// A symbol is 15 units wide (six narrow, three wide), so a one-character text gives 4 * 15 + 3
// gaps = 63.
std::uint32_t total_units(std::span<const Bar> bars) {
  // Saturates rather than wraps for an absurdly long list.
  std::uint64_t total = 0;
  for (const Bar& bar : bars) total += bar.units;
  return total > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(total);
}

}  // namespace layout::code39
