#include "udf_pdf/compress.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "zip/deflate.h"

namespace udf_pdf::export_ {

namespace {

// Inputs below this size are compressed one after the other: starting a
// thread would cost more than it saves.
constexpr std::size_t kThreadedBytes = 256 * 1024;

std::uint32_t adler32(std::span<const std::uint8_t> bytes) {
  constexpr std::uint32_t kBase = 65521;
  // The most bytes that can be summed before the 32-bit sums must be reduced.
  constexpr std::size_t kRun = 5552;
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = std::min(bytes.size(), at + kRun);
    for (; at < end; ++at) {
      a += bytes[at];
      b += a;
    }
    a %= kBase;
    b %= kBase;
  }
  return b << 16 | a;
}

// A filtered byte's weight: its distance from zero read as a signed byte.
inline std::uint32_t weight(std::uint8_t v) { return v < 128 ? v : 256u - v; }

inline std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  const int p = int{a} + int{b} - int{c};
  const int pa = p > a ? p - a : a - p;
  const int pb = p > b ? p - b : b - p;
  const int pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

// Filters one row into `out` (its filter byte first). `up` is the previous
// row, all zeros for the first; `bpp` bytes to the left count as zero.
void filter_row(const std::uint8_t* cur, const std::uint8_t* up, std::size_t len, std::size_t bpp, std::uint8_t* out) {
  std::uint64_t sums[5] = {0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < len; ++i) {
    const std::uint8_t x = cur[i];
    const std::uint8_t a = i >= bpp ? cur[i - bpp] : 0;
    const std::uint8_t b = up[i];
    const std::uint8_t c = i >= bpp ? up[i - bpp] : 0;
    sums[0] += weight(x);
    sums[1] += weight(static_cast<std::uint8_t>(x - a));
    sums[2] += weight(static_cast<std::uint8_t>(x - b));
    sums[3] += weight(static_cast<std::uint8_t>(x - ((unsigned{a} + b) >> 1)));
    sums[4] += weight(static_cast<std::uint8_t>(x - paeth(a, b, c)));
  }
  int best = 0;
  for (int f = 1; f < 5; ++f) {
    if (sums[f] < sums[best]) best = f;
  }
  out[0] = static_cast<std::uint8_t>(best);
  ++out;
  for (std::size_t i = 0; i < len; ++i) {
    const std::uint8_t x = cur[i];
    const std::uint8_t a = i >= bpp ? cur[i - bpp] : 0;
    const std::uint8_t b = up[i];
    const std::uint8_t c = i >= bpp ? up[i - bpp] : 0;
    std::uint8_t predicted = 0;
    switch (best) {
      case 1: predicted = a; break;
      case 2: predicted = b; break;
      case 3: predicted = static_cast<std::uint8_t>((unsigned{a} + b) >> 1); break;
      case 4: predicted = paeth(a, b, c); break;
      default: break;
    }
    out[i] = static_cast<std::uint8_t>(x - predicted);
  }
}

}  // namespace

std::vector<std::uint8_t> zlib_compress(std::span<const std::uint8_t> bytes) {
  // CMF 0x78: deflate with a 32 KiB window; FLG 0xDA: strongest level, no
  // dictionary, check bits that make 0x78DA a multiple of 31.
  std::vector<std::uint8_t> deflated = zip::deflate(bytes, zip::kBestLevel);
  std::vector<std::uint8_t> out;
  out.reserve(deflated.size() + 6);
  out.push_back(0x78);
  out.push_back(0xDA);
  out.insert(out.end(), deflated.begin(), deflated.end());
  const std::uint32_t check = adler32(bytes);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(check >> shift));
  return out;
}

std::vector<std::uint8_t> png_filter_rows(std::span<const std::uint8_t> bytes, std::uint32_t channels,
                                          std::uint32_t width) {
  if (channels == 0 || width == 0 || bytes.empty()) return {};
  const std::uint64_t row_bytes = std::uint64_t{channels} * width;
  const std::size_t n = bytes.size();
  // A row longer than the data is one short row.
  const std::size_t row = static_cast<std::size_t>(std::min<std::uint64_t>(row_bytes, n));
  const std::size_t rows = (n + row - 1) / row;
  std::vector<std::uint8_t> out(n + rows);
  const std::vector<std::uint8_t> zeros(row, 0);
  const std::uint8_t* up = zeros.data();
  std::uint8_t* o = out.data();
  for (std::size_t at = 0; at < n; at += row) {
    const std::size_t len = std::min(row, n - at);
    filter_row(bytes.data() + at, up, len, channels, o);
    up = bytes.data() + at;
    o += len + 1;
  }
  return out;
}

PredictedData png_predict_deflate(std::span<const std::uint8_t> bytes, std::uint32_t channels, std::uint32_t width) {
  if (channels == 0 || width == 0) return {zlib_compress(bytes), false};

  std::vector<std::uint8_t> plain;
  std::jthread worker;
  if (bytes.size() >= kThreadedBytes) {
    try {
      worker = std::jthread([&plain, bytes] { plain = zlib_compress(bytes); });
    } catch (const std::system_error&) {
      // No thread to be had: both passes run here.
    }
  }
  std::vector<std::uint8_t> filtered = zlib_compress(png_filter_rows(bytes, channels, width));
  if (worker.joinable()) {
    worker.join();
  } else {
    plain = zlib_compress(bytes);
  }
  if (filtered.size() < plain.size()) return {std::move(filtered), true};
  return {std::move(plain), false};
}

}  // namespace udf_pdf::export_
