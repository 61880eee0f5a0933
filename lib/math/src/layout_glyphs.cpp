// Glyph-level pieces of the typesetter: characters, function names, big
// operators, accents, stretchy delimiters and the radical sign.
#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "layout_builder.h"

namespace math {

namespace {

// Folds two unusable cases into null, so callers need one test and the divisions by units per em
// in glyph_info never meet a zero.
const font::Font* usable_face(const font::Font* face) {
  return face != nullptr && face->units_per_em() != 0 ? face : nullptr;
}

}  // namespace

// `face` is 2 * bold + italic, so 0 to 3 are the valid indices. The math font is a single face and
// ignores that index; without one its byte falls back to the upright regular face. Alternative
// families are numbered from 1, and a byte past the last one falls back to the default family. The
// result can still be null or unusable, which char_glyph and glyph_info accept.
const font::Font* face_of(const MathContext& context, std::uint8_t font, std::uint8_t face) {
  if (face > 3) return nullptr;
  if (font == kMathFontByte) return context.math_font != nullptr ? context.math_font : context.faces[0];
  if (font != kDefaultFont && font - 1u < context.alt_families.size()) return context.alt_families[font - 1u][face];
  return context.faces[face];
}

namespace detail {

namespace {

// Stretch factors are kept within this bound: a glyph squeezed to a sliver at
// a vanishing script size must not scale to infinity.
constexpr float kMaxStretch = 1.0e6f;

// Glyph items a delimiter assembly may make. Real faces need a few hundred at
// most (five parts, 64 rounds of two extenders).
constexpr std::uint32_t kMaxAssemblyItems = 512;
// Each extender starts with one copy and gains at most one a round, so 65 copies is the ceiling.
constexpr int kMaxAssemblyRounds = 64;

// NaN has to be caught first: std::clamp compares with `<`, which is false for NaN, and would hand
// it back. Infinities become the bound with their sign kept.
float bounded_stretch(float s) {
  if (std::isnan(s)) return 1;
  return std::clamp(s, -kMaxStretch, kMaxStretch);
}

// Latin letters and lowercase Greek slant; digits, capital Greek and operators stay upright.
// Consulted only when neither the style nor the context decides.
bool italic_by_default(char32_t ch) {
  return (ch >= U'a' && ch <= U'z') || (ch >= U'A' && ch <= U'Z') || (ch >= 0x03B1 && ch <= 0x03C9);
}

// (x, y) is the glyph's origin on its baseline, relative to the node it is recorded at, with y
// growing downwards. Callers that stretch a glyph set scale_y, and band where needed, afterwards.
GlyphItem item_at(float x, float y, float size, font::GlyphId glyph, std::uint8_t face, std::uint8_t font) {
  GlyphItem g;
  g.x = x;
  g.y = y;
  g.size = size;
  g.glyph = glyph;
  g.face = face;
  g.font = font;
  return g;
}

}  // namespace

std::optional<font::GlyphId> char_glyph(const font::Font* face, char32_t ch) {
  face = usable_face(face);
  if (face == nullptr) return std::nullopt;
  const auto glyph = face->glyph_for_char(ch);
  if (!glyph || *glyph >= face->num_glyphs()) return std::nullopt;
  return glyph;
}

// Metrics are divided by units per em, so an advance of 1024 in a 2048-unit face becomes 0.5. The
// early returns leave the defaults: no box, zero advance, not drawable.
GlyphInfo glyph_info(const font::Font* face, font::GlyphId glyph) {
  GlyphInfo info;
  info.id = glyph;
  face = usable_face(face);
  if (face == nullptr) return info;
  const float em = static_cast<float>(face->units_per_em());
  info.units_per_em = em;
  info.drawable = glyph < face->num_glyphs();
  if (!info.drawable) return info;
  if (const auto advance = face->advance(glyph)) info.advance = static_cast<float>(*advance) / em;
  const auto box = face->glyph_bbox(glyph);
  // Both optional layers must hold a value, and an inverted box is dropped, so has_box promises
  // min <= max to the code that divides by or centres on the extent.
  if (box && *box && (*box)->x_min <= (*box)->x_max && (*box)->y_min <= (*box)->y_max) {
    info.has_box = true;
    info.x_min = static_cast<float>((*box)->x_min) / em;
    info.y_min = static_cast<float>((*box)->y_min) / em;
    info.x_max = static_cast<float>((*box)->x_max) / em;
    info.y_max = static_cast<float>((*box)->y_max) / em;
  }
  return info;
}

// ---- characters ---------------------------------------------------------------

Box Builder::glyph_box(char32_t ch, float size, Style style, std::uint32_t at) {
  // 0 and 1 are explicit choices; a larger value defers, first to the context and then to the
  // character. With both at 2, 'x' becomes italic and '3' upright.
  std::uint8_t italic = style.italic;
  if (italic > 1) italic = context_.default_italic;
  if (italic > 1) italic = italic_by_default(ch) ? 1 : 0;
  std::uint8_t bold = style.bold;
  if (bold > 1) bold = context_.default_bold != 0 ? 1 : 0;
  std::uint8_t face_index = static_cast<std::uint8_t>(2 * bold + italic);
  std::uint8_t font_byte = style.font;

  const font::Font* face = face_of(context_, font_byte, face_index);
  auto found = char_glyph(face, ch);
  // Linux adaptation: the free stand-in faces lack many mathematical
  // characters (Caladea has no Greek, no U+222E, U+27E8 ...), which the
  // mathematical font has; a character the chosen face lacks is taken from
  // there rather than drawn as the missing-glyph box.
  if (!found && context_.math_font != nullptr && context_.math_font != face) {
    // The item must name the face its glyph id came from, so the face, its index and the font byte
    // change together; an id drawn with another face would show a different character.
    if (const auto fallback = char_glyph(context_.math_font, ch)) {
      found = fallback;
      face = context_.math_font;
      face_index = 0;
      font_byte = kMathFontByte;
    }
  }

  // If no face has the character, glyph 0 of the chosen face stands in. With no usable face
  // nothing is recorded and the box has zero width but still half the size as ascent.
  const GlyphInfo info = glyph_info(face, found.value_or(0));
  if (info.drawable) glyph(at, item_at(0, 0, size, info.id, face_index, font_byte));
  Box box{size * info.advance, 0.5f * size, 0};
  if (info.has_box) {
    // Clamped at the baseline: a glyph floating wholly above it, such as a quote mark, would
    // otherwise report a negative descent.
    box.ascent = std::max(size * info.y_max, 0.0f);
    box.descent = std::max(-size * info.y_min, 0.0f);
  }
  return box;
}

// Function names: upright, in the face of the font byte and the bold byte.
Box Builder::func(const field::Func& f, float size, Style style, std::uint32_t at) {
  // Only bold is resolved, since names ignore the italic byte. Unlike glyph_box there is no
  // fallback to the math font: a character the face lacks takes glyph 0.
  std::uint8_t bold = style.bold;
  if (bold > 1) bold = context_.default_bold != 0 ? 1 : 0;
  const std::uint8_t face_index = bold != 0 ? 2 : 0;
  const font::Font* face = face_of(context_, style.font, face_index);
  Box box;
  float pen = 0;
  // next_scalar moves `pos` past the character it reads, which is what advances the loop.
  for (std::size_t pos = 0; pos < f.name.size();) {
    const char32_t ch = base::next_scalar(f.name, pos);
    const GlyphInfo info = glyph_info(face, char_glyph(face, ch).value_or(0));
    if (info.drawable) glyph(at, item_at(pen, 0, size, info.id, face_index, style.font));
    if (info.has_box) {
      box.ascent = std::max(box.ascent, size * info.y_max);
      box.descent = std::max(box.descent, -size * info.y_min);
    }
    pen += size * info.advance;
  }
  // The trailing 0.12 em separates the name from what follows and is part of the width even for an
  // empty name.
  box.width = pen + 0.12f * size;
  return box;
}

// A big operator at 1.35 times the size, its middle 0.25 em above the baseline.
Box Builder::big_op(const field::BigOp& f, float size, Style style, std::uint32_t at) {
  // The glyph gets a node of its own because its shift depends on the box that is known only after
  // it has been recorded.
  const std::uint32_t op = node(at);
  const Box box = glyph_box(f.op, 1.35f * size, style, op);
  // The box's middle lies at (descent - ascent) / 2 below the baseline, and dy moves it to -0.25
  // em. At size 10 with ascent 10 and descent 3 the middle is -3.5, so dy is 1 and the box becomes
  // 9 above and 4 below, with its middle at -2.5.
  const float dy = -0.25f * size - (box.descent - box.ascent) / 2;
  place(op, 0, dy);
  return {box.width, std::max(box.ascent - dy, 0.0f), std::max(box.descent + dy, 0.0f)};
}

// ---- accents --------------------------------------------------------------------

Box Builder::accent(const field::Accent& f, float size, std::uint32_t at, std::uint32_t index, std::uint32_t depth) {
  // The body sits at the origin of `at` and never moves; every mark is built upwards from its top
  // edge.
  const Box body = child_list(f.body, {index, 0, SlotKind::AccentBody}, size, at, depth);
  const float gap = 0.05f * size;
  const float top = -body.ascent;
  float new_top = top;
  switch (f.kind) {
    case kBar: {
      const float t = std::max(size * constants_.overbar_rule_thickness, 1.0f);
      // y is the rule's top edge, so its lower edge ends exactly `gap` above the body.
      const float y = top - gap - t;
      rule(at, {0, y, body.width, t});
      new_top = y - 0.02f * size;
      break;
    }
    case kDot:
    case kDdot: {
      const float s = std::max(0.09f * size, 2.0f);
      const float y = top - gap - s;
      if (f.kind == kDot) {
        rule(at, {body.width / 2 - 0.5f * s, y, s, s});
      } else {
        // The squares span -1.4s to -0.4s and 0.4s to 1.4s around the middle, which keeps the pair
        // symmetric with 0.8s between them.
        rule(at, {body.width / 2 - 1.4f * s, y, s, s});
        rule(at, {body.width / 2 + 0.4f * s, y, s, s});
      }
      new_top = y;
      break;
    }
    default: {  // hat (and any unknown kind), vec, tilde
      char32_t mark = 0x0302;
      char32_t spacing = 0x02C6;
      if (f.kind == kVec) {
        mark = 0x20D7;
        spacing = 0x2192;
      } else if (f.kind == kTilde) {
        mark = 0x0303;
        spacing = 0x02DC;
      }
      const font::Font* face = context_.faces[0];
      float scale = 1;
      GlyphInfo info;
      // The combining mark is tried first, then the spacing character at 0.62 of the size, then
      // glyph 0 with a nominal 0.6 by 0.5 em box. That last box reserves room even when there is
      // no face to draw from.
      if (const auto g = char_glyph(face, mark)) info = glyph_info(face, *g);
      if (!info.has_box) {
        scale = 0.62f;
        info = {};
        if (const auto g = char_glyph(face, spacing)) info = glyph_info(face, *g);
      }
      if (!info.has_box) {
        info = glyph_info(face, 0);
        info.has_box = true;
        info.x_min = 0;
        info.y_min = 0;
        info.x_max = 0.6f;
        info.y_max = 0.5f;
      }
      const float z = size * scale;
      // Centres the ink rather than the advance, because combining marks often lie left of their
      // origin. With a body 10 wide, z = 10 and ink from -0.4 to 0, x is 7 and the ink covers 3 to
      // 7.
      const float x = (body.width - (info.x_max - info.x_min) * z) / 2 - info.x_min * z;
      // Adding y_min puts the ink's lower edge, not the baseline, at `gap` above the body.
      const float y = top - gap + info.y_min * z;
      if (info.drawable) glyph(at, item_at(x, y, z, info.id, 0, 0));
      new_top = y - info.y_max * z;
      break;
    }
  }
  // The width stays the body's, so a mark wider than its body overhangs without pushing neighbours
  // apart.
  return {body.width, std::max(body.ascent, -new_top), body.descent};
}

// ---- stretchy delimiters ----------------------------------------------------------

Box Builder::delim(char32_t delim, const font::Font* math_font, const font::Font* text_face, float height,
                   float centre, float size, std::uint32_t at) {
  if (delim == kNullDelim) return {0.04f * size, 0, 0};

  // Tried in order: a ready-made variant, an assembly of parts, the stretched text glyph. A null
  // math_font yields no glyph here, so the dereferences below are reached only with a usable face.
  if (const auto base = char_glyph(math_font, delim)) {
    if (const auto construction = math_font->math_vert_variants(*base)) {
      // Takes the first variant that reaches the height, in the construction's own order; the 0.01
      // slack absorbs rounding.
      const auto tall = std::find_if(construction->variants.begin(), construction->variants.end(),
                                     [&](const font::MathGlyphVariant& v) { return size * v.advance >= height - 0.01f; });
      if (tall != construction->variants.end()) {
        const GlyphInfo info = glyph_info(math_font, tall->glyph);
        if (info.has_box) {
          // Puts the ink's middle on `centre`. At size 10 with ink from -0.5 to 1.5 em and centre
          // -2.5, y is 2.5, giving ascent 12.5 and descent 7.5.
          const float y = centre + size * (info.y_min + info.y_max) / 2;
          glyph(at, item_at(0, y, size, info.id, 0, kMathFontByte));
          return {size * info.advance, size * info.y_max - y, y - size * info.y_min};
        }
      } else if (const auto box = assembly(*math_font, *construction, height, centre, size, at)) {
        return *box;
      }
    }
  }

  // The text face's own glyph, stretched about its baseline and centred.
  const GlyphInfo info = glyph_info(text_face, char_glyph(text_face, delim).value_or(0));
  const float y_min = info.has_box ? info.y_min : 0.0f;
  const float y_max = info.has_box ? info.y_max : 0.7f;
  const float natural = size * (y_max - y_min);
  // The glyph is only ever lengthened here, and a flat box keeps its natural scale instead of
  // dividing by zero. At size 10, ink from -0.2 to 0.8 em and height 30 give s = 3; with centre
  // -2.5, y is 6.5 and the box 17.5 above and 12.5 below.
  const float s = natural > 0 ? bounded_stretch(std::max(height / natural, 1.0f)) : 1.0f;
  const float y = centre + size * s * (y_min + y_max) / 2;
  if (info.drawable) {
    GlyphItem item = item_at(0, y, size, info.id, 0, 0);
    item.scale_y = s;
    glyph(at, item);
  }
  return {size * info.advance, size * s * y_max - y, y - size * s * y_min};
}

// Counts extender copies, lines the pieces up from bottom to top, then spreads the surplus height
// over the joints as overlap. Every refusal comes before the first glyph is recorded; delim falls
// back to the text glyph afterwards, and leftover pieces would be drawn beneath it.
std::optional<Box> Builder::assembly(const font::Font& math_font, const font::MathVertVariants& construction,
                                     float height, float centre, float size, std::uint32_t at) {
  const auto& parts = construction.parts;
  if (parts.empty()) return std::nullopt;
  for (const font::MathGlyphPart& part : parts) {
    if (part.glyph >= math_font.num_glyphs()) return std::nullopt;
  }

  // How many copies of each extender: one more a round until the stack is
  // tall enough, at most 64 rounds, and never past the item bound or beyond a
  // round that adds no height (extenders no longer than the overlap).
  const float min_overlap = size * construction.min_connector_overlap;
  float fixed_advance = 0;
  float extender_advance = 0;
  std::uint32_t fixed = 0;
  std::uint32_t extenders = 0;
  for (const font::MathGlyphPart& part : parts) {
    if (part.extender()) {
      extender_advance += size * part.full_advance;
      ++extenders;
    } else {
      fixed_advance += size * part.full_advance;
      ++fixed;
    }
  }
  // Height with the smallest overlap at each joint, the tallest this many copies can reach. Three
  // fixed parts of 5, two extenders of 4 and an overlap of 1 give 15 + 8 - 4 = 19 for one copy and
  // 15 + 16 - 6 = 25 for two.
  auto stacked = [&](std::uint32_t copies) {
    const float count = static_cast<float>(fixed + copies * extenders);
    return fixed_advance + static_cast<float>(copies) * extender_advance - min_overlap * (count - 1);
  };
  std::uint32_t copies = 1;
  float total = stacked(copies);
  for (int round = 0; round < kMaxAssemblyRounds && total < height && extenders > 0; ++round) {
    if (fixed + (copies + 1) * extenders > kMaxAssemblyItems) break;
    const float taller = stacked(copies + 1);
    // Written as a negation so that a NaN height ends the loop too.
    if (!(taller > total)) break;
    ++copies;
    total = taller;
  }

  std::vector<const font::MathGlyphPart*> stack;
  stack.reserve(fixed + copies * extenders);
  // Copies of an extender stay next to each other and the parts keep their order.
  for (const font::MathGlyphPart& part : parts) {
    for (std::uint32_t i = 0; i < (part.extender() ? copies : 1u); ++i) stack.push_back(&part);
  }
  // A single piece has no joint, and the overlap below divides by the number of joints.
  if (stack.size() < 2) return std::nullopt;

  float full = 0;
  float largest_overlap = INFINITY;
  for (std::size_t i = 0; i < stack.size(); ++i) {
    full += size * stack[i]->full_advance;
    if (i > 0) {
      // No joint may overlap by more than the shorter of its two connectors, and one overlap
      // serves all joints, so the tightest joint sets the limit.
      largest_overlap = std::min(largest_overlap, size * std::min(stack[i - 1]->end_connector, stack[i]->start_connector));
    }
  }
  const float joints = static_cast<float>(stack.size() - 1);
  // Continuing the example with height 22: the full length is 31 over 6 joints, so each overlaps
  // by 1.5 if the connectors allow. The inner max keeps the upper bound from falling below the
  // lower one, which std::clamp requires.
  const float overlap = std::clamp((full - height) / joints, min_overlap, std::max(largest_overlap, min_overlap));
  const float total_height = full - overlap * joints;
  const float bottom = centre + total_height / 2;

  float pen = 0;
  float width = 0;
  for (const font::MathGlyphPart* part : stack) {
    const GlyphInfo info = glyph_info(&math_font, part->glyph);
    const float edge = bottom - pen;
    // `edge` is where the piece's lower end belongs; adding y_min puts the ink there whatever the
    // glyph's own baseline is.
    glyph(at, item_at(0, info.has_box ? edge + size * info.y_min : edge, size, part->glyph, 0, kMathFontByte));
    width = std::max(width, size * info.advance);
    pen += size * part->full_advance - overlap;
  }
  return Box{width, total_height / 2 - centre, centre + total_height / 2};
}

// ---- the radical ------------------------------------------------------------------

Box Builder::sqrt(Box radicand, std::uint32_t radicand_node, float size, std::uint32_t at) {
  const font::Font* face = context_.faces[0];
  const float t = std::max(size * constants_.radical_rule_thickness, 1.0f);
  // The bar's top edge: the radicand's top, then the gap, then the thickness.
  const float bar = -(radicand.ascent + size * constants_.radical_vertical_gap) - t;
  const float total = radicand.descent - bar;

  const GlyphInfo info = glyph_info(face, char_glyph(face, 0x221A).value_or(0));
  const float y_min = info.has_box ? info.y_min : 0.0f;
  const float y_max = info.has_box ? info.y_max : 0.7f;
  const float natural = size * (y_max - y_min);
  // Unlike a delimiter, the sign may also shrink, since it must span exactly from the radicand's
  // bottom to the top of the bar.
  const float s = natural > 0 ? bounded_stretch(total / natural) : 1.0f;
  if (info.drawable) {
    // With this baseline the stretched ink's top lands on `bar` and its bottom on the radicand's
    // descent.
    GlyphItem item = item_at(0, bar + size * y_max * s, size, info.id, 0, 0);
    item.scale_y = s;
    item.band = 0.1f * std::round((y_max - y_min) * info.units_per_em);  // back to whole font units
    glyph(at, item);
  }

  const float w = size * info.advance;
  const float radicand_x = 0.1f * size + w;
  // The radicand was laid out before the sign's advance was known. Moving its node is enough,
  // because finish() carries the offset to everything inside.
  place(radicand_node, radicand_x, 0);
  // The bar starts 0.02 em inside the sign's advance so the two overlap. At size 10 with advance
  // 0.6 and a radicand 12 wide, the radicand starts at 7, the bar runs from 5.8 to 19 and the box
  // is 20 wide.
  const float bar_x = w - 0.02f * size;
  rule(at, {bar_x, bar, radicand_x + radicand.width - bar_x, t});
  return {radicand_x + radicand.width + 0.1f * size, size * constants_.radical_extra_ascender - bar,
          radicand.descent};
}

}  // namespace detail
}  // namespace math
