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
  // At most three bytes for every four characters (plus a partial group);
  // the output is cut to what was written at the end.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::uint8_t* o = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  std::uint32_t bits = 0;
  int count = 0;  // bits held in `bits`, below 8 between symbols
  while (p < end) {
    // Runs of symbols of the alphabet, the usual case: four make three bytes.
    if (count == 0) {
      while (end - p >= 4) {
        const std::uint32_t a = kTable[p[0]], b = kTable[p[1]], c = kTable[p[2]], d = kTable[p[3]];
        if ((a | b | c | d) >= 64) break;
        const std::uint32_t v = a << 18 | b << 12 | c << 6 | d;
        o[0] = static_cast<std::uint8_t>(v >> 16);
        o[1] = static_cast<std::uint8_t>(v >> 8);
        o[2] = static_cast<std::uint8_t>(v);
        o += 3;
        p += 4;
      }
      if (p == end) break;
    }
    const std::uint8_t v = kTable[*p++];
    if (v == kStop) break;
    if (v == kSkip) continue;
    bits = (bits << 6 | v) & 0xffffu;
    count += 6;
    if (count >= 8) {
      count -= 8;
      *o++ = static_cast<std::uint8_t>(bits >> count);
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

}  // namespace tavrin_app::imgopt
