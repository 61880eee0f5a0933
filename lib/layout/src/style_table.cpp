// The per-paragraph table of interned character styles.
#include <cmath>

#include "layout/style.h"

namespace layout {

namespace {

// Interned shifts count as equal within this distance.
constexpr float kShiftTolerance = 0.01f;

float baseline_shift(const udf_model::CharStyle& style) {
  if (style.superscript) return style.size * kSuperscriptShift;
  if (style.subscript) return style.size * kSubscriptShift;
  return 0.0f;
}

bool matches(const StyleEntry& e, const udf_model::CharStyle& s, float size, float shift) {
  return e.bold == s.bold && e.italic == s.italic && e.size == size && e.foreground == s.foreground &&
         e.background == s.background && e.family == s.family && e.underline == s.underline &&
         e.strikethrough == s.strikethrough && std::fabs(e.baseline_shift - shift) < kShiftTolerance;
}

}  // namespace

float effective_size(const udf_model::CharStyle& style) {
  return style.superscript || style.subscript ? style.size * kScriptScale : style.size;
}

float font_scale(const font::Font& face, float size) {
  const std::uint16_t upem = face.units_per_em();
  return upem == 0 ? 0.0f : size / static_cast<float>(upem);
}

std::uint32_t intern_style(StyleTable& table, const udf_model::CharStyle& style, const FontResolver& resolver) {
  const float size = effective_size(style);
  const float shift = baseline_shift(style);
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (matches(table[i], style, size, shift)) return static_cast<std::uint32_t>(i);
  }
  const font::Font& face = resolver.resolve(style.family, style.bold, style.italic);
  const float scale = font_scale(face, size);
  StyleEntry entry;
  entry.family = style.family;
  entry.size = size;
  entry.foreground = style.foreground;
  entry.background = style.background;
  entry.bold = style.bold;
  entry.italic = style.italic;
  entry.ascent = static_cast<float>(face.ascender()) * scale;
  entry.descent = -static_cast<float>(face.descender()) * scale;
  entry.line_gap = static_cast<float>(face.line_gap()) * scale;
  entry.baseline_shift = shift;
  entry.underline = style.underline;
  entry.strikethrough = style.strikethrough;
  entry.face = &face;
  table.push_back(std::move(entry));
  return static_cast<std::uint32_t>(table.size() - 1);
}

StyleEntry paragraph_default_style(std::span<const udf_model::Inline> inlines, const FontResolver& resolver,
                                   StyleTable& table) {
  for (const udf_model::Inline& in : inlines) {
    if (const auto* run = in.run()) return table[intern_style(table, run->style, resolver)];
  }
  return table[intern_style(table, udf_model::CharStyle::default_style(), resolver)];
}

}  // namespace layout
