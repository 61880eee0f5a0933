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

// Fills `field` from the style chain's `key` while it still equals `unset`;
// `parse` turns the text into an optional value, and a text it refuses leaves
// the field alone. Non-finite lengths count as unreadable, as they do for
// attributes read from the file.
template <typename T, typename Parse>
void fill_unset(T& field, const T& unset, std::span<const NamedStyle> styles, std::string_view name,
                std::string_view key, Parse parse) {
  if (field != unset) return;
  if (auto text = resolve_chain_attr(styles, name, key)) {
    if (auto value = parse(std::move(*text))) field = std::move(*value);
  }
}

std::optional<bool> read_flag(std::string_view text) { return udf_model::parse_flag(text); }
std::optional<std::string> read_name(std::string text) { return text; }

void resolve_run(udf_model::Inline::Run& run, std::span<const NamedStyle> styles, std::string_view para_style) {
  const std::string_view name = own_style_name(run.attrs, para_style);
  CharStyle& s = run.style;
  const CharStyle base = CharStyle::default_style();
  fill_unset(s.family, base.family, styles, name, "family", read_name);
  fill_unset(s.size, base.size, styles, name, "size", udf_model::parse_length);
  fill_unset(s.bold, base.bold, styles, name, "bold", read_flag);
  fill_unset(s.italic, base.italic, styles, name, "italic", read_flag);
  fill_unset(s.underline, base.underline, styles, name, "underline", read_flag);
  fill_unset(s.strikethrough, base.strikethrough, styles, name, "strikethrough", read_flag);
  fill_unset(s.superscript, base.superscript, styles, name, "superscript", read_flag);
  fill_unset(s.subscript, base.subscript, styles, name, "subscript", read_flag);
  fill_unset(s.foreground, base.foreground, styles, name, "foreground", udf_model::Color::from_udf_int);
  fill_unset(s.background, base.background, styles, name, "background", udf_model::Color::from_udf_int);
}

void resolve_paragraph(udf_model::Paragraph& p, std::span<const NamedStyle> styles, std::string_view default_name) {
  const std::string_view name = own_style_name(p.attrs, default_name);
  fill_unset(p.alignment, udf_model::Paragraph::kAlignLeft, styles, name, "Alignment", udf_model::parse_alignment);
  fill_unset(p.left_indent, 0.0f, styles, name, "LeftIndent", udf_model::parse_length);
  fill_unset(p.right_indent, 0.0f, styles, name, "RightIndent", udf_model::parse_length);
  fill_unset(p.first_line_indent, 0.0f, styles, name, "FirstLineIndent", udf_model::parse_length);
  fill_unset(p.space_above, 0.0f, styles, name, "SpaceAbove", udf_model::parse_length);
  fill_unset(p.space_below, 0.0f, styles, name, "SpaceBelow", udf_model::parse_length);
  fill_unset(p.line_spacing, 0.0f, styles, name, "LineSpacing", udf_model::parse_length);
  fill_unset(p.hanging, 0.0f, styles, name, "Hanging", udf_model::parse_length);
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
