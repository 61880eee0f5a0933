// What the layout fuzzers share: reading the fuzzer's bytes as values, and
// faces of blank glyphs built byte by byte, so that layout runs on exact
// advances without any font file.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "font/font.h"
#include "sfnt_builder.h"

namespace fuzz_layout {

// The fuzzer's bytes, read front to back; past the end every byte is 0.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  bool flag() { return byte() & 1; }
  float any_float() {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = bits << 8 | byte();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  double any_double() {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | byte();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  // Up to max bytes, taken as they come.
  std::string text(std::size_t max) {
    std::string out;
    for (std::size_t n = byte() % (max + 1); n > 0 && pos_ < size_; --n) out += static_cast<char>(byte());
    return out;
  }
  bool done() const { return pos_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// A face whose cmap maps the segments, with one blank glyph per advance.
inline font::Font blank_face(const std::vector<fonttest::Segment>& segments, const std::vector<std::uint16_t>& advances,
                             std::uint16_t units_per_em) {
  using namespace fonttest;
  auto [glyf, loca] = glyf_loca(std::vector<fonttest::Bytes>(advances.size()));
  const fonttest::Bytes bytes = sfnt({{"head", head_table(true, units_per_em)},
                                      {"maxp", maxp_table(static_cast<std::uint16_t>(advances.size()))},
                                      {"hhea", hhea_table(static_cast<std::uint16_t>(advances.size()))},
                                      {"hmtx", hmtx_table(advances)},
                                      {"loca", loca},
                                      {"glyf", glyf},
                                      {"cmap", cmap_table({{3, 1, cmap4(segments)}})}});
  auto parsed = font::Font::parse(bytes);
  if (!parsed) std::abort();
  return *std::move(parsed);
}

}  // namespace fuzz_layout
