// The laid-out document: pages of positioned drawables plus the non-visual
// records that the caret index, table guides and formatting marks read.
// Everything is plain owned data (numbers, strings, byte buffers): no
// references into the document and no font handles. A glyph run names its
// face by family, bold and italic; whoever draws it resolves the face again.
//
// Conventions for every type here: lengths are points (1/72 inch) as f32;
// the origin is the page's top-left corner and y grows downward; colours are
// 0xRRGGBB; a text offset is a character offset into the document text, and
// kNoOffset marks a glyph or box that is not part of the editable text
// (repeated header rows, headers and footers of other pages, list markers,
// page numbers, the verification footer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "udf_model/offset.h"

namespace layout {

using udf_model::Offset;

inline constexpr Offset kNoOffset = std::numeric_limits<Offset>::max();
inline constexpr std::uint32_t kNoHighlight = 0xFFFFFF;

// A glyph's text offset in 32 bits. Placed glyphs are most of a laid-out
// document's memory, and a document's text is far shorter than 2^32 − 1
// characters (its content is read only up to 128 MiB), so the offset is held
// in half the room; it reads and writes as an Offset, kNoOffset included
// (an offset that does not fit is held as kNoOffset).
class GlyphOffset {
 public:
  constexpr GlyphOffset() = default;
  constexpr GlyphOffset(Offset offset)  // NOLINT(google-explicit-constructor): an offset in other clothes
      : value_(offset >= kNone ? kNone : static_cast<std::uint32_t>(offset)) {}
  constexpr operator Offset() const { return value_ == kNone ? kNoOffset : value_; }  // NOLINT

 private:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t value_ = kNone;
};

struct Glyph {
  GlyphOffset offset;  // kNoOffset by default
  float x = 0;  // left edge of the advance box
  float advance = 0;
  std::uint16_t glyph = 0;  // glyph id in the run's face
  friend bool operator==(const Glyph&, const Glyph&) = default;
};

static_assert(sizeof(Glyph) == 16, "a placed glyph takes 16 bytes");

// Glyphs of one face, size and colour on one baseline.
struct GlyphRun {
  std::string family;  // as the font resolver knows it
  float size = 0;
  std::uint32_t color = 0;
  // Filled behind the run from baseline - 0.8 size to baseline + 0.22 size,
  // between the first glyph's x and the last glyph's x + advance; kNoHighlight
  // means none.
  std::uint32_t highlight = kNoHighlight;
  bool bold = false;
  bool italic = false;
  std::vector<Glyph> glyphs;
  float baseline = 0;
  friend bool operator==(const GlyphRun&, const GlyphRun&) = default;
};

struct Fill {
  float x = 0, y = 0, w = 0, h = 0;
  std::uint32_t color = 0;
  friend bool operator==(const Fill&, const Fill&) = default;
};

// A stroked segment; every one the layout makes is horizontal (y0 == y1).
struct Rule {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float width = 0;
  std::uint32_t color = 0;
  friend bool operator==(const Rule&, const Rule&) = default;
};

// Image bytes shared, unchanged, by every page of one result. The digest is
// taken once when the buffer is made, so that page signatures can stand for
// the bytes without reading them again for every page.
class SharedBytes {
 public:
  explicit SharedBytes(std::string bytes);
  const std::string& bytes() const { return bytes_; }
  std::uint64_t digest() const { return digest_; }

 private:
  std::string bytes_;
  std::uint64_t digest_;
};

// Picture bytes as a value: copies share one buffer and its digest, so a
// picture shown on every page (a header's logo) is held and hashed once.
// Compared by content; the default holds no bytes.
class SharedData {
 public:
  SharedData() = default;
  SharedData(std::string bytes);  // NOLINT(google-explicit-constructor): a picture's text
  SharedData(const char* bytes) : SharedData(std::string(bytes)) {}  // NOLINT(google-explicit-constructor)

  const std::string& bytes() const;
  // The bytes' SipHash-1-3 (zero key), taken when the buffer was made.
  std::uint64_t digest() const;
  std::size_t size() const { return bytes().size(); }
  bool empty() const { return bytes().empty(); }
  // Whether both hold the very same buffer (not merely equal bytes).
  bool shares(const SharedData& other) const { return buffer_ == other.buffer_; }

  friend bool operator==(const SharedData& a, const SharedData& b) {
    return a.buffer_ == b.buffer_ || a.bytes() == b.bytes();
  }
  friend bool operator==(const SharedData& a, std::string_view b) { return a.bytes() == b; }
  friend bool operator==(const SharedData& a, const std::string& b) { return a.bytes() == b; }
  friend bool operator==(const SharedData& a, const char* b) { return a.bytes() == b; }

 private:
  std::shared_ptr<const SharedBytes> buffer_;
};

// An immutable value shared by the pages that show it, compared by content:
// a copy in meaning, held once. The default holds an empty value.
template <class T>
class Shared {
 public:
  Shared() = default;
  Shared(T value) : value_(std::make_shared<const T>(std::move(value))) {}  // NOLINT(google-explicit-constructor)

  const T& operator*() const { return value_ ? *value_ : empty(); }
  const T* operator->() const { return &**this; }
  // Whether both hold the very same value (not merely an equal one).
  bool shares(const Shared& other) const { return value_ == other.value_; }

  friend bool operator==(const Shared& a, const Shared& b) { return a.value_ == b.value_ || *a == *b; }

 private:
  static const T& empty() {
    static const T value{};
    return value;
  }
  std::shared_ptr<const T> value_;
};

// A raster image or, when `barcode` is set, a Code 39 barcode of that text.
struct ImageBox {
  // The image element's `imageData` text exactly as the document holds it
  // (Base64, not decoded), shared by every page that shows it; empty for a
  // barcode.
  SharedData data;
  std::optional<std::string> barcode;
  float x = 0, y = 0, w = 0, h = 0;
  Offset offset = kNoOffset;  // the inline object's character
  float descent = 0;          // how far the box reaches below the baseline
  friend bool operator==(const ImageBox&, const ImageBox&) = default;
};

struct BorderBox {
  static constexpr std::uint8_t kLeft = 1;
  static constexpr std::uint8_t kTop = 2;
  static constexpr std::uint8_t kRight = 4;
  static constexpr std::uint8_t kBottom = 8;
  static constexpr std::uint8_t kAll = 15;

  float x = 0, y = 0, w = 0, h = 0;
  float width = 0;  // stroke width
  std::uint32_t color = 0;
  std::uint8_t sides = kAll;
  friend bool operator==(const BorderBox&, const BorderBox&) = default;
};

// A caret position that has no glyph: an empty line, trailing white space.
struct CaretStop {
  float x0 = 0, x1 = 0;  // the caret x range; equal for a point
  float top = 0, height = 0, baseline = 0;
  Offset offset = 0;
  friend bool operator==(const CaretStop&, const CaretStop&) = default;
};

struct TableGuideRow {
  std::size_t row = 0;
  float top = 0, bottom = 0;
  friend bool operator==(const TableGuideRow&, const TableGuideRow&) = default;
};

// One table's geometry on one page, for the table tools of the editor.
struct TableGuide {
  // Column edges, left first: grid columns + 1 entries; one array shared by
  // the guides of every page the table covers.
  Shared<std::vector<float>> x;
  std::vector<TableGuideRow> rows;  // the rows placed on this page
  Offset table_start = 0;
  float y_top = 0, y_bot = 0;
  friend bool operator==(const TableGuide&, const TableGuide&) = default;
};

struct CellBox {
  float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  Offset offset = 0;  // where the cell's content begins
  friend bool operator==(const CellBox&, const CellBox&) = default;
};

// One per placed line with content.
struct LineMark {
  float baseline = 0;
  float x = 0;  // the line's start after alignment
  friend bool operator==(const LineMark&, const LineMark&) = default;
};

struct BgSource {
  // The text of the document's `bgImageData` attribute, not decoded.
  struct Shared {
    std::shared_ptr<const SharedBytes> data;
    friend bool operator==(const Shared& a, const Shared& b) {
      return a.data == b.data || (a.data && b.data && a.data->bytes() == b.data->bytes());
    }
  };
  // The text of the document's `bgImageSource` attribute (a built-in image).
  struct Inline {
    std::string source;
    friend bool operator==(const Inline&, const Inline&) = default;
  };

  std::variant<Shared, Inline> value;
  friend bool operator==(const BgSource&, const BgSource&) = default;
};

struct PageBackground {
  BgSource source;
  float x = 0, y = 0, w = 0, h = 0;  // the area the image is scaled into
  friend bool operator==(const PageBackground&, const PageBackground&) = default;
};

// One page. The renderer draws background, shading, images, runs, rules,
// borders, the repeated registry number, then overlays; caret stops, table
// guides, cells and line marks are not drawn.
struct Page {
  std::vector<Fill> shading;        // table cell backgrounds
  std::vector<GlyphRun> runs;       // text
  std::vector<Rule> rules;          // underlines, strike-throughs, separators
  std::vector<ImageBox> images;     // raster images and barcodes
  std::vector<BorderBox> borders;   // cell and image borders
  std::vector<CaretStop> caret_stops;
  std::vector<Fill> overlays;       // the verification QR code, over everything
  std::vector<TableGuide> table_guides;
  std::vector<CellBox> cells;
  std::vector<LineMark> line_marks;
  std::optional<PageBackground> background;

  // The page's render signature: SipHash-1-3 (zero key) of everything it
  // draws and nothing else, so pages that differ only in caret data, offsets
  // or guides hash equal. Compare only with values from the same build.
  std::uint64_t hash() const;

  friend bool operator==(const Page&, const Page&) = default;
};

class CaretIndex;  // layout/caret_index.h

struct LayoutResult {
  std::vector<Page> pages;  // never empty
  // The court-system registry number when the verification footer is on;
  // the renderer repeats it across every page.
  std::optional<std::string> sicil;
  float page_width = 0;
  float page_height = 0;
  float margin_left = 0;
  float margin_top = 0;
  float margin_right = 0;
  float margin_bottom = 0;
  float body_top = 0;     // body band top on pages that carry the header
  float body_bottom = 0;  // body band bottom on pages that carry the footer
  float sicil_alpha = 0;  // opacity of the repeated registry number

  // The caret index over these pages (layout/caret_index.h).
  CaretIndex caret_index() const;

  friend bool operator==(const LayoutResult&, const LayoutResult&) = default;
};

}  // namespace layout
