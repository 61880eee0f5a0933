#include <array>

#include "imgopt/imgopt.h"

namespace tavrin_app::imgopt {

namespace {

constexpr std::uint8_t kSkip = 64;
constexpr std::uint8_t kStop = 65;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = kSkip;
  constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
  table['='] = kStop;
  return table;
}

constexpr std::array<std::uint8_t, 256> kTable = make_table();

}  // namespace

std::vector<std::uint8_t> base64_decode(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 3);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  std::uint32_t bits = 0;
  int count = 0;  // bits held in `bits`, below 8 between symbols
  while (p < end) {
    // Four symbols of the alphabet in a row, the usual case, make three bytes.
    if (count == 0 && end - p >= 4) {
      const std::uint32_t a = kTable[p[0]], b = kTable[p[1]], c = kTable[p[2]], d = kTable[p[3]];
      if ((a | b | c | d) < 64) {
        const std::uint32_t v = a << 18 | b << 12 | c << 6 | d;
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
        p += 4;
        continue;
      }
    }
    const std::uint8_t v = kTable[*p++];
    if (v == kStop) break;
    if (v == kSkip) continue;
    bits = (bits << 6 | v) & 0xffffu;
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> count));
    }
  }
  return out;
}

}  // namespace tavrin_app::imgopt
