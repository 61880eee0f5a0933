// Named-style inheritance over the element tree.
#include <utility>

#include "element_tree.h"
#include "layout/style.h"
#include "udf_model/value_text.h"

namespace layout {

namespace {

using udf_model::CharStyle;
using udf_model::NamedStyle;

constexpr std::string_view kResolverKey = "resolver";

const NamedStyle* find_style(std::span<const NamedStyle> styles, std::string_view name) {
  for (const NamedStyle& s : styles) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

std::string_view own_style_name(const udf_model::AttrMap& attrs, std::string_view fallback) {
  const auto it = attrs.find(kResolverKey);
  return it != attrs.end() ? std::string_view(it->second) : fallback;
}

// Looks `key` up when `field` is still at its default; a value that does not
// read as a length leaves the field alone. Non-finite values count as
// unreadable, as they do for attributes read from the file.
void fill_length(float& field, std::span<const NamedStyle> styles, std::string_view name, std::string_view key) {
  if (field != 0.0f) return;
  if (const auto text = resolve_chain_attr(styles, name, key)) {
    if (const auto value = udf_model::parse_length(*text)) field = *value;
  }
}

void fill_flag(bool& field, std::span<const NamedStyle> styles, std::string_view name, std::string_view key) {
  if (field) return;
  if (const auto text = resolve_chain_attr(styles, name, key)) field = udf_model::parse_flag(*text);
}

void fill_color(udf_model::Color& field, udf_model::Color unset, std::span<const NamedStyle> styles,
                std::string_view name, std::string_view key) {
  if (field != unset) return;
  if (const auto text = resolve_chain_attr(styles, name, key)) {
    if (const auto color = udf_model::Color::from_udf_int(*text)) field = *color;
  }
}

void resolve_run(udf_model::Inline::Run& run, std::span<const NamedStyle> styles, std::string_view para_style) {
  const std::string_view name = own_style_name(run.attrs, para_style);
  CharStyle& s = run.style;
  const CharStyle base = CharStyle::default_style();
  if (s.family == base.family) {
    if (auto family = resolve_chain_attr(styles, name, "family")) s.family = std::move(*family);
  }
  if (s.size == base.size) {
    if (const auto text = resolve_chain_attr(styles, name, "size")) {
      if (const auto size = udf_model::parse_length(*text)) s.size = *size;
    }
  }
  fill_flag(s.bold, styles, name, "bold");
  fill_flag(s.italic, styles, name, "italic");
  fill_flag(s.underline, styles, name, "underline");
  fill_flag(s.strikethrough, styles, name, "strikethrough");
  fill_flag(s.superscript, styles, name, "superscript");
  fill_flag(s.subscript, styles, name, "subscript");
  fill_color(s.foreground, base.foreground, styles, name, "foreground");
  fill_color(s.background, base.background, styles, name, "background");
}

void resolve_paragraph(udf_model::Paragraph& p, std::span<const NamedStyle> styles, std::string_view default_name) {
  const std::string_view name = own_style_name(p.attrs, default_name);
  if (p.alignment == udf_model::Paragraph::kAlignLeft) {
    if (const auto text = resolve_chain_attr(styles, name, "Alignment")) {
      if (const auto alignment = udf_model::parse_alignment(*text)) p.alignment = *alignment;
    }
  }
  fill_length(p.left_indent, styles, name, "LeftIndent");
  fill_length(p.right_indent, styles, name, "RightIndent");
  fill_length(p.first_line_indent, styles, name, "FirstLineIndent");
  fill_length(p.space_above, styles, name, "SpaceAbove");
  fill_length(p.space_below, styles, name, "SpaceBelow");
  fill_length(p.line_spacing, styles, name, "LineSpacing");
  fill_length(p.hanging, styles, name, "Hanging");
  for (udf_model::Inline& in : p.inlines) {
    if (auto* run = in.run()) resolve_run(*run, styles, name);
  }
}

}  // namespace

std::optional<std::string> resolve_chain_attr(std::span<const NamedStyle> styles, std::string_view name,
                                              std::string_view key) {
  std::string_view current = name;
  for (int step = 0; step < kMaxStyleChain; ++step) {
    const NamedStyle* style = find_style(styles, current);
    if (style == nullptr) return std::nullopt;
    if (const auto it = style->attrs.find(key); it != style->attrs.end()) return it->second;
    if (!style->resolver) return std::nullopt;
    current = *style->resolver;
  }
  return std::nullopt;
}

void resolve_elements(std::vector<udf_model::Element>& elements, std::span<const NamedStyle> styles,
                      std::string_view default_name) {
  visit_in_order(std::span<udf_model::Element>(elements), [&](udf_model::Element& element) {
    if (auto* p = element.paragraph()) resolve_paragraph(*p, styles, default_name);
  });
}

}  // namespace layout
