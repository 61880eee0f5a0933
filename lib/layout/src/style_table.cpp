// The per-paragraph table of interned character styles.
#include <bit>
#include <cmath>
#include <functional>

#include "layout/style.h"

namespace layout {

namespace {

// Interned shifts count as equal within this distance.
constexpr float kShiftTolerance = 0.01f;

// Superscript wins when both flags are set. The shift is a share of the full style size, not of
// the reduced size that effective_size gives.
float baseline_shift(const udf_model::CharStyle& style) {
  if (style.superscript) return style.size * kSuperscriptShift;
  if (style.subscript) return style.size * kSubscriptShift;
  return 0.0f;
}

// Size must be equal exactly, and the caller passes it already reduced for scripts. The shift is
// not part of StyleTable::key, so entries that differ only in shift share a chain and are told
// apart here.
bool matches(const StyleEntry& e, const udf_model::CharStyle& s, float size, float shift) {
  return e.bold == s.bold && e.italic == s.italic && e.size == size && e.foreground == s.foreground &&
         e.background == s.background && e.family == s.family && e.underline == s.underline &&
         e.strikethrough == s.strikethrough && std::fabs(e.baseline_shift - shift) < kShiftTolerance;
}

}  // namespace

StyleTable::StyleTable(std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) push_back(StyleEntry{});
}

std::uint64_t StyleTable::key(std::string_view family, bool bold, bool italic, float size, udf_model::Color foreground,
                              udf_model::Color background, bool underline, bool strikethrough) {
  // Sizes compare as numbers: both zeros are one key.
  const std::uint32_t size_bits = size == 0.0f ? 0 : std::bit_cast<std::uint32_t>(size);
  std::uint64_t h = std::hash<std::string_view>{}(family);
  // The flags fill the low four bits below the foreground, which is moved up by 8: bold and
  // underlined text in 0x0000FF gives 0xFF05.
  const std::uint64_t flags = (bold ? 1u : 0u) | (italic ? 2u : 0u) | (underline ? 4u : 0u) | (strikethrough ? 8u : 0u);
  for (const std::uint64_t part : {std::uint64_t{size_bits}, std::uint64_t{foreground.rgb()} << 8 | flags,
                                   std::uint64_t{background.rgb()}}) {
    h ^= part + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  }
  return h;
}

// Must run once per entry in ascending order, since the slot pushed here has to be next_[i]. The
// map holds the first and last entry of each chain: if 2, 5 and 9 share a key, it holds 2 and 9,
// with next_[2] = 5, next_[5] = 9 and next_[9] = kEndOfChain.
void StyleTable::add_to_index(std::uint32_t i) {
  const StyleEntry& e = entries_[i];
  next_.push_back(kEndOfChain);
  const auto [chain, added] = index_.try_emplace(
      key(e.family, e.bold, e.italic, e.size, e.foreground, e.background, e.underline, e.strikethrough), i, i);
  if (!added) {
    // The old last entry is linked before the last is replaced; the other way round, i would point
    // to itself.
    next_[chain->second.second] = i;
    chain->second.second = i;
  }
}

// The first call indexes every entry so far, later ones just the newest, so once the index exists
// each added entry needs its own call.
void StyleTable::index_last() {
  if (index_.empty()) {
    for (std::uint32_t i = 0; i < entries_.size(); ++i) add_to_index(i);
  } else {
    add_to_index(static_cast<std::uint32_t>(entries_.size() - 1));
  }
}

void StyleTable::clear() {
  entries_.clear();
  // Clearing even an empty map wipes all its buckets: most paragraphs never
  // index, and should not pay for one that did.
  if (!index_.empty()) index_.clear();
  next_.clear();
}

float effective_size(const udf_model::CharStyle& style) {
  return style.superscript || style.subscript ? style.size * kScriptScale : style.size;
}

// Multiplies font units into the units of size: at size 12 with 2048 units per em, 1024 units
// become 6. A face with 0 units per em gets scale 0, so its metrics vanish instead of dividing by
// zero.
float font_scale(const font::Font& face, float size) {
  const std::uint16_t upem = face.units_per_em();
  return upem == 0 ? 0.0f : size / static_cast<float>(upem);
}

// Returns the index of an equal entry or appends a new one. The font is resolved just on a miss,
// and the entry keeps a pointer to it, so the face has to outlive the table.
std::uint32_t intern_style(StyleTable& table, const udf_model::CharStyle& style, const FontResolver& resolver) {
  const float size = effective_size(style);
  const float shift = baseline_shift(style);
  if (const auto found = table.find(style, size, [&](const StyleEntry& e) { return matches(e, style, size, shift); })) {
    return *found;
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

// Interning may add an entry to the table; the result is a copy, so later growth of the table does
// not affect it.
StyleEntry paragraph_default_style(std::span<const udf_model::Inline> inlines, const FontResolver& resolver,
                                   StyleTable& table) {
  for (const udf_model::Inline& in : inlines) {
    if (const auto* run = in.run()) return table[intern_style(table, run->style, resolver)];
  }
  return table[intern_style(table, udf_model::CharStyle::default_style(), resolver)];
}

}  // namespace layout
