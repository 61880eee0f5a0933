// Code 39 barcodes, always with the modulo-43 check character. A barcode in a
// document is its text; the layout measures it and the renderers draw it from
// the bars made here, scaled by total_units.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace layout::code39 {

// One element of the symbol: a bar or a space, 1 unit narrow or 3 wide.
struct Bar {
  bool dark = false;
  std::uint8_t units = 0;

  friend bool operator==(const Bar&, const Bar&) = default;
};

// One character of the symbology.
struct Entry {
  char character = 0;
  // Nine elements, bar first and then alternating: 'n' narrow, 'w' wide.
  std::string_view pattern;
  // 0 to 42; none for the asterisk, the start and stop character, which is
  // never part of the text and takes no part in the check.
  std::optional<std::uint8_t> check_value;
};

// The table entry of `c`, or none for characters outside the symbology.
// Lower-case letters have no entry of their own: encode upper-cases them.
std::optional<Entry> lookup(char32_t c);

// Whether `text` (UTF-8) is non-empty and every character, with a-z taken as
// A-Z, is a Code 39 character other than the asterisk.
bool is_encodable(std::string_view text);

// The elements of "*", the text upper-cased, its check character and "*",
// with a one-unit space between characters; no quiet zone. None when the text
// is not encodable.
std::optional<std::vector<Bar>> encode(std::string_view text);

// The width of `bars` in units: 16 × n + 47 for a text of n characters.
std::uint32_t total_units(std::span<const Bar> bars);

}  // namespace layout::code39
