#include "huffman_code.h"

#include <algorithm>

#include "base/panic.h"
#include "deflate_format.h"

namespace zip {
namespace {

constexpr unsigned kMaxSymbols = format::kNumLitlenSymbols;

struct Leaf {
  std::uint32_t freq;
  std::uint16_t symbol;
};

// Depth of every leaf (sorted by frequency, ascending) in an optimal
// Huffman tree, built with two queues: the leaves in order, and the merged
// nodes, which are created in order of weight.
void tree_depths(const Leaf* leaves, unsigned m, unsigned* depth) {
  std::uint64_t weight[kMaxSymbols];
  unsigned parent_of_leaf[kMaxSymbols];
  unsigned parent_of_node[kMaxSymbols];
  unsigned next_leaf = 0, next_node = 0;
  auto take = [&](unsigned new_node) -> std::uint64_t {
    if (next_leaf < m && (next_node >= new_node || leaves[next_leaf].freq <= weight[next_node])) {
      parent_of_leaf[next_leaf] = new_node;
      return leaves[next_leaf++].freq;
    }
    parent_of_node[next_node] = new_node;
    return weight[next_node++];
  };
  for (unsigned k = 0; k + 1 < m; ++k) {
    const std::uint64_t a = take(k);
    weight[k] = a + take(k);
  }
  unsigned node_depth[kMaxSymbols];
  node_depth[m - 2] = 0;
  for (unsigned k = m - 2; k-- > 0;) node_depth[k] = node_depth[parent_of_node[k]] + 1;
  for (unsigned i = 0; i < m; ++i) depth[i] = node_depth[parent_of_leaf[i]] + 1;
}

}  // namespace

void build_code_lengths(const std::uint32_t* freq, unsigned n, unsigned max_length, std::uint8_t* lengths) {
  TAVRIN_ASSERT(n <= kMaxSymbols && n >= 2 && max_length <= format::kMaxCodeLength);
  std::fill(lengths, lengths + n, 0);
  Leaf leaves[kMaxSymbols];
  unsigned m = 0;
  for (unsigned s = 0; s < n; ++s)
    if (freq[s] != 0) leaves[m++] = {freq[s], static_cast<std::uint16_t>(s)};
  if (m < 2) {
    const unsigned used = m == 1 ? leaves[0].symbol : 0;
    lengths[used] = 1;
    lengths[used == 0 ? 1 : 0] = 1;
    return;
  }
  std::sort(leaves, leaves + m, [](const Leaf& a, const Leaf& b) {
    return a.freq != b.freq ? a.freq < b.freq : a.symbol < b.symbol;
  });

  unsigned depth[kMaxSymbols];
  tree_depths(leaves, m, depth);

  // Count codes per length with the too-long ones cut to the limit, then
  // restore the Kraft equality: lengthen the longest codes below the limit
  // while the code is over-full, then shorten the longest while it has room.
  std::uint32_t count[format::kMaxCodeLength + 1] = {};
  for (unsigned i = 0; i < m; ++i) ++count[std::min(depth[i], max_length)];
  const std::uint64_t full = std::uint64_t{1} << max_length;
  std::uint64_t kraft = 0;
  for (unsigned len = 1; len <= max_length; ++len) kraft += std::uint64_t{count[len]} << (max_length - len);
  while (kraft > full) {
    unsigned len = max_length - 1;
    while (count[len] == 0) --len;
    --count[len];
    ++count[len + 1];
    kraft -= std::uint64_t{1} << (max_length - len - 1);
  }
  while (kraft < full) {
    unsigned len = max_length;
    while (count[len] == 0) --len;
    --count[len];
    ++count[len - 1];
    kraft += std::uint64_t{1} << (max_length - len);
  }

  // The least frequent symbols take the longest codes.
  unsigned i = 0;
  for (unsigned len = max_length; len >= 1; --len)
    for (std::uint32_t k = 0; k < count[len]; ++k) lengths[leaves[i++].symbol] = static_cast<std::uint8_t>(len);
}

void build_codes(const std::uint8_t* lengths, unsigned n, std::uint16_t* codes) {
  unsigned count[format::kMaxCodeLength + 1] = {};
  for (unsigned s = 0; s < n; ++s) ++count[lengths[s]];
  count[0] = 0;
  std::uint32_t next[format::kMaxCodeLength + 1] = {};
  std::uint32_t code = 0;
  for (unsigned len = 1; len <= format::kMaxCodeLength; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  for (unsigned s = 0; s < n; ++s) {
    const unsigned len = lengths[s];
    codes[s] = len == 0 ? 0 : static_cast<std::uint16_t>(format::reverse_bits(next[len]++, len));
  }
}

}  // namespace zip
