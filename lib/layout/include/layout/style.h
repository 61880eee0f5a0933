// Styles for the layout, in two halves.
//
// Named-style inheritance: paragraph and run attributes left at their
// default values take the value of the nearest named style in their chain
// that defines it. The document pass resolves a copy of the element tree;
// the stored document never changes.
//
// The style table: every distinct character style a paragraph uses is
// interned once with the face metrics line layout needs, and items refer to
// it by index. A table belongs to one paragraph's layout and only grows, so
// an index stays valid until the paragraph is done.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "font/font.h"
#include "layout/font_resolver.h"
#include "udf_model/char_style.h"
#include "udf_model/color.h"
#include "udf_model/document.h"

namespace layout {

// A style chain is followed through at most this many named styles, so a
// cycle ends without a value.
inline constexpr int kMaxStyleChain = 16;

// The value of `key` in the first named style called `name` (byte for byte)
// or, failing that, in its ancestors; none when no style of the chain within
// kMaxStyleChain defines it.
std::optional<std::string> resolve_chain_attr(std::span<const udf_model::NamedStyle> styles,
                                              std::string_view name, std::string_view key);

// Fills, recursively and in place, the paragraph fields and run styles that
// equal their defaults from the style chains: a paragraph resolves against
// its own `resolver` attribute or else `default_name`, a run against its own
// `resolver` or else its paragraph's. A value equal to the default counts as
// unset. Tab stops, list and page-break flags are never taken from styles.
void resolve_elements(std::vector<udf_model::Element>& elements,
                      std::span<const udf_model::NamedStyle> styles, std::string_view default_name);

// resolve_elements one element at a time, for a pass that needs each
// element's resolved form only while it lays the element out: the chains
// are looked up once for all elements, and no copy of the whole element
// list is made. Holds references to the styles and the name.
class ElementStyleResolver {
 public:
  ElementStyleResolver(std::span<const udf_model::NamedStyle> styles, std::string_view default_name);
  ~ElementStyleResolver();
  ElementStyleResolver(const ElementStyleResolver&) = delete;
  ElementStyleResolver& operator=(const ElementStyleResolver&) = delete;

  // The element resolved: the element itself when its styles change
  // nothing in it, else a resolved copy valid until the next call.
  const udf_model::Element& resolved(const udf_model::Element& element);

 private:
  class Chains;
  std::unique_ptr<Chains> chains_;
  std::string_view default_name_;
  udf_model::Element scratch_;
};

// One interned character style.
struct StyleEntry {
  std::string family;  // as in the run's style, or a fallback face's name
  float size = 0;      // effective: already scaled for super- and subscript
  udf_model::Color foreground;
  udf_model::Color background = udf_model::Color::white();
  bool bold = false;
  bool italic = false;
  // Face metrics scaled to `size`; descent is positive below the baseline.
  float ascent = 0;
  float descent = 0;
  float line_gap = 0;
  // Added to the line's baseline: negative raises (superscript), positive
  // lowers (subscript).
  float baseline_shift = 0;
  bool underline = false;
  bool strikethrough = false;
  // The face the resolver gave for (family, bold, italic), kept so that the
  // paragraph's measuring does not ask again; owned by the resolver.
  const font::Font* face = nullptr;

  friend bool operator==(const StyleEntry&, const StyleEntry&) = default;
};

// The interned styles of one paragraph, in order of first use. A lookup
// scans a few entries; past that an index of the fields compared exactly
// serves it, so that a paragraph of thousands of distinct styles interns
// in linear time. Entries are read-only once added.
class StyleTable {
 public:
  StyleTable() = default;
  explicit StyleTable(std::size_t count);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const StyleEntry& operator[](std::size_t i) const { return entries_[i]; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  void push_back(StyleEntry&& entry) {
    entries_.push_back(std::move(entry));
    if (entries_.size() > kScanned) index_last();
  }
  void push_back(const StyleEntry& entry) { push_back(StyleEntry(entry)); }
  void clear();

  // The first entry for which `same` holds among those whose exactly
  // compared fields equal the style's; none when there is none.
  template <class Same>
  std::optional<std::uint32_t> find(const udf_model::CharStyle& style, float size, Same&& same) const {
    if (index_.empty()) {
      for (std::size_t i = 0; i < entries_.size(); ++i)
        if (same(entries_[i])) return static_cast<std::uint32_t>(i);
      return std::nullopt;
    }
    const auto chain = index_.find(key(style.family, style.bold, style.italic, size, style.foreground,
                                       style.background, style.underline, style.strikethrough));
    if (chain == index_.end()) return std::nullopt;
    for (std::uint32_t i = chain->second.first; i != kEndOfChain; i = next_[i])
      if (same(entries_[i])) return i;
    return std::nullopt;
  }

 private:
  // Tables up to this size are scanned; a larger one builds its index.
  static constexpr std::size_t kScanned = 8;
  static constexpr std::uint32_t kEndOfChain = UINT32_MAX;

  static std::uint64_t key(std::string_view family, bool bold, bool italic, float size, udf_model::Color foreground,
                           udf_model::Color background, bool underline, bool strikethrough);
  void add_to_index(std::uint32_t i);
  // Indexes the entry just added; the whole table when it has just grown
  // past the scanned size.
  void index_last();

  std::vector<StyleEntry> entries_;
  // By key: the first and last entry of its chain, in table order.
  std::unordered_map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>> index_;
  std::vector<std::uint32_t> next_;  // each entry's successor in its chain
};

// Superscript and subscript text is set at this share of the nominal size.
inline constexpr float kScriptScale = 0.62f;
inline constexpr float kSuperscriptShift = -0.34f;
inline constexpr float kSubscriptShift = 0.16f;

// The size a style's glyphs are set at (superscript or subscript scaled).
float effective_size(const udf_model::CharStyle& style);

// Points per font unit at `size`; 0 for a damaged face whose units per em is
// 0, so that such a face measures as empty rather than dividing by zero.
float font_scale(const font::Font& face, float size);

// The index of the entry for `style`, appended with the face's metrics when
// the table holds none yet.
std::uint32_t intern_style(StyleTable& table, const udf_model::CharStyle& style, const FontResolver& resolver);

// The entry of the paragraph's first text run's style, or of the default
// character style when it has none: it seeds every line's height and styles
// list markers.
StyleEntry paragraph_default_style(std::span<const udf_model::Inline> inlines, const FontResolver& resolver,
                                   StyleTable& table);

}  // namespace layout
