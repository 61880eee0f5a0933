// Lookup tables that decode a Huffman code in one or two steps. The first
// `root` bits of the input index the main table; a code longer than that
// finds there a link to a subtable indexed by its remaining bits.
//
// An entry is 32 bits:
//   bits 0..7    code bits to consume (for a link: the root bits)
//   bits 8..10   kind
//   bits 11..15  extra bits that follow the code (lengths, distances), or
//                for a link the number of index bits of its subtable
//   bits 16..31  value: a literal byte, a base length or distance, a
//                code-length symbol, or for a link the subtable's start
#pragma once

#include <cstddef>
#include <cstdint>

namespace zip {

enum EntryKind : std::uint32_t {
  kLiteral = 0,  // also: a valid distance or code-length symbol
  kLength = 1,
  kEndOfBlockCode = 2,
  kSubtable = 3,
  kInvalid = 4,  // a code the stream may not use
};

constexpr std::uint32_t entry_bits(std::uint32_t e) { return e & 0xFF; }
constexpr std::uint32_t entry_kind(std::uint32_t e) { return (e >> 8) & 7; }
constexpr std::uint32_t entry_extra(std::uint32_t e) { return (e >> 11) & 31; }
constexpr std::uint32_t entry_value(std::uint32_t e) { return e >> 16; }

inline constexpr unsigned kLitlenTableBits = 10;
inline constexpr unsigned kDistTableBits = 8;
inline constexpr unsigned kPrecodeTableBits = 7;

// Room for the largest table any accepted code needs. A subtable indexed by
// s bits lies under a complete subtree whose deepest leaf is s levels down,
// so it holds at least s + 1 codes; with s at most 15 - root, `symbols`
// codes can need at most symbols * 2^s / (s + 1) subtable entries.
constexpr std::size_t table_capacity(unsigned symbols, unsigned root) {
  const unsigned s = 15 - root;
  return (std::size_t{1} << root) + symbols * (std::size_t{1} << s) / (s + 1);
}
inline constexpr std::size_t kLitlenTableSize = table_capacity(288, kLitlenTableBits);
inline constexpr std::size_t kDistTableSize = table_capacity(32, kDistTableBits);
inline constexpr std::size_t kPrecodeTableSize = std::size_t{1} << kPrecodeTableBits;

// Each builder takes the code length of every symbol (0: unused) and fails
// on an over-subscribed code and on an incomplete one, except that a
// literal/length or distance code may consist of a single one-bit code and
// a distance code may be empty; unused codes then decode as kInvalid.
bool build_litlen_table(const std::uint8_t* lengths, unsigned num_symbols, std::uint32_t* table);
bool build_dist_table(const std::uint8_t* lengths, unsigned num_symbols, std::uint32_t* table);
bool build_precode_table(const std::uint8_t* lengths, std::uint32_t* table);

}  // namespace zip
