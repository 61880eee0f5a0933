#include <charconv>
#include <cmath>

#include "base/number_text.h"
#include "docx_import/paragraph.h"

namespace docx_import {

std::string format_pt(float value) {
  if (!std::isfinite(value)) return "0";
  const double v = value;
  const double whole = std::round(v);
  if (std::fabs(v - whole) < 0.005) {
    // Every float this close to a whole number is below 2^24 or a whole
    // number itself, so the shortest text of `whole` has no fraction.
    return whole == 0 ? "0" : base::format_shortest(whole);
  }
  char buf[64];
  const auto written = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  return std::string(buf, written.ptr);
}

}  // namespace docx_import
