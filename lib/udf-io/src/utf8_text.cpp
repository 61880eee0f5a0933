#include "utf8_text.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/utf8.h"

namespace udf_io::detail {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

std::uint64_t load8(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// How many ASCII bytes lead eight loaded bytes whose high bits are `high`
// (not zero): the callers step over them at once, up to the first byte of
// a longer sequence, rather than one at a time.
std::size_t ascii_lead(std::uint64_t high) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(high)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(high)) / 8;
  }
}

// The length of the valid sequence that starts with a non-ASCII byte at
// text[pos], or 0. Overlong forms, surrogates and values above U+10FFFF are
// refused by the range of the second byte.
std::size_t valid_sequence(std::string_view text, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - pos <= need) return 0;
  const auto b1 = static_cast<unsigned char>(text[pos + 1]);
  if (b1 < lo || b1 > hi) return 0;
  for (std::size_t k = 2; k <= need; ++k)
    if ((static_cast<unsigned char>(text[pos + k]) & 0xC0) != 0x80) return 0;
  return need + 1;
}

}  // namespace

std::size_t find_invalid_utf8(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t pos = 0;
  while (pos < n) {
    if (n - pos >= 8) {
      const std::uint64_t high = load8(text.data() + pos) & kHighBits;
      if (high == 0) {
        pos += 8;
        continue;
      }
      pos += ascii_lead(high);
    }
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
      ++pos;
      continue;
    }
    // Two-byte letters (all of Turkish's) without the general check.
    if (b0 >= 0xC2 && b0 <= 0xDF && n - pos >= 2 && (static_cast<unsigned char>(text[pos + 1]) & 0xC0) == 0x80) {
      pos += 2;
      continue;
    }
    const std::size_t length = valid_sequence(text, pos);
    if (length == 0) return pos;
    pos += length;
  }
  return std::string_view::npos;
}

void append_utf32(std::u32string& out, std::string_view utf8) {
  // Never more characters than bytes: room for that many is reserved, not
  // cleared, and the characters go out through a small buffer, so that the
  // string's memory is written once and only as far as the text reaches.
  out.reserve(out.size() + utf8.size());
  constexpr std::size_t kChunk = 1024;
  constexpr std::size_t kMostPerStep = 8;
  char32_t chunk[kChunk];
  char32_t* const full = chunk + kChunk - kMostPerStep;
  char32_t* dst = chunk;
  const unsigned char* src = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::size_t pos = 0;
  while (pos < n) {
    if (dst > full) {
      out.append(chunk, static_cast<std::size_t>(dst - chunk));
      dst = chunk;
    }
    if (n - pos >= 8) {
      const std::uint64_t high = load8(utf8.data() + pos) & kHighBits;
      if (high == 0) {
        for (int k = 0; k < 8; ++k) dst[k] = src[pos + k];
        dst += 8;
        pos += 8;
        continue;
      }
      for (std::size_t k = ascii_lead(high); k > 0; --k) *dst++ = src[pos++];
    }
    const unsigned char b0 = src[pos];
    if (b0 < 0x80) {
      *dst++ = b0;
      ++pos;
      continue;
    }
    // Two-byte letters (all of Turkish's) without the general check.
    if (b0 >= 0xC2 && b0 <= 0xDF && n - pos >= 2 && (src[pos + 1] & 0xC0) == 0x80) {
      *dst++ = static_cast<char32_t>((b0 & 0x1F) << 6 | (src[pos + 1] & 0x3F));
      pos += 2;
      continue;
    }
    switch (valid_sequence(utf8, pos)) {
      case 2:
        *dst++ = static_cast<char32_t>((b0 & 0x1F) << 6 | (src[pos + 1] & 0x3F));
        pos += 2;
        break;
      case 3:
        *dst++ = static_cast<char32_t>((b0 & 0x0F) << 12 | (src[pos + 1] & 0x3F) << 6 | (src[pos + 2] & 0x3F));
        pos += 3;
        break;
      case 4:
        *dst++ = static_cast<char32_t>((b0 & 0x07) << 18 | (src[pos + 1] & 0x3F) << 12 |
                                       (src[pos + 2] & 0x3F) << 6 | (src[pos + 3] & 0x3F));
        pos += 4;
        break;
      default:
        *dst++ = base::next_scalar(utf8, pos);
        break;
    }
  }
  out.append(chunk, static_cast<std::size_t>(dst - chunk));
}

}  // namespace udf_io::detail
