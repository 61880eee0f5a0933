/*
 * Checks how a paragraph's inlines become items, objects and style entries, and how those items
 * are grouped into word, space and tab tokens. Inlines hold offsets into a text passed beside
 * them, and build_items turns both into items that point by index into a style table and an object
 * list, which is why results are read back through those indexes. Synthetic faces with round
 * advances let widths be worked out by hand at the default size of 12, while Debian faces check
 * fallback and remembered shaping on real fonts. Tokenizing comes last because it reads finished
 * items and their widths.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/code39.h"
#include "layout/items.h"
#include "test_fonts.h"

namespace {

using layout::Item;
using layout::ItemKind;
using layout::Token;
using layout::TokenKind;
using udf_model::CharStyle;
using udf_model::Inline;

// Times New Roman, Cambria, Segoe UI Symbol and Arial Unicode MS as
// synthetic faces: Times has ASCII (500 units, space 250); U+2605 is only in
// Cambria, U+2654 in Segoe UI Symbol (2000 units per em) and Arial Unicode
// MS, U+4E00 only in Arial Unicode MS; U+FFFD in none.
const layout_test::TestResolver& synthetic_resolver() {
  // Built once on first use and shared from then on; it is const, so no test can change the faces
  // another one sees.
  static const layout_test::TestResolver resolver = [] {
    layout_test::TestResolver r;
    auto times = layout_test::ascii_face();
    // Makes a missing character 4.8 wide at size 12 in Times, against 6 in Cambria, so a width
    // tells whose .notdef was used.
    times.notdef_advance = 400;
    r.add("Times New Roman", false, false, layout_test::make_face(times));
    layout_test::SyntheticFace cambria;
    cambria.chars = {{U'\u2605', 600}};
    r.add("Cambria", false, false, layout_test::make_face(cambria));
    layout_test::SyntheticFace segoe;
    // An em of 2000 shows that advances are scaled by each face's own units: 1400 / 2000 × 12 =
    // 8.4, where an em of 1000 would give 16.8.
    segoe.units_per_em = 2000;
    segoe.chars = {{U'\u2654', 1400}};
    r.add("Segoe UI Symbol", false, false, layout_test::make_face(segoe));
    layout_test::SyntheticFace unicode;
    // U+2654 is here too, with another advance (10.8 wide at size 12), so a width of 8.4 proves
    // that Segoe UI Symbol was asked first.
    unicode.chars = {{U'\u2654', 900}, {U'\u4E00', 1000}};
    r.add("Arial Unicode MS", false, false, layout_test::make_face(unicode));
    return r;
  }();
  return resolver;
}

Inline text_run(udf_model::Offset start, udf_model::Offset length, CharStyle style = {},
                udf_model::AttrMap attrs = {}) {
  return Inline{Inline::Run{std::move(style), start, length, std::move(attrs)}};
}

// The length is fixed at 1, as an element stands for one placeholder character; a field, which
// covers several, has to be built by hand.
Inline element(std::string name, udf_model::Offset start, udf_model::AttrMap attrs) {
  return Inline{Inline::Element{std::move(name), start, 1, std::move(attrs)}};
}

// Items name their style by index, so they mean nothing without the table they were built with;
// the two are kept together for that reason.
struct Built {
  layout::StyleTable table;
  layout::ParagraphItems items;
};

// Each call starts with an empty table and no memo, which makes its result the plain reference
// that remembered shaping is compared with.
Built build(const std::vector<Inline>& inlines, std::u32string_view text, float space_extra = 0,
            const layout::FontResolver& resolver = synthetic_resolver()) {
  Built b;
  layout::build_items(inlines, text, resolver, b.table, space_extra, b.items);
  return b;
}

std::vector<ItemKind> kinds(const std::vector<Item>& items) {
  std::vector<ItemKind> out;
  for (const Item& i : items) out.push_back(i.kind);
  return out;
}

// Shaping remembered over several paragraphs gives the very items shaping
// each character afresh gives: runs switch faces (the memo keeps one table
// per face), the Latin letters it remembers and characters past them,
// characters the face lacks (which fall back to other faces), spaces, tabs
// and line ends; on synthetic faces and on Debian's.
TEST(BuildItems, RememberedShapingGivesTheSameItems) {
  const std::u32string text = U"Şu ağaç\tİĞÜ ışık, \u0250\u0251 € \u2605\u2654\u4E00\uFFFD x\r\nabc ş";
  CharStyle bold;
  bold.family = "Arial";
  bold.bold = true;
  CharStyle cambria;
  cambria.family = "Cambria";
  // The first cut falls inside a word, between "İ" and "Ğ", so the face changes without a space in
  // between. The Cambria run holds the three symbols and U+FFFD, and the last run starts at the
  // CR.
  const std::vector<Inline> inlines = {text_run(0, 9), text_run(9, 12, bold), text_run(21, 8, cambria),
                                       text_run(29, text.size() - 29)};
  for (const layout::FontResolver* resolver :
       {static_cast<const layout::FontResolver*>(&synthetic_resolver()),
        static_cast<const layout::FontResolver*>(&layout_test::debian_resolver())}) {
    // One memo lives through all three paragraphs: the first fills it and the other two read from
    // it. Each resolver gets a new one, so no glyph is carried from one set of faces to the other.
    layout::ShapeMemo memo;
    for (int paragraph = 0; paragraph < 3; ++paragraph) {
      const Built plain = build(inlines, text, 0.1f, *resolver);
      Built remembered;
      layout::build_items(inlines, text, *resolver, remembered.table, 0.1f, remembered.items, &memo);
      // Items compare with their style indexes, so remembered shaping must also add styles in the
      // same order. The table size catches an extra entry that no item uses.
      EXPECT_EQ(remembered.items.items, plain.items.items) << "paragraph " << paragraph;
      EXPECT_EQ(remembered.table.size(), plain.table.size());
    }
  }
}

TEST(BuildItems, CharactersSpacesTabsAndLineEnds) {
  const std::u32string text = U"a b\tc\r\nd";
  const Built b = build({text_run(0, text.size())}, text);
  const auto& items = b.items.items;
  EXPECT_EQ(kinds(items), (std::vector<ItemKind>{ItemKind::Glyph, ItemKind::Space, ItemKind::Glyph, ItemKind::Tab,
                                                ItemKind::Glyph, ItemKind::Glyph}));
  // "!" is glyph 3 and "a" comes 64 characters after it, which gives glyph 67.
  EXPECT_EQ(items[0], (Item{6, 0, 0, layout::kNoObject, 0, 0, 67, ItemKind::Glyph}));  // 500 / 1000 × 12; glyph 0 is .notdef, then tab, space, "!"…
  EXPECT_EQ(items[1].width, 3);
  // A tab's item carries no width of its own, even though the face has a glyph for it.
  EXPECT_EQ(items[3].width, 0);
  EXPECT_EQ(items[3].glyph, 1) << "the tab keeps its shaped glyph";
  EXPECT_EQ(items[5].offset, 7u) << "CR and LF make no item but keep offsets";
  // The whole run, tab and spaces included, shares one style entry.
  ASSERT_EQ(b.table.size(), 1u);
}

TEST(BuildItems, SpaceExtraGoesToTheFirstSpaceAfterAVisibleItem) {
  const std::u32string text = U" a  b";
  // The extra is a multiple of the font size: 1.0 × 12 adds 12 to the normal space of 3. It goes
  // to the space right after "a"; the leading space has nothing visible before it, and the second
  // of the pair follows a space.
  const Built b = build({text_run(0, text.size())}, text, 1.0f);
  const auto& items = b.items.items;
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].width, 3) << "leading space";
  EXPECT_EQ(items[2].width, 3 + 12);
  EXPECT_EQ(items[3].width, 3);
}

TEST(BuildItems, RunsAreCutAtTheEndOfTheText) {
  const std::u32string text = U"abc";
  // The first run claims 100 characters but just "b" and "c" are left from offset 1. The second
  // starts at 5, past the end, and gives nothing.
  const Built b = build({text_run(1, 100), text_run(5, 2)}, text);
  ASSERT_EQ(b.items.items.size(), 2u);
  EXPECT_EQ(b.items.items[1].offset, 2u);
}

TEST(BuildItems, LinksAreBlueAndUnderlinedButFieldsTakeTheStoredStyle) {
  const std::u32string text = U"ab12";
  CharStyle green;
  green.foreground = udf_model::Color(0x00AA00);
  green.background = udf_model::Color(0xFFFF00);
  // The field follows a link and has no colours of its own. It takes the run's stored green, not
  // the blue and underline the link is drawn with, and then applies its own attributes on top.
  const std::vector<Inline> inlines = {
      text_run(0, 2, green, {{"urlLinkData", "https://example.org"}}),
      Inline{Inline::Element{"field", 2, 2, {{"bold", "true"}, {"size", "x"}, {"italic", "yes"}}}},
  };
  const Built b = build(inlines, text);
  ASSERT_EQ(b.items.items.size(), 4u);
  const layout::StyleEntry& link = b.table[b.items.items[0].style];
  // A link replaces the text colour and adds the underline, but the background stored with the run
  // stays.
  EXPECT_EQ(link.foreground, udf_model::Color(layout::kLinkColor));
  EXPECT_TRUE(link.underline);
  EXPECT_EQ(link.background, udf_model::Color(0xFFFF00));
  const layout::StyleEntry& field = b.table[b.items.items[2].style];
  EXPECT_EQ(field.foreground, udf_model::Color(0x00AA00));
  EXPECT_FALSE(field.underline);
  EXPECT_TRUE(field.bold);
  // "yes" does not count as true; "true" does, as the bold attribute shows.
  EXPECT_FALSE(field.italic);
  EXPECT_EQ(field.size, 12) << "an unreadable size keeps the previous one";
}

TEST(BuildItems, FallbackFacesInOrder) {
  const std::u32string text = U"\u2605\u2654\u4E00\uFFFD";
  CharStyle cambria;
  cambria.family = "CAMBRIA";
  struct Case {
    const char* name;
    CharStyle style;
    std::vector<std::pair<std::string, float>> expected;  // family and width per item
  };
  // A face's advance is scaled to size 12: 600 gives 7.2 and 1000 gives 12. U+FFFD is in no face,
  // so it returns to the run's own face as .notdef. The Cambria run finds U+2605 in its own face,
  // and the entry keeps the family as the run spells it, capitals included.
  const Case cases[] = {
      {"times run",
       CharStyle{},
       {{"Cambria", 7.2f}, {"Segoe UI Symbol", 8.4f}, {"Arial Unicode MS", 12}, {"Times New Roman", 4.8f}}},
      {"a Cambria run skips Cambria",
       cambria,
       {{"CAMBRIA", 7.2f}, {"Segoe UI Symbol", 8.4f}, {"Arial Unicode MS", 12}, {"CAMBRIA", 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Built b = build({text_run(0, text.size(), c.style)}, text);
    // One item per character, the missing one included, so the index of an item is also the index
    // of its expected entry.
    ASSERT_EQ(b.items.items.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      const Item& item = b.items.items[i];
      EXPECT_EQ(b.table[item.style].family, c.expected[i].first) << i;
      EXPECT_FLOAT_EQ(item.width, c.expected[i].second) << i;
    }
  }
}

TEST(BuildItems, FallbackOnDebianFaces) {
  const std::u32string text = U"a\u2654\u4E00";
  const Built b = build({text_run(0, text.size())}, text, 0, layout_test::debian_resolver());
  ASSERT_EQ(b.items.items.size(), 3u);
  const Item& king = b.items.items[1];
  EXPECT_EQ(b.table[king.style].family, "Segoe UI Symbol");
  EXPECT_NEAR(king.width, 12 * 1836 / 2048.0, 1e-4);
  const Item& han = b.items.items[2];
  // No face asked has the character, so it ends as glyph 0 of the run's own face with that glyph's
  // advance, 12 × 1593 / 2048 = 9.33.
  EXPECT_EQ(b.table[han.style].family, "Times New Roman");
  EXPECT_EQ(han.glyph, 0);
  EXPECT_NEAR(han.width, 12 * 1593 / 2048.0, 1e-4);
}

// Base64 of a PNG's first 24 bytes (signature, IHDR length, type, width,
// height) followed by more data.
std::string png_base64(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  // PNG stores numbers with the highest byte first, hence the shifts from 24 down to 0.
  for (std::uint32_t v : {w, h}) {
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<std::uint8_t>(v >> s));
  }
  // Nine filler bytes bring the total to 16 + 8 + 9 = 33, a multiple of 3. The loop below encodes
  // whole groups of three and writes no padding, so another length would lose its last bytes.
  for (int i = 0; i < 9; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 37));
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += alphabet[(v >> s) & 63];
  }
  return out;
}

TEST(BuildItems, PictureSizes) {
  const std::string png = png_base64(120, 60);
  std::string broken = png;
  // The 24 header bytes fill the first 32 Base64 characters, so a line break at position 10 lands
  // inside them and the size can no longer be read.
  broken.insert(10, "\n");
  const std::string jpeg = "/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGBwkI";
  struct Case {
    const char* name;
    udf_model::AttrMap attrs;
    float w, h;
  };
  const float png_w = 120 * 0.9264706f, png_h = 60 * 0.9264706f;
  // A stated size counts only if width and height are both present, finite and not negative;
  // otherwise both are dropped and the PNG header decides, so a width of 100 alone is ignored.
  // Without a usable header the picture is a square of 22.235294, which is 24 × 0.9264706. The
  // last case shows that header sizes are read as unsigned.
  const Case cases[] = {
      {"stated size", {{"imageData", jpeg}, {"width", "100"}, {"height", "50"}}, 100, 50},
      {"zero size is a size", {{"imageData", jpeg}, {"width", "0"}, {"height", "0"}}, 0, 0},
      {"width alone: PNG header", {{"imageData", png}, {"width", "100"}}, png_w, png_h},
      {"negative height: PNG header", {{"imageData", png}, {"width", "100"}, {"height", "-5"}}, png_w, png_h},
      {"infinite width: PNG header", {{"imageData", png}, {"width", "inf"}, {"height", "5"}}, png_w, png_h},
      {"JPEG without size", {{"imageData", jpeg}}, 22.235294f, 22.235294f},
      {"line break inside the header", {{"imageData", broken}}, 22.235294f, 22.235294f},
      {"PNG of width 0", {{"imageData", png_base64(0, 60)}}, 22.235294f, 22.235294f},
      {"empty data", {{"imageData", ""}}, 22.235294f, 22.235294f},
      {"huge PNG", {{"imageData", png_base64(0xFFFFFFFF, 1)}}, 4294967295.0f * 0.9264706f, 0.9264706f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Built b = build({element("image", 0, c.attrs)}, U"\u00B8");
    ASSERT_EQ(b.items.objects.size(), 1u);
    EXPECT_FLOAT_EQ(b.items.objects[0].width, c.w);
    EXPECT_FLOAT_EQ(b.items.objects[0].height, c.h);
  }
  EXPECT_NEAR(png_w, 111.18f, 0.01f);
  EXPECT_NEAR(png_h, 55.59f, 0.01f);
}

TEST(BuildItems, PictureDescentBorderAndItem) {
  struct Case {
    const char* descent;
    float expected;
  };
  // The descent is held between 0 and the picture's height of 6: 8 becomes 6, -2 becomes 0 and 2.5
  // stays. A value that is not a number counts as 0.
  const Case cases[] = {{"8", 6}, {"-2", 0}, {"2.5", 2.5f}, {"nan", 0}, {"x", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.descent);
    const Built b = build(
        {element("image", 3, {{"imageData", "x"}, {"width", "10"}, {"height", "6"}, {"formulaDescent", c.descent}})},
        U"abc\u00B8");
    ASSERT_EQ(b.items.items.size(), 1u);
    EXPECT_EQ(b.items.items[0].descent, c.expected);
    // Item and object each hold the descent, and the two have to agree.
    EXPECT_EQ(b.items.objects[0].descent, c.expected);
  }
  CharStyle big;
  big.size = 20;
  const Built b = build({text_run(0, 1, big), element("image", 1, {{"imageData", "x"}, {"imageBorder", "true"}}),
                         element("image", 2, {{"width", "1"}}), element("chart", 2, {{"imageData", "x"}})},
                        U"a\u00B8\u00B8");
  ASSERT_EQ(b.items.items.size(), 2u) << "no data, unknown element: nothing";
  const Item& object = b.items.items[1];
  EXPECT_EQ(object.kind, ItemKind::Object);
  EXPECT_EQ(object.offset, 1u);
  // Object indexes count objects, not items: the picture is item 1 but object 0.
  EXPECT_EQ(object.object, 0u);
  EXPECT_EQ(object.glyph, 0);
  EXPECT_EQ(b.table[object.style].size, 20) << "an object takes the previous run's style";
  EXPECT_TRUE(b.items.objects[0].border);
  EXPECT_EQ(b.items.objects[0].image_data, "x");
  EXPECT_FALSE(b.items.objects[0].barcode);
}

TEST(BuildItems, Barcodes) {
  // Lower case is accepted and kept as written. "a*b" is refused, since Code 39 uses the asterisk
  // as its start and stop sign, and empty or missing data makes neither an item nor an object.
  const Built b = build({element("barcode", 0, {{"barcodeData", "ab-12"}}), element("barcode", 1, {{"barcodeData", "a*b"}}),
                         element("barcode", 2, {{"barcodeData", ""}}), element("barcode", 3, {})},
                        U"\u00B8\u00B8\u00B8\u00B8");
  ASSERT_EQ(b.items.items.size(), 1u);
  ASSERT_EQ(b.items.objects.size(), 1u);
  const layout::ObjectEntry& bar = b.items.objects[0];
  EXPECT_EQ(bar.barcode, "ab-12");
  EXPECT_TRUE(bar.image_data.empty());
  // Five characters at 16 each plus 47 make 127, and 127 × 0.9 = 114.3.
  EXPECT_FLOAT_EQ(bar.width, (16 * 5 + 47) * 0.9f);
  EXPECT_EQ(bar.height, 44);
  EXPECT_EQ(bar.descent, 0);
  EXPECT_EQ(b.items.items[0].width, bar.width);
}

TEST(Tokenize, WordsSpacesAndTabs) {
  // "ab cd" with a picture between c and d, then two spaces, a tab, "e".
  const std::u32string text = U"ab c\u00B8d  \te";
  // The picture touches "c" and "d" with no space between, so the three form one word of width 6 +
  // 7 + 6 = 19.
  const std::vector<Inline> inlines = {text_run(0, 4), element("image", 4, {{"imageData", "x"}, {"width", "7"}, {"height", "7"}}),
                                       text_run(5, 5)};
  const Built b = build(inlines, text);
  const std::vector<Token> tokens = layout::tokenize(b.items.items);
  // For a word the last two numbers are its first item and how many items it has: "c", the picture
  // and "d" are three items from 3 on. Spaces are not merged, so the two in a row give two tokens.
  const std::vector<Token> expected = {
      {TokenKind::Word, 12, 0, 0, 2},
      {TokenKind::Space, 3, 2, 0, 0},
      {TokenKind::Word, 6 + 7 + 6, 0, 3, 3},
      {TokenKind::Space, 3, 6, 0, 0},
      {TokenKind::Space, 3, 7, 0, 0},
      {TokenKind::Tab, 0, 8, 0, 0},
      {TokenKind::Word, 6, 0, 9, 1},
  };
  EXPECT_EQ(tokens, expected);
  // A word's items are looked up in the list it was made from, so that same list has to be passed
  // in again.
  EXPECT_EQ(tokens[2].items(b.items.items)[1].kind, ItemKind::Object);
  EXPECT_TRUE(layout::tokenize(std::vector<Item>{}).empty());
}

}  // namespace
