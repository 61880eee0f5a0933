// The property readers shared by the paragraph and run converters and the
// style sheet: one child of a w:pPr or w:rPr at a time.
#include <array>
#include <cstdint>
#include <utility>

#include "base/number_text.h"
#include "docx_import/paragraph.h"

namespace docx_import {
namespace {

// w:val absent means on; exactly "0" or "false" means off; anything else on.
bool on_off(const xml::Event& tag) {
  const std::optional<std::string> val = attr(tag, "val");
  return !val || (*val != "0" && *val != "false");
}

// A length in twentieths of a point: an absent attribute leaves the field
// as it was, one that is not a number unsets it.
void twips(const xml::Event& tag, std::string_view name, std::optional<float>& field) {
  const NumberAttr n = number_attr(tag, name);
  if (!n.present) return;
  field = n.value ? std::optional<float>(*n.value / 20.0f) : std::nullopt;
}

void twips_or(const xml::Event& tag, std::string_view name, std::string_view fallback, std::optional<float>& field) {
  twips(tag, attr(tag, name) ? name : fallback, field);
}

// w:color: "auto" (any case) is black; otherwise leading "#"s and one "+"
// go, and the rest is a 32-bit hexadecimal number whose low 24 bits count.
std::optional<std::uint32_t> parse_color(std::string_view val) {
  if (val.size() == 4 && (val[0] | 0x20) == 'a' && (val[1] | 0x20) == 'u' && (val[2] | 0x20) == 't' &&
      (val[3] | 0x20) == 'o') {
    return 0x000000;
  }
  while (val.starts_with('#')) val.remove_prefix(1);
  if (val.starts_with('+')) val.remove_prefix(1);
  if (val.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : val) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value & 0xFFFFFFu);
}

constexpr std::array<std::pair<std::string_view, std::uint32_t>, 9> kHighlights{{
    {"red", 0xFF0000},
    {"cyan", 0x00FFFF},
    {"blue", 0x0000FF},
    {"green", 0x00FF00},
    {"yellow", 0xFFFF00},
    {"magenta", 0xFF00FF},
    {"lightGray", 0xC0C0C0},
    {"darkYellow", 0x808000},
    {"brightGreen", 0x00FF00},
}};

// Font family names longer than this are not names a document can use
// (Windows caps them at 31 characters); refusing them keeps a style from
// copying a huge text into every run.
constexpr std::size_t kMaxFamilyBytes = 128;

}  // namespace

void ParaProps::apply(const ParaProps& o) {
  if (o.left) left = o.left;
  if (o.right) right = o.right;
  if (o.first_line) first_line = o.first_line;
  if (o.hanging) hanging = o.hanging;
  if (o.before) before = o.before;
  if (o.after) after = o.after;
  if (o.line) line = o.line;
  if (o.contextual) contextual = o.contextual;
  if (o.jc) jc = o.jc;
}

void RunProps::apply(const RunProps& o) {
  if (o.family) family = o.family;
  if (o.size) size = o.size;
  if (o.color) color = o.color;
  if (o.highlight) highlight = o.highlight;
  if (o.vert_align) vert_align = o.vert_align;
  if (o.bold) bold = o.bold;
  if (o.italic) italic = o.italic;
  if (o.underline) underline = o.underline;
  if (o.strike) strike = o.strike;
}

void read_paragraph_props(const xml::Event& tag, std::string_view local, ParaProps& props) {
  if (local == "jc") {
    const std::optional<std::string> val = attr(tag, "val");
    std::uint8_t jc = 0;
    if (val == "center") jc = 1;
    else if (val == "right" || val == "end") jc = 2;
    else if (val == "both" || val == "distribute") jc = 3;
    props.jc = jc;
  } else if (local == "ind") {
    twips_or(tag, "left", "start", props.left);
    twips_or(tag, "right", "end", props.right);
    twips(tag, "firstLine", props.first_line);
    twips(tag, "hanging", props.hanging);
  } else if (local == "spacing") {
    twips(tag, "before", props.before);
    twips(tag, "after", props.after);
    const std::optional<std::string> rule = attr(tag, "lineRule");
    if (rule != "exact" && rule != "atLeast") {
      const NumberAttr line = number_attr(tag, "line");
      if (line.present) {
        props.line = line.value ? std::optional<float>(std::max(*line.value / 240.0f - 1.0f, 0.0f)) : std::nullopt;
      }
    }
  } else if (local == "contextualSpacing") {
    props.contextual = on_off(tag);
  }
}

void read_run_props(const xml::Event& tag, std::string_view local, RunProps& props) {
  if (local == "b") {
    props.bold = on_off(tag);
  } else if (local == "i") {
    props.italic = on_off(tag);
  } else if (local == "strike") {
    props.strike = on_off(tag);
  } else if (local == "u") {
    props.underline = attr(tag, "val") != "none";
  } else if (local == "sz") {
    if (const NumberAttr n = number_attr(tag, "val"); n.value) props.size = *n.value * 0.5f;
  } else if (local == "color") {
    if (const std::optional<std::string> val = attr(tag, "val")) {
      if (const std::optional<std::uint32_t> rgb = parse_color(*val)) props.color = rgb;
    }
  } else if (local == "rFonts") {
    std::optional<std::string> family = attr(tag, "ascii");
    if (!family) family = attr(tag, "hAnsi");
    if (family && family->size() <= kMaxFamilyBytes) props.family = std::move(family);
  } else if (local == "highlight") {
    const std::optional<std::string> val = attr(tag, "val");
    for (const auto& [name, rgb] : kHighlights) {
      if (val == name) props.highlight = rgb;
    }
  } else if (local == "vertAlign") {
    const std::optional<std::string> val = attr(tag, "val");
    props.vert_align = val == "superscript" ? 1 : val == "subscript" ? -1 : 0;
  }
}

void apply_run_props(const RunProps& props, udf_model::CharStyle& style) {
  if (props.bold) style.bold = *props.bold;
  if (props.italic) style.italic = *props.italic;
  if (props.underline) style.underline = *props.underline;
  if (props.strike) style.strikethrough = *props.strike;
  if (props.size) style.size = *props.size;
  if (props.color) style.foreground = udf_model::Color(*props.color);
  if (props.highlight) style.background = udf_model::Color(*props.highlight);
  if (props.family) style.family = *props.family;
  if (props.vert_align) {
    style.superscript = *props.vert_align > 0;
    style.subscript = *props.vert_align < 0;
  }
}

}  // namespace docx_import
