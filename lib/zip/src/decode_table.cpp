/*
 * Turns a list of code lengths into the lookup table a decoder indexes with its next input bits.
 * Three arrays computed at compile time hold each symbol's entry without its length. `build_table`
 * checks that the lengths form a usable code, sorts the symbols canonically, then walks the codes
 * in order and ORs each length into the entries it fills. The exported builders differ only in
 * array, root width, capacity and tolerance of incomplete codes.
 */
#include "decode_table.h"

#include <array>

#include "base/panic.h"
#include "deflate_format.h"

namespace zip {
namespace {

using namespace format;

// Bits 0..7 stay zero so that `build_table` can OR the length in. Symbol 265 (base 11, one extra
// bit) gives 0xB0900.
constexpr std::uint32_t make_entry(std::uint32_t kind, std::uint32_t extra, std::uint32_t value) {
  return kind << 8 | extra << 11 | value << 16;
}

// What each symbol decodes to, without its code length.
constexpr std::array<std::uint32_t, kNumLitlenSymbols> make_litlen_templates() {
  std::array<std::uint32_t, kNumLitlenSymbols> t{};
  for (unsigned s = 0; s < 256; ++s) t[s] = make_entry(kLiteral, 0, s);
  t[kEndOfBlock] = make_entry(kEndOfBlockCode, 0, 0);
  for (unsigned i = 0; i < kLengthBase.size(); ++i)
    t[kFirstLengthSymbol + i] = make_entry(kLength, kLengthExtra[i], kLengthBase[i]);
  // The fixed code gives these two symbols lengths, so they occupy slots; kInvalid makes the
  // decoder reject them.
  t[286] = t[287] = make_entry(kInvalid, 0, 0);
  return t;
}
constexpr std::array<std::uint32_t, kNumDistSymbols> make_dist_templates() {
  std::array<std::uint32_t, kNumDistSymbols> t{};
  for (unsigned i = 0; i < kDistBase.size(); ++i) t[i] = make_entry(kLiteral, kDistExtra[i], kDistBase[i]);
  t[30] = t[31] = make_entry(kInvalid, 0, 0);
  return t;
}
constexpr std::array<std::uint32_t, kNumPrecodeSymbols> make_precode_templates() {
  std::array<std::uint32_t, kNumPrecodeSymbols> t{};
  for (unsigned s = 0; s < kNumPrecodeSymbols; ++s) t[s] = make_entry(kLiteral, 0, s);
  return t;
}

constexpr auto kLitlenTemplates = make_litlen_templates();
constexpr auto kDistTemplates = make_dist_templates();
constexpr auto kPrecodeTemplates = make_precode_templates();

bool build_table(const std::uint8_t* lengths, unsigned num_symbols, const std::uint32_t* templates,
                 unsigned root, bool allow_incomplete, std::uint32_t* table, std::size_t capacity) {
  // Lengths index this array, so none may exceed 15.
  unsigned count[kMaxCodeLength + 1] = {};
  for (unsigned s = 0; s < num_symbols; ++s) ++count[lengths[s]];
  count[0] = 0;
  unsigned num_codes = 0;
  for (unsigned len = 1; len <= kMaxCodeLength; ++len) num_codes += count[len];

  // Kraft: `left` is the number of unused codes of each length in turn.
  int left = 1;
  unsigned max_length = 0;
  for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
    // Lengths 1, 2, 2 take `left` from 1 to 1 to 0: complete. Three one-bit codes give 2 - 3 = -1.
    left = 2 * left - static_cast<int>(count[len]);
    if (left < 0) return false;
    if (count[len] != 0) max_length = len;
  }
  const std::size_t root_size = std::size_t{1} << root;
  if (left > 0) {
    // Two one-bit codes would have brought `left` to 0, so here there is exactly one.
    const bool single_one_bit_code = max_length == 1;
    const bool empty = max_length == 0;
    if (!allow_incomplete || !(single_one_bit_code || empty)) return false;
    const std::uint32_t invalid = make_entry(kInvalid, 0, 0) | 1;
    // A lone one-bit code fills only the even slots; the odd ones keep this entry. A complete code
    // overwrites every slot and needs no prefill.
    for (std::size_t i = 0; i < root_size; ++i) table[i] = invalid;
    if (empty) return true;
  }

  // Symbols in canonical order: by code length, then by symbol.
  unsigned offset[kMaxCodeLength + 2] = {};
  for (unsigned len = 1; len <= kMaxCodeLength; ++len) offset[len + 1] = offset[len] + count[len];
  std::uint16_t sorted[kNumLitlenSymbols];
  for (unsigned s = 0; s < num_symbols; ++s)
    if (lengths[s] != 0) sorted[offset[lengths[s]]++] = static_cast<std::uint16_t>(s);

  unsigned remaining[kMaxCodeLength + 1];
  for (unsigned len = 0; len <= kMaxCodeLength; ++len) remaining[len] = count[len];

  std::uint32_t code = 0;  // the canonical code of the current symbol, first bit highest
  std::size_t next_free = root_size;
  std::uint32_t current_prefix = ~0u;
  std::size_t sub_start = 0;
  unsigned sub_bits = 0;
  for (unsigned i = 0; i < num_codes; ++i) {
    const unsigned sym = sorted[i];
    const unsigned len = lengths[sym];
    const std::uint32_t reversed = reverse_bits(code, len);
    if (len <= root) {
      const std::uint32_t e = templates[sym] | len;
      // Every index whose low `len` bits match gets the entry. With root 10, code 110 reverses to
      // 3 and fills 3, 11, 19 and so on.
      for (std::size_t k = reversed; k < root_size; k += std::size_t{1} << len) table[k] = e;
    } else {
      // Canonical order keeps codes with the same first `root` bits adjacent, so remembering one
      // prefix is enough.
      const std::uint32_t prefix = reversed & static_cast<std::uint32_t>(root_size - 1);
      if (prefix != current_prefix) {
        // A new subtable, as deep as the codes that share this prefix need:
        // they fill its subtree from the left, shortest first.
        sub_bits = len - root;
        int space = 1 << sub_bits;
        // `remaining` still counts the current code. With root 10, one 11-bit and two 12-bit codes
        // left, space goes 2 - 1 = 1, doubles to 2, and the subtable gets 2 bits.
        while (root + sub_bits < max_length) {
          space -= static_cast<int>(remaining[root + sub_bits]);
          if (space <= 0) break;
          ++sub_bits;
          space *= 2;
        }
        sub_start = next_free;
        next_free += std::size_t{1} << sub_bits;
        TAVRIN_ASSERT(next_free <= capacity);
        table[prefix] = make_entry(kSubtable, sub_bits, static_cast<std::uint32_t>(sub_start)) | root;
        current_prefix = prefix;
      }
      // The link already consumes `root` bits, so the entry holds only the rest.
      const unsigned sub_len = len - root;
      const std::uint32_t e = templates[sym] | sub_len;
      for (std::size_t k = reversed >> root; k < (std::size_t{1} << sub_bits); k += std::size_t{1} << sub_len)
        table[sub_start + k] = e;
    }
    --remaining[len];
    ++code;
    // Lengths 1, 2, 2 yield codes 0, 10, 11.
    if (i + 1 < num_codes) code <<= lengths[sorted[i + 1]] - len;
  }
  return true;
}

}  // namespace

bool build_litlen_table(const std::uint8_t* lengths, unsigned num_symbols, std::uint32_t* table) {
  return build_table(lengths, num_symbols, kLitlenTemplates.data(), kLitlenTableBits, true, table,
                     kLitlenTableSize);
}

bool build_dist_table(const std::uint8_t* lengths, unsigned num_symbols, std::uint32_t* table) {
  return build_table(lengths, num_symbols, kDistTemplates.data(), kDistTableBits, true, table,
                     kDistTableSize);
}

// Incomplete codes are refused because the header reader looks up entries without checking their
// kind. Its 3-bit lengths never exceed the 7 root bits, so no subtable is needed.
bool build_precode_table(const std::uint8_t* lengths, std::uint32_t* table) {
  return build_table(lengths, kNumPrecodeSymbols, kPrecodeTemplates.data(), kPrecodeTableBits, false,
                     table, kPrecodeTableSize);
}

}  // namespace zip
