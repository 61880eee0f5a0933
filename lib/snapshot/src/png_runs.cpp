/*
 * Turns a canvas into a complete PNG held in memory. Pixel rows are filtered first, then
 * deflate_runs writes them as literals and repeat matches, and the result gets a zlib header and
 * checksum before put_chunk wraps it. The code tables are built once, on first use, and only read
 * afterwards. BitWriter gathers codes of uneven length into bytes, so its flush must come after
 * the last code, or the tail of the stream would be lost.
 */
#include "png_runs.h"

#include <algorithm>
#include <array>

#include "adler32.h"
#include "zip/crc32.h"

namespace snapshot {

namespace {

// A code as it goes into the stream: `count` bits, first bit lowest.
struct Code {
  std::uint32_t bits = 0;
  std::uint32_t count = 0;
};

// Huffman codes are defined from their top bit down, while the stream fills bytes from the lowest
// bit, so each code is mirrored once here. Symbol 257 has the 7-bit code 1, which becomes 64.
std::uint32_t reversed(std::uint32_t code, std::uint32_t count) {
  std::uint32_t out = 0;
  for (std::uint32_t i = 0; i < count; ++i) out |= ((code >> i) & 1u) << (count - 1 - i);
  return out;
}

// The fixed literal/length code of a symbol (0-287).
Code fixed_code(std::uint32_t symbol) {
  if (symbol < 144) return {reversed(0x30 + symbol, 8), 8};
  if (symbol < 256) return {reversed(0x190 + symbol - 144, 9), 9};
  if (symbol < 280) return {reversed(symbol - 256, 7), 7};
  return {reversed(0xC0 + symbol - 280, 8), 8};
}

struct Tables {
  std::array<Code, 256> literal{};
  // A match of length L (3-258) at distance 1: length symbol, its extra
  // bits, distance code 0 (five zero bits), all in one group.
  std::array<Code, 259> match{};
  Code end{};

  Tables() {
    for (std::uint32_t b = 0; b < 256; ++b) literal[b] = fixed_code(b);
    constexpr std::array<std::uint32_t, 29> kBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    constexpr std::array<std::uint32_t, 29> kExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    // Length 20 falls under base 19 (index 12), so symbol 269 takes 7 bits, the remainder 1 sits
    // above it in 2 extra bits, and 5 distance bits make 14. Searching from the end gives 258 its
    // own symbol without extra bits. Entries 0 to 2 stay empty and must not be used.
    for (std::uint32_t length = 3; length <= 258; ++length) {
      std::size_t i = kBase.size() - 1;
      while (kBase[i] > length) --i;
      const Code symbol = fixed_code(257 + static_cast<std::uint32_t>(i));
      Code c;
      c.bits = symbol.bits | ((length - kBase[i]) << symbol.count);
      c.count = symbol.count + kExtra[i] + 5;
      match[length] = c;
    }
    end = fixed_code(256);
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void put(Code c) {
    // Fewer than 8 bits wait between calls and the longest group is 18, so the accumulator cannot
    // overflow.
    acc_ |= std::uint64_t{c.bits} << count_;
    count_ += c.count;
    while (count_ >= 8) {
      out_.push_back(static_cast<std::uint8_t>(acc_));
      acc_ >>= 8;
      count_ -= 8;
    }
  }
  void flush() {
    if (count_ > 0) out_.push_back(static_cast<std::uint8_t>(acc_));
    acc_ = 0;
    count_ = 0;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t acc_ = 0;
  std::uint32_t count_ = 0;
};

void put_u32be(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::span<const std::uint8_t> data) {
  put_u32be(out, static_cast<std::uint32_t>(data.size()));
  // The CRC covers type and data but not the length, hence the mark taken after the length is
  // written.
  const std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_u32be(out, zip::crc32(std::span<const std::uint8_t>(out).subspan(type_at)));
}

}  // namespace

std::vector<std::uint8_t> deflate_runs(std::span<const std::uint8_t> data) {
  const Tables& t = tables();
  std::vector<std::uint8_t> out;
  out.reserve(data.size() / 16 + 64);
  BitWriter w(out);
  w.put({3, 3});  // final block, fixed code
  const std::size_t n = data.size();
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t b = data[i];
    w.put(t.literal[b]);
    std::size_t j = i + 1;
    while (j < n && data[j] == b) ++j;
    // The run after the literal, as matches one byte back.
    std::size_t run = j - i - 1;
    // For 261 equal bytes, one literal leaves a run of 260: a match of 258, then 2 literals, since
    // a match cannot be shorter than 3.
    while (run >= 3) {
      const std::size_t length = std::min<std::size_t>(run, 258);
      w.put(t.match[length]);
      run -= length;
    }
    for (; run > 0; --run) w.put(t.literal[b]);
    i = j;
  }
  w.put(t.end);
  w.flush();
  return out;
}

std::vector<std::uint8_t> encode_png_rgb_runs(const Canvas& canvas) {
  // Rows filtered with Sub: each byte less the byte one pixel to its left.
  const std::size_t row_bytes = std::size_t{canvas.width()} * 3;
  std::vector<std::uint8_t> rows(canvas.height() * (row_bytes + 1));
  const std::uint8_t* in = canvas.pixels().data();
  std::uint8_t* o = rows.data();
  for (std::uint32_t y = 0; y < canvas.height(); ++y, in += row_bytes) {
    *o++ = 1;
    // The first pixel has no left neighbour and is stored unchanged.
    for (std::size_t k = 0; k < 3 && k < row_bytes; ++k) *o++ = in[k];
    for (std::size_t k = 3; k < row_bytes; ++k) *o++ = static_cast<std::uint8_t>(in[k] - in[k - 3]);
  }

  // zlib: CMF 0x78, FLG 0x01 (fastest, no dictionary), data, Adler-32.
  std::vector<std::uint8_t> idat = {0x78, 0x01};
  const std::vector<std::uint8_t> deflated = deflate_runs(rows);
  idat.insert(idat.end(), deflated.begin(), deflated.end());
  // The checksum is taken over the filtered rows before compression, as zlib requires.
  put_u32be(idat, adler32(rows));

  std::vector<std::uint8_t> header;
  put_u32be(header, canvas.width());
  put_u32be(header, canvas.height());
  header.insert(header.end(), {8, 2, 0, 0, 0});

  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The 36 bytes are length, type and CRC, 12 for each of the three chunks.
  out.reserve(out.size() + 36 + header.size() + idat.size());
  put_chunk(out, "IHDR", header);
  put_chunk(out, "IDAT", idat);
  put_chunk(out, "IEND", {});
  return out;
}

}  // namespace snapshot
