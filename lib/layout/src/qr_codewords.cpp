// Text to codewords: the bit stream of one UTF-8 byte segment, padded to the
// version's level-M capacity, split into blocks, each block followed by its
// Reed-Solomon error correction, and the blocks interleaved.
#include <algorithm>
#include <array>
#include <cstring>

#include "base/panic.h"
#include "qr_symbol.h"

namespace layout::qr::detail {
namespace {

// Level-M block structure per version: `short_blocks` blocks of `short_data`
// data codewords, then `long_blocks` blocks of one codeword more; every block
// carries `ecc` error-correction codewords.
struct Blocks {
  std::uint8_t short_blocks;
  std::uint8_t short_data;
  std::uint8_t long_blocks;
  std::uint8_t ecc;

  int count() const { return short_blocks + long_blocks; }
  int data() const { return short_blocks * short_data + long_blocks * (short_data + 1); }
  int total() const { return data() + count() * ecc; }
};

constexpr std::array<Blocks, kMaxVersion + 1> kLevelM = {{
    {0, 0, 0, 0},
    {1, 16, 0, 10},
    {1, 28, 0, 16},
    {1, 44, 0, 26},
    {2, 32, 0, 18},
    {2, 43, 0, 24},
    {4, 27, 0, 16},
    {4, 31, 0, 18},
    {2, 38, 2, 22},
    {3, 36, 2, 22},
}};

// The stream starts with the ECI indicator 0111 and designator 26 (UTF-8),
// then the byte-mode indicator 0100 and an 8-bit count: 24 bits, so the text
// bytes that follow stay byte-aligned.
constexpr std::uint8_t kHeader0 = 0x71;  // 0111 0001
constexpr std::uint8_t kHeader1 = 0xA4;  // 1010 0100
constexpr int kHeaderBytes = 3;

constexpr int kMaxEcc = 26;
constexpr int kMaxBlocks = 5;
constexpr int kMaxBlockData = 44;

// GF(256) with the primitive polynomial x^8 + x^4 + x^3 + x^2 + 1 (0x11D).
struct Field {
  std::array<std::uint8_t, 512> exp{};
  std::array<std::uint8_t, 256> log{};

  constexpr Field() {
    unsigned x = 1;
    for (int i = 0; i < 255; ++i) {
      exp[i] = static_cast<std::uint8_t>(x);
      log[x] = static_cast<std::uint8_t>(i);
      x <<= 1;
      if (x & 0x100) x ^= 0x11D;
    }
    for (int i = 255; i < 512; ++i) exp[i] = exp[i - 255];
  }

  constexpr std::uint8_t mul(std::uint8_t a, std::uint8_t b) const {
    if (a == 0 || b == 0) return 0;
    return exp[log[a] + log[b]];
  }
};

constexpr Field kField;

// The generator polynomial of `degree` error-correction codewords, the
// product of (x - 2^i) for i below degree, without its leading 1: highest
// remaining power first.
std::array<std::uint8_t, kMaxEcc> generator(int degree) {
  std::array<std::uint8_t, kMaxEcc> g{};
  g[degree - 1] = 1;
  std::uint8_t root = 1;
  for (int i = 0; i < degree; ++i) {
    for (int j = 0; j < degree; ++j) {
      g[j] = kField.mul(g[j], root);
      if (j + 1 < degree) g[j] ^= g[j + 1];
    }
    root = kField.mul(root, 2);
  }
  return g;
}

// The remainder of data(x) · x^degree divided by the generator.
void remainder(std::span<const std::uint8_t> data, std::span<const std::uint8_t> gen,
               std::span<std::uint8_t> out) {
  std::fill(out.begin(), out.end(), 0);
  for (const std::uint8_t b : data) {
    const std::uint8_t factor = b ^ out[0];
    std::copy(out.begin() + 1, out.end(), out.begin());
    out.back() = 0;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] ^= kField.mul(gen[i], factor);
  }
}

}  // namespace

int version_for(std::size_t bytes) {
  if (bytes == 0) return 0;
  for (int v = 1; v <= kMaxVersion; ++v) {
    if (bytes + kHeaderBytes <= static_cast<std::size_t>(kLevelM[v].data())) return v;
  }
  return 0;
}

std::size_t make_codewords(std::string_view text, int version,
                           std::span<std::uint8_t, kMaxCodewords> out) {
  const Blocks& layout = kLevelM[version];
  const int capacity = layout.data();
  TAVRIN_ASSERT(text.size() + kHeaderBytes <= static_cast<std::size_t>(capacity));

  std::array<std::uint8_t, kMaxCodewords> data{};
  data[0] = kHeader0;
  data[1] = kHeader1;
  data[2] = static_cast<std::uint8_t>(text.size());
  if (!text.empty()) std::memcpy(data.data() + kHeaderBytes, text.data(), text.size());
  int n = kHeaderBytes + static_cast<int>(text.size());
  // Four terminator bits and four bits to the byte boundary make one zero
  // byte; a full symbol has room for neither.
  if (n < capacity) data[n++] = 0;
  for (bool first = true; n < capacity; first = !first) data[n++] = first ? 0xEC : 0x11;

  const auto gen = generator(layout.ecc);
  const std::span<const std::uint8_t> gen_span(gen.data(), layout.ecc);
  std::array<std::array<std::uint8_t, kMaxEcc>, kMaxBlocks> ecc{};
  std::array<int, kMaxBlocks> start{};
  std::array<int, kMaxBlocks> length{};
  for (int b = 0, at = 0; b < layout.count(); ++b) {
    start[b] = at;
    length[b] = layout.short_data + (b < layout.short_blocks ? 0 : 1);
    remainder(std::span<const std::uint8_t>(data.data() + at, length[b]), gen_span,
              std::span<std::uint8_t>(ecc[b].data(), layout.ecc));
    at += length[b];
  }

  std::size_t w = 0;
  for (int i = 0; i < kMaxBlockData; ++i) {
    for (int b = 0; b < layout.count(); ++b) {
      if (i < length[b]) out[w++] = data[start[b] + i];
    }
  }
  for (int i = 0; i < layout.ecc; ++i) {
    for (int b = 0; b < layout.count(); ++b) out[w++] = ecc[b][i];
  }
  TAVRIN_ASSERT(w == static_cast<std::size_t>(layout.total()));
  return w;
}

}  // namespace layout::qr::detail
