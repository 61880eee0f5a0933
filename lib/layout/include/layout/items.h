// A paragraph measured for line layout: one item per visible character,
// space, tab or embedded object, and the tokens (words, spaces, tabs) that
// line breaking places.
//
// Invariants of a built paragraph:
//  1. Items follow the paragraph's inlines in order; an item's offset is the
//     document offset of its character (for an object, the inline's start).
//     Line feeds and carriage returns make no item.
//  2. Every item's style indexes the paragraph's style table; every object
//     item's `object` indexes the object list, every other item's is kNoObject.
//  3. Tokens cover the items in order: each Glyph or Object item lies in
//     exactly one Word, each Space or Tab item is its own token.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "layout/font_resolver.h"
#include "layout/page.h"
#include "layout/style.h"
#include "udf_model/document.h"

namespace layout {

inline constexpr std::uint32_t kNoObject = 0xFFFFFFFFu;

enum class ItemKind : std::uint8_t { Glyph = 0, Space = 1, Tab = 2, Object = 3 };

struct Item {
  float width = 0;          // advance, points
  std::uint32_t style = 0;  // index into the paragraph's style table
  Offset offset = 0;
  std::uint32_t object = kNoObject;
  float height = 0;   // objects only
  float descent = 0;  // objects only: the part below the baseline
  std::uint16_t glyph = 0;  // 0 for objects and characters no face draws
  ItemKind kind = ItemKind::Glyph;
  friend bool operator==(const Item&, const Item&) = default;
};

// The payload of one picture (a formula is a picture too) or barcode.
struct ObjectEntry {
  SharedData image_data;               // the `imageData` text; empty for a barcode
  std::optional<std::string> barcode;  // the barcode text; none for a picture
  float width = 0;
  float height = 0;
  float descent = 0;
  bool border = false;
  friend bool operator==(const ObjectEntry&, const ObjectEntry&) = default;
};

struct ParagraphItems {
  std::vector<Item> items;
  std::vector<ObjectEntry> objects;
  void clear() {
    items.clear();
    objects.clear();
  }
};

// The faces tried, in order, for a character the run's face cannot draw.
inline constexpr std::string_view kFallbackFamilies[] = {"Cambria", "Segoe UI Symbol", "Arial Unicode MS"};

// Pictures without usable sizes are measured from their PNG header at this
// many points per pixel, or get this square size.
inline constexpr float kPngPointsPerPixel = 0.9264706f;  // 63 / 68
inline constexpr float kUnknownImageSize = 22.235294f;   // 24 pixels
// Code 39 barcodes: points per narrow unit, and the bar height.
inline constexpr float kBarcodePointsPerUnit = 0.9f;
inline constexpr float kBarcodeHeight = 44.0f;
// Hyperlink runs are drawn in this colour, underlined.
inline constexpr std::uint32_t kLinkColor = 0x0000EE;

// The glyph id and advance (font units) of the characters met so far, face
// by face: the answers of shape::shape_run, remembered for the letters of
// the Latin scripts, which make up nearly all of a document's text. Holds
// faces by address: use one memo for one pass over one font resolver only,
// while its faces live.
class ShapeMemo {
 public:
  struct Shaped {
    std::uint16_t glyph = 0;    // 0 when the face does not map the character
    std::uint16_t advance = 0;  // 0 when it cannot be read
  };

  // The characters of one face; valid until the memo meets another face.
  class Face {
   public:
    Shaped shape(char32_t ch) {
      if (ch >= kRemembered) return shape_fresh(*face_, ch);
      std::uint32_t& entry = entries_[ch];
      // A pair that packs to the "unknown" mark is simply found afresh
      // every time.
      if (entry == kUnknown) entry = pack(shape_fresh(*face_, ch));
      return {static_cast<std::uint16_t>(entry >> 16), static_cast<std::uint16_t>(entry)};
    }

   private:
    friend class ShapeMemo;
    static std::uint32_t pack(Shaped s) { return std::uint32_t{s.glyph} << 16 | s.advance; }
    const font::Font* face_ = nullptr;
    std::vector<std::uint32_t> entries_;
  };

  Face& face(const font::Font& face);
  Shaped shape(const font::Font& f, char32_t ch) { return face(f).shape(ch); }

  // What shape::shape_run gives for one character.
  static Shaped shape_fresh(const font::Font& face, char32_t ch);

 private:
  static constexpr char32_t kRemembered = 0x250;  // up to the end of Latin Extended-B
  static constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;
  std::vector<Face> faces_;
  std::size_t last_ = 0;
};

// Measures the paragraph's inlines over the document text into `out`
// (cleared first; its buffers are reused). Styles are interned into `table`.
// `space_extra` widens the first space after a visible item by that many
// times the run's size. Never fails: runs past the text's end are cut, and
// unusable objects are left out. With `memo`, characters are shaped through
// it (the same items, found faster).
void build_items(std::span<const udf_model::Inline> inlines, std::u32string_view text, const FontResolver& resolver,
                 StyleTable& table, float space_extra, ParagraphItems& out, ShapeMemo* memo = nullptr);
ParagraphItems build_items(std::span<const udf_model::Inline> inlines, std::u32string_view text,
                           const FontResolver& resolver, StyleTable& table, float space_extra);

// The size in points of a picture from its `imageData` text: the first
// Base64 characters decoded far enough to read a PNG header. None when they
// do not hold one with a non-zero size.
std::optional<std::pair<float, float>> png_header_size(std::string_view base64);

enum class TokenKind : std::uint8_t { Word, Space, Tab };

// A word refers to its items as a range of the paragraph's item list, so
// that tokenizing copies nothing.
struct Token {
  TokenKind kind = TokenKind::Word;
  float width = 0;         // word: sum of its items; space: the space's width; tab: 0
  Offset offset = 0;       // space and tab: their character
  std::uint32_t first = 0;  // word: its first item
  std::uint32_t count = 0;  // word: how many items

  std::span<const Item> items(std::span<const Item> all) const { return all.subspan(first, count); }
  friend bool operator==(const Token&, const Token&) = default;
};

// Groups items into words, spaces and tabs; `out` is cleared first.
void tokenize(std::span<const Item> items, std::vector<Token>& out);
std::vector<Token> tokenize(std::span<const Item> items);

}  // namespace layout
