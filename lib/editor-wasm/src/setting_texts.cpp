/*
 * Reads the compact texts in which settings travel (page background, page numbering, styles and
 * column widths) and writes the page numbering one back. The parsers share split(), which cuts a
 * text into views, and number(), which rejects what is not finite. Unreadable fields fall back to
 * a default or are skipped, so a damaged text still gives a usable result. The views point into
 * the caller's text; what a spec keeps is copied into strings.
 */
#include "editor_wasm/setting_texts.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/number_text.h"
#include "udf_model/background.h"

namespace editor_wasm {

namespace {

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// A decimal number; not-finite values do not read.
std::optional<double> number(std::string_view text) {
  const auto value = base::parse_f64(trim(text));
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// `text` split at `sep`; with a limit, the last field keeps the rest.
std::vector<std::string_view> split(std::string_view text, std::string_view sep,
                                    std::size_t limit = std::numeric_limits<std::size_t>::max()) {
  std::vector<std::string_view> out;
  // With limit 6 at most five cuts are made, so a separator inside the sixth field stays in it.
  while (out.size() + 1 < limit) {
    const auto at = text.find(sep);
    if (at == std::string_view::npos) break;
    out.push_back(text.substr(0, at));
    text.remove_prefix(at + sep.size());
  }
  // Runs for an empty text too, so the result has at least one field; parse_style_spec relies on
  // this for lines[0].
  out.push_back(text);
  return out;
}

float cm_field(const std::vector<std::string_view>& fields, std::size_t i) {
  if (i >= fields.size()) return 0.0f;
  const auto v = number(fields[i]);
  // Out of the float range counts as not reading too.
  if (!v || std::fabs(*v) > std::numeric_limits<float>::max()) return 0.0f;
  return static_cast<float>(*v);
}

}  // namespace

std::optional<BgSpec> parse_bg_spec(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto fields = split(text, "|", 6);
  BgSpec spec;
  spec.left_cm = cm_field(fields, 0);
  spec.right_cm = cm_field(fields, 1);
  spec.top_cm = cm_field(fields, 2);
  spec.bottom_cm = cm_field(fields, 3);
  if (fields.size() > 4) spec.source = std::string(fields[4]);
  if (fields.size() > 5) {
    // The marker means that the picture stays as it is: data is left unset, and bg_spec_attrs puts
    // the current data in its place.
    spec.keep_data = fields[5] == kKeepBgData;
    if (!spec.keep_data) spec.data = std::string(fields[5]);
  }
  return spec;
}

std::optional<udf_model::AttrMap> bg_spec_attrs(const BgSpec& spec, std::string_view current_data) {
  return udf_model::build_bg_image_attrs(spec.source, spec.keep_data ? current_data : std::string_view(spec.data),
                                         spec.left_cm, spec.right_cm, spec.top_cm, spec.bottom_cm);
}

PageNumberSpec parse_page_number_spec(std::string_view text) {
  const auto f = split(text, "\x1F");
  const auto field = [&](std::size_t i) { return i < f.size() ? f[i] : std::string_view(); };
  const auto flag = [&](std::size_t i) { return field(i) == "1"; };
  const auto integer = [&](std::size_t i, long long fallback) {
    const auto t = trim(field(i));
    long long v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole field must be a number: "12a", an empty field or a value too large for long long
    // gives the fallback.
    return r.ec == std::errc() && r.ptr == t.data() + t.size() && !t.empty() ? v : fallback;
  };
  PageNumberSpec spec;
  const long long align = integer(0, 0);
  // An alignment of 3 becomes 0.
  spec.alignment = align >= 0 && align <= 2 ? static_cast<int>(align) : 0;
  spec.show_total = flag(1);
  spec.separator = std::string(field(2));
  spec.before = std::string(field(3));
  spec.after = std::string(field(4));
  spec.first = integer(5, 1);
  spec.hide_first = flag(6);
  spec.hide_single = flag(7);
  const auto size = number(field(8));
  spec.size = size && std::fabs(*size) <= std::numeric_limits<float>::max() ? static_cast<float>(*size) : 11.0f;
  spec.bold = flag(9);
  spec.italic = flag(10);
  return spec;
}

std::string write_page_number_spec(const PageNumberSpec& spec) {
  char size[32];
  // to_chars ignores the locale and writes the shortest text that reads back as the same float:
  // 11.0f gives "11".
  const auto end = std::to_chars(size, size + sizeof size, spec.size).ptr;
  const std::string sep = "\x1F";
  const auto b = [](bool v) { return std::string(v ? "1" : "0"); };
  // The order must match the field indices in parse_page_number_spec, from alignment at 0 to
  // italic at 10. The three free texts are not escaped, so a \x1F inside one would shift the
  // fields after it.
  return std::to_string(spec.alignment) + sep + b(spec.show_total) + sep + spec.separator + sep + spec.before + sep +
         spec.after + sep + std::to_string(spec.first) + sep + b(spec.hide_first) + sep + b(spec.hide_single) + sep +
         std::string(size, end) + sep + b(spec.bold) + sep + b(spec.italic);
}

StyleSpec parse_style_spec(std::string_view text) {
  const auto lines = split(text, "\n");
  StyleSpec spec;
  spec.name = std::string(lines[0]);
  if (lines.size() > 1) spec.label = std::string(lines[1]);
  for (std::size_t i = 2; i < lines.size(); ++i) {
    // Cut at the first '=', so "a=b=c" gives the name a and the value b=c. Lines without one are
    // skipped, and repeated names are all kept, in order.
    const auto eq = lines[i].find('=');
    if (eq == std::string_view::npos) continue;
    spec.attrs.emplace_back(std::string(lines[i].substr(0, eq)), std::string(lines[i].substr(eq + 1)));
  }
  return spec;
}

std::vector<double> parse_col_spans(std::string_view text) {
  std::vector<double> out;
  for (const auto field : split(text, ",")) {
    // Unreadable fields leave no gap: "10,x,20" gives two values, so an index here need not be the
    // field's index in the text.
    if (const auto v = number(field)) out.push_back(*v);
  }
  return out;
}

}  // namespace editor_wasm
