// Math typesetting: a formula tree laid out as positioned glyphs, filled
// rectangles, the caret stops of every list and the boxes of empty slots.
//
// Coordinates: x grows to the right, y downwards, the baseline of a box is
// y = 0; ascent is the extent above the baseline, descent the extent below.
// Lengths are in the unit of the size argument (the caller's em size, pixels
// for images and the editor view). Metrics come from the MATH table of the
// formula's regular face (else built-in constants); stretchy delimiters come
// from the mathematical font's vertical constructions.
//
// Layout never fails and every number it emits is finite, for any face and
// any depth. It is linear in the size of the tree: each list and field is
// laid out once, into one shared record whose boxes are placed by offset and
// resolved in a single pass at the end.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "font/font.h"
#include "math/atom.h"

namespace math {

// Which list of an atom a path step enters.
enum class SlotKind : std::uint8_t {
  Body = 0,         // Group
  Numerator = 1,    // Frac
  Denominator = 2,  // Frac
  Radicand = 3,     // Sqrt and Root
  Superscript = 4,  // any atom
  Subscript = 5,    // any atom
  Index = 6,        // Root
  FenceBody = 7,    // Fenced
  AccentBody = 8,   // Accent
  Cell = 9,         // Matrix
};

// One step from a list down into a list of one of its atoms. `cell` is
// row x column count + column for matrix cells (the column count is the
// longest row), else 0.
struct PathStep {
  std::uint32_t atom = 0;
  std::uint32_t cell = 0;
  SlotKind kind = SlotKind::Body;

  friend bool operator==(const PathStep&, const PathStep&) = default;
};

// A list's place in the tree, from the top-level list down; the top-level
// list has the empty path.
using Path = std::vector<PathStep>;

// A path kept inside a layout: steps [offset, offset + count) of
// MathLayout::path_steps. All stops and slots of one list share one.
struct PathRef {
  std::uint32_t offset = 0;
  std::uint32_t count = 0;
};

// Font byte of glyph items drawn with the mathematical font.
inline constexpr std::uint8_t kMathFontByte = 255;

struct GlyphItem {
  float x = 0;
  float y = 0;        // baseline
  float size = 0;     // em size of the glyph
  float scale_y = 1;  // vertical stretch
  float band = 0;     // font units at the top that keep their thickness when stretched
  font::GlyphId glyph = 0;
  std::uint8_t face = 0;  // 0 regular, 1 italic, 2 bold, 3 bold italic
  std::uint8_t font = 0;  // 0 the formula family, 1-254 an alternate family, 255 the mathematical font
};

// A filled rectangle; y is its top.
struct Rule {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

// A place the caret can stand: before atom `index` of the list at `path`
// (index = length: after the last atom).
struct CaretStop {
  PathRef path;
  std::uint32_t index = 0;
  float x = 0;
  float top = 0;
  float bottom = 0;
};

// The dotted box drawn for an empty list.
struct SlotBox {
  PathRef path;
  float x = 0;
  float y = 0;  // top
  float width = 0;
  float height = 0;
};

struct MathLayout {
  std::vector<GlyphItem> glyphs;
  std::vector<Rule> rules;
  std::vector<CaretStop> carets;
  std::vector<SlotBox> slots;
  std::vector<PathStep> path_steps;  // storage of every PathRef above
  float width = 0;
  float ascent = 0;
  float descent = 0;

  std::span<const PathStep> path(PathRef ref) const {
    return std::span<const PathStep>(path_steps).subspan(ref.offset, ref.count);
  }
  // Appends every item of this layout to `target`, shifted by (dx, dy): x of
  // glyphs, rules, caret stops and slot boxes by dx, their y, top and bottom
  // by dy. The target's own metrics are left alone.
  void append_into(float dx, float dy, MathLayout& target) const;
};

// The faces of one family: regular, italic, bold, bold italic (the face
// index of a glyph item). Null faces count as faces without any glyph.
using FamilyFaces = std::array<const font::Font*, 4>;

// The constants used when the formula's regular face has no MATH table.
font::MathConstants builtin_math_constants();

// Everything the typesetter needs besides the tree. The faces are borrowed:
// they must outlive every layout call with this context.
struct MathContext {
  font::MathConstants constants = builtin_math_constants();  // in em
  std::vector<FamilyFaces> alt_families;  // font byte N selects entry N - 1
  const font::Font* math_font = nullptr;  // a face with a MATH table, or none
  FamilyFaces faces{};                    // the formula family
  std::uint8_t default_italic = 2;        // 0 upright, 1 italic, 2 automatic
  std::uint8_t default_bold = 0;          // 0 or 1
};

// The face a glyph item is drawn with: font byte 0 the formula family's face
// of that index, 255 the mathematical font (else the formula's regular face),
// 1 to 254 that alternate family's face (the formula family's when the table
// has no such entry). Null for a face index above 3 or a missing face.
const font::Font* face_of(const MathContext& context, std::uint8_t font, std::uint8_t face);

// An atom's style bytes as passed down to its field.
struct Style {
  std::uint8_t bold = kInherit;
  std::uint8_t italic = kInherit;
  std::uint8_t font = kDefaultFont;
};

// Sizes outside (0, kMaxLayoutSize] (and NaN) give an empty layout: above it
// the largest constants a face can hold would overflow.
inline constexpr float kMaxLayoutSize = 1.0e6f;

// Lists nested deeper than this below the list laid out draw nothing and have
// no caret stops (the reader makes at most 256 levels; trees built by hand
// could otherwise exhaust the stack).
inline constexpr std::uint32_t kMaxLayoutDepth = 512;

// The formula text read with math::parse and laid out at `size`.
MathLayout typeset(std::string_view text, const MathContext& context, float size);

// A list of atoms at `size`; `path` is the list's place in the tree.
MathLayout layout_list(const List& atoms, const MathContext& context, float size, std::span<const PathStep> path);

// One field of the atom at `atom_index` of the list at `path`.
MathLayout layout_field(const Field& field, const MathContext& context, float size, std::span<const PathStep> path,
                        std::uint32_t atom_index, Style style);

// One character in the face its style chooses; a character that face lacks
// is taken from the mathematical font when that has it (the free stand-in
// faces lack Greek and many symbols), else drawn as the face's glyph 0.
MathLayout glyph_box(const MathContext& context, char32_t ch, float size, Style style);

// A delimiter stretched to `height`, centred on y = `centre`: a variant or an
// assembly from the mathematical font, else the text face's glyph stretched.
MathLayout delim_box(char32_t delim, const font::Font* math_font, const font::Font* text_face, float height,
                     float centre, float size);

// The radical sign and bar around a laid-out radicand (which it contains).
MathLayout layout_sqrt(const MathLayout& radicand, const MathContext& context, float size);

}  // namespace math
