// The typesetter's working record. Every list and field is laid out once,
// straight into one shared MathLayout: each box gets a node, its items are
// stored relative to that node, and placing a box only records its node's
// offset from its parent. finish() resolves the offsets in one pass (a
// parent's node is always made before its children's), so the cost is linear
// in the items however deep the tree, where appending shifted copies upwards
// would cost items x depth.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "math/layout.h"

namespace math::detail {

// A laid-out box: its extent around its node's origin.
struct Box {
  float width = 0;
  float ascent = 0;
  float descent = 0;
};

// What the typesetter needs to know of one glyph of one face, in em.
struct GlyphInfo {
  bool drawable = false;  // the id lies inside the face: an item may carry it
  font::GlyphId id = 0;
  float advance = 0;  // 0 when it cannot be read
  bool has_box = false;
  float x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  float units_per_em = 0;
};

// The character's glyph (none when unmapped or past the glyph count), and a
// glyph's metrics. A null face or one without units per em has no glyphs.
std::optional<font::GlyphId> char_glyph(const font::Font* face, char32_t ch);
GlyphInfo glyph_info(const font::Font* face, font::GlyphId glyph);

class Builder {
 public:
  // `path` is the place in the tree of what is laid out at the root node.
  Builder(const MathContext& context, std::span<const PathStep> path);

  static constexpr std::uint32_t kRoot = 0;

  // ---- record -----------------------------------------------------------------
  // A new node at (0, 0) of `parent`.
  std::uint32_t node(std::uint32_t parent);
  // Puts `node` at (dx, dy) of its parent.
  void place(std::uint32_t node, float dx, float dy);
  void glyph(std::uint32_t node, const GlyphItem& item);
  void rule(std::uint32_t node, const Rule& rule);
  // Copies a finished layout's items into `node`.
  void import(std::uint32_t node, const MathLayout& layout);
  // The record with every item at its place and the root box's metrics.
  MathLayout finish(Box box);

  // ---- layout (layout_list.cpp, layout_glyphs.cpp) --------------------------
  // Lists carry their depth below the root; past kMaxLayoutDepth they are empty.
  Box list(const List& atoms, float size, std::uint32_t at, std::uint32_t depth);
  Box field(const Field& field, float size, std::uint32_t at, std::uint32_t atom_index, Style style,
            std::uint32_t depth);
  Box glyph_box(char32_t ch, float size, Style style, std::uint32_t at);
  Box delim(char32_t delim, const font::Font* math_font, const font::Font* text_face, float height, float centre,
            float size, std::uint32_t at);
  // The radical around a radicand already laid out at `radicand_node`, a child of `at`.
  Box sqrt(Box radicand, std::uint32_t radicand_node, float size, std::uint32_t at);

  const MathContext& context() const { return context_; }

 private:
  struct Node {
    std::uint32_t parent = 0;
    float dx = 0;
    float dy = 0;
  };

  Box atom(const Atom& atom, float size, std::uint32_t at, std::uint32_t index, std::uint32_t depth);
  Box scripted(const Atom& atom, float size, std::uint32_t at, std::uint32_t index, std::uint32_t depth);
  Box frac(const field::Frac& f, float size, std::uint32_t at, std::uint32_t index, std::uint32_t depth);
  Box root(const field::Root& f, float size, std::uint32_t at, std::uint32_t index, std::uint32_t depth);
  Box fenced(const field::Fenced& f, float size, std::uint32_t at, std::uint32_t index, std::uint32_t depth);
  Box matrix(const field::Matrix& f, float size, std::uint32_t at, std::uint32_t index, std::uint32_t depth);
  Box func(const field::Func& f, float size, Style style, std::uint32_t at);
  Box big_op(const field::BigOp& f, float size, Style style, std::uint32_t at);
  Box accent(const field::Accent& f, float size, std::uint32_t at, std::uint32_t index, std::uint32_t depth);
  // None when the construction has no usable assembly.
  std::optional<Box> assembly(const font::Font& math_font, const font::MathVertVariants& construction, float height,
                              float centre, float size, std::uint32_t at);
  // A list one step below the current one, laid out at `at`.
  Box child_list(const List& atoms, PathStep step, float size, std::uint32_t at, std::uint32_t depth);
  void caret(std::uint32_t at, PathRef path, std::uint32_t index, float x, float top, float bottom);
  void slot(std::uint32_t at, PathRef path, const SlotBox& box);
  PathRef current_path();

  const MathContext& context_;
  font::MathConstants constants_;  // the context's, finite, with a usable script scale
  MathLayout out_;
  std::vector<Node> nodes_;
  std::vector<std::uint32_t> glyph_nodes_, rule_nodes_, caret_nodes_, slot_nodes_;
  Path path_;                // the path of the list being laid out
  std::vector<float> pens_;  // caret x of the lists in progress, innermost last
};

}  // namespace math::detail
