// Fonts for layout tests: a resolver over faces registered by family, the
// Debian faces that stand in for the families documents name, and small
// synthetic faces whose metrics make expected positions easy to compute.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "font/font.h"
#include "layout/font_resolver.h"

namespace layout_test {

// Families match without regard to ASCII case. A request falls back to the
// family's (bold, upright) face, then its regular face, then the default
// family's regular face, as the system font set does.
class TestResolver : public layout::FontResolver {
 public:
  void add(std::string_view family, bool bold, bool italic, font::Font face);
  void set_default(std::string_view family) { default_family_ = lower(family); }
  const font::Font& resolve(std::string_view family, bool bold, bool italic) const override;
  // How many times resolve was called.
  std::size_t calls() const { return calls_; }

 private:
  static std::string lower(std::string_view s);
  const font::Font* find(const std::string& family, bool bold, bool italic) const;

  std::map<std::tuple<std::string, bool, bool>, std::unique_ptr<font::Font>> faces_;
  std::string default_family_ = "times new roman";
  mutable std::size_t calls_ = 0;
};

// Liberation Serif as "Times New Roman", Liberation Sans as "Arial",
// Liberation Mono as "Courier New" (each in four styles), Carlito as
// "Calibri", Caladea as "Cambria", DejaVu Sans as "Segoe UI Symbol" and
// "Arial Unicode MS". Read once per test process.
const TestResolver& debian_resolver();
font::Font debian_face(const std::string& relative_path);

// A synthetic face: every listed character maps to its own empty glyph with
// the given advance; glyph 0 has `notdef_advance`.
struct SyntheticFace {
  std::uint16_t units_per_em = 1000;
  std::int16_t ascender = 800;
  std::int16_t descender = -200;
  std::int16_t line_gap = 0;
  std::uint16_t notdef_advance = 500;
  std::vector<std::pair<char32_t, std::uint16_t>> chars;  // BMP characters
};
font::Font make_face(const SyntheticFace& spec);

// The printable ASCII characters, each `advance` units wide, the space
// `space_advance` and the tab `tab_advance`.
SyntheticFace ascii_face(std::uint16_t advance = 500, std::uint16_t space_advance = 250,
                         std::uint16_t tab_advance = 0);

}  // namespace layout_test
