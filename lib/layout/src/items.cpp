// Measuring a paragraph: text runs, fields, pictures and barcodes become
// items; characters the run's face lacks are looked up in fallback faces.
#include <array>
#include <cmath>

#include "base/numeric.h"
#include "layout/code39.h"
#include "layout/items.h"
#include "shape/shape.h"
#include "udf_model/value_text.h"

namespace layout {

namespace {

using udf_model::AttrMap;
using udf_model::CharStyle;

// Turns a paragraph's inlines into a flat list of measured items, then groups those items into
// word, space and tab tokens. Inlines must be added in document order, because the builder carries
// the last run's style into fields and objects and remembers across inlines whether the last item
// was a space. Text is measured per character with the face of its interned style, and a character
// without a glyph there goes through the fallback families. Pictures and barcodes become one item
// each, which points by index into a separate list of objects.
constexpr std::string_view kLinkKey = "urlLinkData";

// Folds only the ASCII letters, independent of locale; other bytes must match exactly.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

const std::string* find_attr(const AttrMap& attrs, std::string_view key) {
  const auto it = attrs.find(key);
  return it == attrs.end() ? nullptr : &it->second;
}

// A finite length, or none.
std::optional<float> attr_length(const AttrMap& attrs, std::string_view key) {
  const std::string* text = find_attr(attrs, key);
  return text ? udf_model::parse_length(*text) : std::nullopt;
}

class ItemBuilder {
 public:
  ItemBuilder(std::u32string_view text, const FontResolver& resolver, StyleTable& table, float space_extra,
              ParagraphItems& out, ShapeMemo* memo)
      : text_(text), resolver_(resolver), table_(table), space_extra_(space_extra), out_(out), memo_(memo) {}

  void add(const udf_model::Inline& in) {
    if (const auto* run = in.run()) {
      // Keeps the run's own style, before link colour and underline are applied, so a field or
      // object after a link does not inherit the link's look.
      previous_ = run->style;
      if (find_attr(run->attrs, kLinkKey) != nullptr) {
        CharStyle link = run->style;
        link.foreground = udf_model::Color(kLinkColor);
        link.underline = true;
        add_text(link, run->start, run->length);
      } else {
        add_text(run->style, run->start, run->length);
      }
    } else if (const auto* element = in.element()) {
      // Elements with other names make no item and leave the builder's state as it was.
      if (element->name == "field") {
        add_text(field_style(element->attrs), element->start, element->length);
      } else if (element->name == "image") {
        add_image(*element);
      } else if (element->name == "barcode") {
        add_barcode(*element);
      }
    }
  }

 private:
  // A field takes the previous run's style with its own font attributes
  // laid over it; colours stay the previous run's.
  CharStyle field_style(const AttrMap& attrs) const {
    CharStyle s = previous_;
    if (const std::string* family = find_attr(attrs, "family")) s.family = *family;
    // A size that is absent or does not parse leaves the previous run's size in place.
    if (const auto size = attr_length(attrs, "size")) s.size = *size;
    const std::pair<std::string_view, bool CharStyle::*> flags[] = {
        {"bold", &CharStyle::bold},           {"italic", &CharStyle::italic},
        {"underline", &CharStyle::underline}, {"strikethrough", &CharStyle::strikethrough},
        {"superscript", &CharStyle::superscript}, {"subscript", &CharStyle::subscript}};
    for (const auto& [key, member] : flags) {
      // A flag that is present can switch a trait off as well as on; an absent one keeps what the
      // previous run had.
      if (const std::string* value = find_attr(attrs, key)) s.*member = udf_model::parse_flag(*value);
    }
    return s;
  }

  void add_text(const CharStyle& style, udf_model::Offset start, udf_model::Offset length) {
    // Both ends are cut to the text, so a run reaching past it yields only the characters that
    // exist. An empty range returns before a style is interned.
    const std::size_t begin = std::min<std::size_t>(start, text_.size());
    const std::size_t end = std::min<std::size_t>(udf_model::offset_end(start, length), text_.size());
    if (begin >= end) return;

    const std::uint32_t style_index = intern_style(table_, style, resolver_);
    // Refers to the font the entry points at, not to the table entry itself, since fall_back may
    // add entries to the table while this loop runs.
    const font::Font& face = *table_[style_index].face;
    const float scale = font_scale(face, effective_size(style));
    Fallbacks fallbacks;

    // One item per character at most: room is made once, so that adding an
    // item is a store, not a call that checks the capacity.
    std::vector<Item>& items = out_.items;
    const std::size_t first = items.size();
    // The pointer taken below stays valid only while the vector is not resized; nothing in the
    // loop, fall_back included, may add to out_.items.
    items.resize(first + (end - begin));
    Item* next = items.data() + first;
    // Fetched once per run, as the face is the same for all its characters. Fallback glyphs do not
    // go through the memo.
    ShapeMemo::Face* const memo = memo_ != nullptr ? &memo_->face(face) : nullptr;
    // What the loop reads of the builder and the style, in locals: the
    // items it writes might alias them, and they would be loaded again for
    // every character.
    bool after_space = after_space_;
    // The extra is in proportion to the font size: a space_extra_ of 0.1 at size 12 adds 1.2 to a
    // space.
    const float space_extra = space_extra_ * style.size;
    const char32_t* const chars = text_.data();
    for (std::size_t at = begin; at < end; ++at) {
      const char32_t ch = chars[at];
      // Line ends make no item, yet at still advances, so the offsets of later items keep matching
      // the text.
      if (ch == U'\n' || ch == U'\r') continue;
      const ShapeMemo::Shaped g = memo != nullptr ? memo->shape(ch) : ShapeMemo::shape_fresh(face, ch);
      // Written field by field where it stays: an item put together on the
      // stack and then copied is read back in wider pieces than it was
      // written in, which stalls the copy on every character.
      Item& item = *next++;
      item.width = scale * static_cast<float>(g.advance);
      item.style = style_index;
      item.offset = at;
      item.object = kNoObject;
      item.height = 0;
      item.descent = 0;
      item.glyph = g.glyph;
      item.kind = ItemKind::Glyph;
      switch (ch) {
        case U'\t':
          item.kind = ItemKind::Tab;
          // A tab has no width of its own here; how far it reaches depends on where it falls on
          // the line.
          item.width = 0;
          after_space = false;
          break;
        case U' ':
          item.kind = ItemKind::Space;
          // Only the first of several spaces in a row is widened. The flag outlives the run, so a
          // space that opens one run after a space closing the previous run gets nothing extra.
          if (!after_space) item.width += space_extra;
          after_space = true;
          break;
        default:
          // Glyph 0 means the face lacks the character. If no fallback has it either, the item
          // keeps glyph 0 and the width already set.
          if (g.glyph == 0) fall_back(style, ch, fallbacks, item);
          after_space = false;
          break;
      }
    }
    after_space_ = after_space;
    // Cuts the room left over from skipped line ends.
    items.resize(static_cast<std::size_t>(next - items.data()));
  }

  // Fallback faces of one run, resolved on first need.
  struct Fallbacks {
    // The three arrays are indexed like kFallbackFamilies. Face and style are kept apart because a
    // face may be resolved, found to lack the character, and never need a style.
    std::array<const font::Font*, std::size(kFallbackFamilies)> face{};
    std::array<std::optional<std::uint32_t>, std::size(kFallbackFamilies)> style;
    std::array<bool, std::size(kFallbackFamilies)> resolved{};
  };

  // Tries the families in their listed order and stops at the first face with a glyph, replacing
  // the item's style, glyph and width together so that they agree. Kind and offset stay.
  void fall_back(const CharStyle& style, char32_t ch, Fallbacks& fb, Item& item) {
    for (std::size_t i = 0; i < std::size(kFallbackFamilies); ++i) {
      const std::string_view family = kFallbackFamilies[i];
      // The run's own family has already been asked for this character.
      if (ascii_iequal(family, style.family)) continue;
      if (!fb.resolved[i]) {
        fb.face[i] = &resolver_.resolve(family, style.bold, style.italic);
        fb.resolved[i] = true;
      }
      const font::Font& face = *fb.face[i];
      const auto glyph = face.glyph_for_char(ch);
      if (!glyph) continue;
      if (!fb.style[i]) {
        CharStyle fallback = style;
        fallback.family = family;
        // Interned only once a glyph is found, so families that do not help add nothing to the
        // style table.
        fb.style[i] = intern_style(table_, fallback, resolver_);
      }
      const auto advance = face.advance(*glyph);
      item.style = *fb.style[i];
      item.glyph = *glyph;
      const std::uint16_t upem = face.units_per_em();
      // Font units are scaled to the text size: an advance of 600 at 1000 units per em and size 12
      // gives 7.2. A failed advance or zero units per em gives width 0 instead of a division by
      // zero.
      item.width = advance.ok() && upem != 0
                       ? effective_size(style) * static_cast<float>(*advance) / static_cast<float>(upem)
                       : 0.0f;
      return;
    }
  }

  // Item and entry are added as a pair. The index is the size of the list before the push, and the
  // measures are copied out before the entry is moved away.
  void add_object(const udf_model::Inline::Element& element, ObjectEntry entry) {
    Item item;
    item.kind = ItemKind::Object;
    item.width = entry.width;
    item.height = entry.height;
    item.descent = entry.descent;
    item.offset = element.start;
    item.style = intern_style(table_, previous_, resolver_);
    item.object = static_cast<std::uint32_t>(out_.objects.size());
    out_.objects.push_back(std::move(entry));
    out_.items.push_back(item);
    // A space following an object counts as the first of its row and gets the extra width.
    after_space_ = false;
  }

  void add_image(const udf_model::Inline::Element& element) {
    const std::string* data = find_attr(element.attrs, "imageData");
    if (data == nullptr) return;
    ObjectEntry entry;
    const auto width = attr_length(element.attrs, "width");
    const auto height = attr_length(element.attrs, "height");
    // Stated sizes count only as a pair and only when neither is negative; otherwise the PNG
    // header is asked, then the fixed size is used. Width alone is therefore ignored.
    if (width && height && *width >= 0 && *height >= 0) {
      entry.width = *width;
      entry.height = *height;
    } else if (const auto size = png_header_size(*data)) {
      entry.width = size->first;
      entry.height = size->second;
    } else {
      entry.width = kUnknownImageSize;
      entry.height = kUnknownImageSize;
    }
    // Keeps the part below the baseline within the picture: at height 20, a descent of 25 becomes
    // 20 and a negative one 0.
    entry.descent = base::clamp_loose(attr_length(element.attrs, "formulaDescent").value_or(0.0f), 0.0f, entry.height);
    const std::string* border = find_attr(element.attrs, "imageBorder");
    entry.border = border != nullptr && udf_model::parse_flag(*border);
    entry.image_data = *data;
    add_object(element, std::move(entry));
  }

  void add_barcode(const udf_model::Inline::Element& element) {
    const std::string* data = find_attr(element.attrs, "barcodeData");
    if (data == nullptr) return;
    const auto bars = code39::encode(*data);
    // Data that cannot be encoded makes no item, so it takes no room on the line.
    if (!bars) return;
    ObjectEntry entry;
    entry.barcode = *data;
    entry.width = static_cast<float>(code39::total_units(*bars)) * kBarcodePointsPerUnit;
    entry.height = kBarcodeHeight;
    add_object(element, std::move(entry));
  }

  std::u32string_view text_;
  const FontResolver& resolver_;
  StyleTable& table_;
  float space_extra_;
  ParagraphItems& out_;
  // May be null; characters are then shaped afresh each time.
  ShapeMemo* memo_;
  CharStyle previous_ = CharStyle::default_style();
  // Whether the last item made was a space; true at the paragraph start, so
  // a leading space gets no extra width.
  bool after_space_ = true;
};

// Gives the six-bit value, or -1 for characters outside the alphabet, the padding sign among them.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

// Reads only the start of the data and gives the size in points, or none when it is too short, is
// not a PNG, or has a zero side.
std::optional<std::pair<float, float>> png_header_size(std::string_view base64) {
  // 32 Base64 characters hold the 24 bytes of the signature and IHDR's
  // width and height; characters outside the alphabet are skipped.
  constexpr std::size_t kTextBytes = 32;
  constexpr std::size_t kHeaderBytes = 24;
  std::array<std::uint8_t, kHeaderBytes> bytes{};
  std::size_t count = 0;
  std::uint32_t bits = 0;
  int pending = 0;
  for (const char c : base64.substr(0, kTextBytes)) {
    const int v = base64_value(c);
    if (v < 0) continue;
    // Bits collect at the low end and a byte leaves once eight are waiting. For "iV", 34 and 21
    // combine to 2197 with 12 bits pending; shifting right by 4 gives 137, the first signature
    // byte. The mask drops bits long since used.
    bits = (bits << 6 | static_cast<std::uint32_t>(v)) & 0xFFFFFF;
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      if (count < bytes.size()) bytes[count++] = static_cast<std::uint8_t>(bits >> pending);
    }
  }
  if (count < kHeaderBytes) return std::nullopt;
  constexpr std::uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  for (std::size_t i = 0; i < 8; ++i) {
    if (bytes[i] != kSignature[i]) return std::nullopt;
  }
  // After the 8 signature bytes come 4 of chunk length, then the chunk type at 12, the width at 16
  // and the height at 20.
  if (bytes[12] != 'I' || bytes[13] != 'H' || bytes[14] != 'D' || bytes[15] != 'R') return std::nullopt;
  const base::ByteView view(bytes.data(), bytes.size());
  // Both reads can be dereferenced unchecked, since the count test above ensures all 24 bytes are
  // there.
  const std::uint32_t w = *view.u32be(16);
  const std::uint32_t h = *view.u32be(20);
  if (w == 0 || h == 0) return std::nullopt;
  return std::pair{static_cast<float>(w) * kPngPointsPerPixel, static_cast<float>(h) * kPngPointsPerPixel};
}

// A character the face lacks gets glyph 0 with that glyph's advance; an advance that cannot be
// read counts as 0.
ShapeMemo::Shaped ShapeMemo::shape_fresh(const font::Font& face, char32_t ch) {
  const std::uint16_t glyph = face.glyph_for_char(ch).value_or(0);
  const auto advance = face.advance(glyph);
  return {glyph, advance.ok() ? *advance : std::uint16_t{0}};
}

ShapeMemo::Face& ShapeMemo::face(const font::Font& face) {
  // Successive runs often share a face, so the one used last is tried before the search.
  if (last_ < faces_.size() && faces_[last_].face_ == &face) return faces_[last_];
  // When nothing matches, the loop leaves last_ at the old size, which is the index of the face
  // pushed below.
  for (last_ = 0; last_ < faces_.size(); ++last_)
    if (faces_[last_].face_ == &face) return faces_[last_];
  Face added;
  added.face_ = &face;
  added.entries_.assign(kRemembered, kUnknown);
  faces_.push_back(std::move(added));
  return faces_.back();
}

void build_items(std::span<const udf_model::Inline> inlines, std::u32string_view text, const FontResolver& resolver,
                 StyleTable& table, float space_extra, ParagraphItems& out, ShapeMemo* memo) {
  // A reused result starts empty, so object indices count from 0 again.
  out.clear();
  ItemBuilder builder(text, resolver, table, space_extra, out, memo);
  for (const udf_model::Inline& in : inlines) builder.add(in);
}

ParagraphItems build_items(std::span<const udf_model::Inline> inlines, std::u32string_view text,
                           const FontResolver& resolver, StyleTable& table, float space_extra) {
  ParagraphItems out;
  build_items(inlines, text, resolver, table, space_extra, out);
  return out;
}

// Glyphs "ab", a space and "c" give a word at first 0 with count 2, a space, and a word at first 3
// with count 1. Spaces and tabs carry their text offset; a word carries its item range instead and
// leaves the offset 0.
void tokenize(std::span<const Item> items, std::vector<Token>& out) {
  out.clear();
  const auto n = static_cast<std::uint32_t>(items.size());
  std::uint32_t i = 0;
  while (i < n) {
    const Item& item = items[i];
    if (item.kind == ItemKind::Space || item.kind == ItemKind::Tab) {
      const bool space = item.kind == ItemKind::Space;
      // One token per space, not per row of spaces, so each keeps its own width and offset.
      out.push_back(Token{space ? TokenKind::Space : TokenKind::Tab, space ? item.width : 0.0f, item.offset, 0, 0});
      ++i;
      continue;
    }
    // A word: the glyphs and objects up to the next space or tab, summed
    // in order.
    const std::uint32_t first = i;
    float width = 0;
    for (; i < n && (items[i].kind == ItemKind::Glyph || items[i].kind == ItemKind::Object); ++i) {
      width += items[i].width;
    }
    // An item of some other kind would leave i unmoved; stepping over it keeps the outer loop from
    // running forever.
    if (i > first) {
      out.push_back(Token{TokenKind::Word, width, 0, first, i - first});
    } else {
      ++i;  // a kind no token takes
    }
  }
}

std::vector<Token> tokenize(std::span<const Item> items) {
  std::vector<Token> out;
  tokenize(items, out);
  return out;
}

}  // namespace layout
