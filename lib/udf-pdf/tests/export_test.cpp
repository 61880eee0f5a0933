// The document writer on hand-made layouts: object numbers and file order,
// the keys of every object, the operators of the content streams, image and
// font sharing, and the characters the fonts give back to readers.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "export_support.h"
#include "support.h"
#include "udf_pdf/export.h"

namespace {

using namespace std::string_literals;
using exporttest::blank_layout;
using exporttest::export_layout;
using exporttest::kA4Height;
using exporttest::stream_data;
using exporttest::text_run;
using nlohmann::json;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// json keeps object keys sorted, so the names come in alphabetical order and not in the order of
// the file.
std::vector<std::string> keys_of(const json& dict) {
  std::vector<std::string> out;
  for (const auto& [key, value] : dict.items()) out.push_back(key);
  return out;
}

// The position is measured from the top left of the page in points; the writer turns it into PDF's
// bottom-up coordinates.
layout::ImageBox picture(std::string data, float x, float y, float w, float h) {
  layout::ImageBox box;
  box.data = std::move(data);
  box.x = x;
  box.y = y;
  box.w = w;
  box.h = h;
  return box;
}

// Each call wraps the data in a new shared object. Two backgrounds of the same data therefore have
// equal bytes but different pointers, which the image sharing test below relies on.
layout::PageBackground data_background(const std::string& data) {
  layout::PageBackground bg;
  bg.source.value = layout::BgSource::Shared{std::make_shared<const layout::SharedBytes>(data)};
  bg.x = 0;
  bg.y = 0;
  bg.w = exporttest::kA4Width;
  bg.h = kA4Height;
  return bg;
}

TEST(ExportObjects, EmptyPageIsCatalogTreePageAndContent) {
  const auto pdf = export_layout("empty.pdf", blank_layout(), U"");
  ASSERT_TRUE(pdftest::qpdf_checks(pdf));
  const json doc = exporttest::json_of(pdf);
  // /Size is one more than the highest object number, because the free entry 0 counts too: four
  // objects give 5.
  EXPECT_EQ(doc["qpdf"][1]["trailer"]["value"], json::parse(R"({"/Root": "1 0 R", "/Size": 5})"));
  EXPECT_EQ(pdftest::object_value(doc, 1), json::parse(R"({"/Type": "/Catalog", "/Pages": "2 0 R"})"));
  EXPECT_EQ(pdftest::object_value(doc, 2), json::parse(R"({"/Type": "/Pages", "/Count": 1, "/Kids": ["3 0 R"]})"));
  EXPECT_EQ(pdftest::object_value(doc, 3), json::parse(R"({"/Type": "/Page", "/Parent": "2 0 R",
      "/MediaBox": [0, 0, 595.28, 841.89], "/Contents": "4 0 R", "/Resources": {"/Font": {}}})"));
  EXPECT_EQ(stream_data(doc, 4), "BT\nET\n");
  // json_of carries the decoded data, so the filter is read through pdftest::qpdf_json instead.
  EXPECT_EQ(pdftest::object_value(pdftest::qpdf_json(pdf), 4).value("/Filter", json()), "/FlateDecode");
  EXPECT_EQ(exporttest::file_order(pdf), (std::vector<int>{1, 2, 3, 4}));
}

// A run counts for the font list by its family alone. The font takes objects 3 to 7, so the page
// moves from 3 to 8 and its content from 4 to 9, while the content stream stays as empty as that
// of a blank page.
TEST(ExportObjects, GlyphlessRunAddsItsFontAndMovesThePage) {
  layout::LayoutResult layout = blank_layout();
  layout::GlyphRun run;
  run.family = "Arial";
  run.size = 12;
  layout.pages[0].runs.push_back(run);
  const auto pdf = export_layout("glyphless.pdf", layout, U"");
  ASSERT_TRUE(pdftest::qpdf_checks(pdf));
  const json doc = exporttest::json_of(pdf);
  EXPECT_EQ(doc["qpdf"][1]["trailer"]["value"]["/Size"], 10);
  EXPECT_EQ(pdftest::object_value(doc, 2)["/Kids"], json::parse(R"(["8 0 R"])"));
  EXPECT_EQ(pdftest::object_value(doc, 8)["/Resources"], json::parse(R"({"/Font": {"/F0": "3 0 R"}})"));
  EXPECT_EQ(pdftest::object_value(doc, 3)["/Subtype"], "/Type0");
  EXPECT_EQ(stream_data(doc, 9), "BT\nET\n");
  // The catalog and the page tree keep numbers 1 and 2 but are written after the font objects.
  EXPECT_EQ(exporttest::file_order(pdf), (std::vector<int>{3, 4, 5, 6, 7, 1, 2, 8, 9}));
}

// Two fonts, a transparent picture and three pages: fonts 3-7 and 8-12, the
// picture 13 with its mask 14, pages 15/16, 17/18, 19/20; in the file fonts,
// picture, catalog, tree, then each page before its content. Every page
// lists every font and picture, used or not.
TEST(ExportObjects, NumbersAndFileOrderOfAFullDocument) {
  layout::LayoutResult layout = blank_layout(3);
  layout.pages[0].runs.push_back(text_run(U"Bir", "Times New Roman", 12, 72, 100));
  // Offsets count characters through the whole text given to export_layout, across pages: "Bir"
  // holds 0 to 2, so this run starts at 3.
  layout.pages[1].runs.push_back(text_run(U"İki", "Arial", 12, 72, 100, 3));
  layout.pages[2].images.push_back(picture(exporttest::flat_png_base64(8, 8, 0x336699, true), 72, 72, 50, 50));
  const auto pdf = export_layout("numbers.pdf", layout, U"Birİki");
  ASSERT_TRUE(pdftest::qpdf_checks(pdf));
  const json doc = exporttest::json_of(pdf);
  EXPECT_EQ(doc["qpdf"][1]["trailer"]["value"], json::parse(R"({"/Root": "1 0 R", "/Size": 21})"));
  EXPECT_EQ(pdftest::object_value(doc, 2)["/Kids"], json::parse(R"(["15 0 R", "17 0 R", "19 0 R"])"));
  EXPECT_EQ(pdftest::object_value(doc, 8)["/Subtype"], "/Type0");
  EXPECT_EQ(pdftest::object_value(doc, 13)["/SMask"], "14 0 R");
  // A page object is followed by its content, so the content's number is the page's plus one.
  for (const int page : {15, 17, 19}) {
    const json& value = pdftest::object_value(doc, page);
    EXPECT_EQ(value["/Contents"], std::to_string(page + 1) + " 0 R");
    EXPECT_EQ(value["/Resources"], json::parse(R"({"/Font": {"/F0": "3 0 R", "/F1": "8 0 R"},
        "/XObject": {"/Im0": "13 0 R"}})"));
  }
  EXPECT_EQ(exporttest::file_order(pdf),
            (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 1, 2, 15, 16, 17, 18, 19, 20}));
  // The matrix places the picture's lower left corner: 841.89 - 72 - 50 = 719.89. The text object
  // is written even though this page has no run.
  EXPECT_EQ(stream_data(doc, 20), "q\n50 0 0 50 72 719.89 cm\n/Im0 Do\nQ\nBT\nET\n");
}

TEST(ExportObjects, PageRefsComeInPairs) {
  std::int32_t next = 13;
  // The counter is taken by reference and moves by two for each page, 13 + 3 × 2 = 19; with no
  // pages it stays put.
  EXPECT_EQ(udf_pdf::export_::alloc_page_refs(3, next),
            (std::vector<udf_pdf::export_::PageRefs>{{{13}, {14}}, {{15}, {16}}, {{17}, {18}}}));
  EXPECT_EQ(next, 19);
  EXPECT_TRUE(udf_pdf::export_::alloc_page_refs(0, next).empty());
  EXPECT_EQ(next, 19);
}

// What one page's content stream holds for one kind of drawable.
struct ContentCase {
  const char* name;
  // Fills the single page of a fresh layout, so one case cannot leave drawables behind for the
  // next.
  std::function<void(layout::Page&)> build;
  // Each part is searched for on its own, so the order of operators is checked within a part but
  // not between parts.
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

TEST(ExportContent, OperatorsOfEachDrawable) {
  using B = layout::BorderBox;
  // Vertical positions are flipped against the page height of 841.89, so y = 10 becomes 831.89. A
  // rule gives its two end points, x from 10 to 100, while a border gives width and height: its
  // right side is at 10 + 100 = 110 and its bottom at 841.89 - (10 + 50) = 781.89. Colour channels
  // are divided by 255, so 0x80 becomes 0.5019608.
  const ContentCase cases[] = {
      {"white fill skipped, near-white written",
       [](layout::Page& p) {
         // White is left out by exact value: the next fill differs by one step in red, 254 / 255 =
         // 0.99607843, and has to be written. Its lower edge is 841.89 - 20 - 40 = 781.89.
         p.shading.push_back({10, 20, 30, 40, 0xFFFFFF});
         p.shading.push_back({10, 20, 30, 40, 0xFEFFFF});
       },
       {"0.99607843 1 1 rg\n10 781.89 30 40 re\nf\n"},
       {"1 1 1 rg"}},
      {"rule", [](layout::Page& p) { p.rules.push_back({10, 10, 100, 10, 0.5f, 0x0000FF}); },
       {"0 0 1 RG\n0.5 w\n10 831.89 m\n100 831.89 l\nS\n"},
       {}},
      {"border with every side, top bottom left right",
       [](layout::Page& p) { p.borders.push_back({10, 10, 100, 50, 1, 0x800000, B::kAll}); },
       {"0.5019608 0 0 RG\n1 w\n10 831.89 m\n110 831.89 l\nS\n10 781.89 m\n110 781.89 l\nS\n"
        "10 831.89 m\n10 781.89 l\nS\n110 831.89 m\n110 781.89 l\nS\n"},
       {}},
      {"border without sides keeps its colour and width",
       [](layout::Page& p) { p.borders.push_back({10, 10, 100, 50, 2, 0, 0}); },
       {"0 0 0 RG\n2 w\nBT\n"},
       {" m\n"}},
      {"run: colour, font, matrix at the first glyph, array",
       [](layout::Page& p) {
         // The baseline of 100 becomes 841.89 - 100 = 741.89 in the text matrix. The glyphs follow
         // one another by their own advances, so both end up in one string.
         p.runs.push_back(text_run(U"ab", "Times New Roman", 12, 72, 100));
         p.runs.back().color = 0xFF0000;
       },
       {"BT\n1 0 0 rg\n/F0 12 Tf\n1 0 0 1 72 741.89 Tm\n[(\0D\0E)] TJ\nET\n"s},
       {}},
  };
  for (const ContentCase& c : cases) {
    SCOPED_TRACE(c.name);
    layout::LayoutResult layout = blank_layout();
    c.build(layout.pages[0]);
    const auto pdf = export_layout("content.pdf", layout, U"ab");
    ASSERT_TRUE(pdftest::qpdf_checks(pdf));
    const json doc = exporttest::json_of(pdf);
    // Without a run the page is object 3 and its content 4. One font puts five objects before them
    // and makes the content 9. A case with a picture or a second family would need another number
    // here.
    const int content = layout.pages[0].runs.empty() ? 4 : 9;
    const std::string ops = stream_data(doc, content);
    for (const std::string& part : c.present) EXPECT_TRUE(contains(ops, part)) << part << "\nin\n" << ops;
    for (const std::string& part : c.absent) EXPECT_FALSE(contains(ops, part)) << part << "\nin\n" << ops;
  }
}

// Glyphs that sit where the advances put them share a string; a gap of
// 409/512 pt at 12 pt is -798.828125 / 12 = -66.56901 thousandths (the
// float of 0.798828 would give -66.56900); 0.002 pt is no gap.
TEST(ExportContent, GlyphArrayGaps) {
  const font::Font& face = exporttest::fonts().select("times new roman", false, false);
  struct Case {
    float gap;
    // Glyph ids are two bytes with a zero first, so the expected strings need the s suffix; a
    // plain literal would end at the first zero byte.
    std::string array;
  };
  // The number in the array is -gap × 1000 / size. A gap of -3 pt at 12 pt gives 250, since a
  // positive number pulls the next glyph back.
  const Case cases[] = {
      {409.0f / 512.0f, "[(\0D) -66.56901 (\0E\0F)]"s},
      {0.002f, "[(\0D\0E\0F)]"s},
      {-3.0f, "[(\0D) 250 (\0E\0F)]"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    layout::GlyphRun run = text_run(U"abc", "Times New Roman", 12, 72, 100);
    // Both later glyphs move by the same amount, so the gap opens after the first one and the
    // distance between the second and third stays their normal advance.
    run.glyphs[1].x += c.gap;
    run.glyphs[2].x += c.gap;
    udf_pdf::Content content;
    // Called without a page around it, so the content holds the array and nothing else, and the
    // whole text can be compared.
    udf_pdf::export_::append_glyph_array(content, run, face);
    // Times New Roman (Liberation Serif) draws a, b, c as glyphs 68-70:
    // "D", "E", "F".
    const std::string expected = c.array;
    EXPECT_EQ(content.text(), expected);
  }
}

TEST(ExportContent, StrokeLine) {
  udf_pdf::Content content;
  // Coordinates are written as given, -4 included; flipping y against the page height is left to
  // the caller.
  udf_pdf::export_::stroke_line(content, 1, 2.5f, 3, -4);
  EXPECT_EQ(content.text(), "1 2.5 m\n3 -4 l\nS\n");
}

// Glyph ids whose bytes are CR, parentheses or backslash go through the
// literal strings and come back as their characters.
TEST(ExportText, GlyphIdsWithDelimiterBytesSurvive) {
  // The four critical low bytes come once after a zero byte and once after 0x0D. Unescaped, a
  // carriage return in a literal string is read as a line feed, a lone parenthesis upsets the
  // string's end, and a backslash swallows what follows.
  const std::uint16_t ids[] = {0x000D, 0x0028, 0x0029, 0x005C, 0x0D0D, 0x0D28, 0x0D29, 0x0D5C};
  layout::LayoutResult layout = blank_layout();
  layout::GlyphRun run;
  run.family = "Verdana";  // DejaVu Sans: more than 0x0D5C glyphs
  run.size = 12;
  run.baseline = 100;
  // Glyph i stands for character i of "ABCDEFGH", so the letters read back depend on the ids
  // surviving and not on the shapes drawn. Steps of 20 pt against an advance of 10 leave a gap
  // after each glyph.
  for (std::size_t i = 0; i < std::size(ids); ++i) run.glyphs.push_back({i, 72.0f + 20.0f * i, 10, ids[i]});
  layout.pages[0].runs.push_back(run);
  const auto pdf = export_layout("delimiters.pdf", layout, U"ABCDEFGH");
  ASSERT_TRUE(pdftest::qpdf_checks(pdf));
  std::string text = exporttest::page_text(pdf, 1);
  // pdftotext may put spaces into the gaps and ends lines and pages with a newline and a form
  // feed; none of these come from the glyphs.
  std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\f'; });
  EXPECT_EQ(text, "ABCDEFGH");
}

// The characters a font maps its glyphs to, as its ToUnicode object lists
// them.
std::string cmap_of(const json& doc, int font) { return stream_data(doc, font + 4); }

TEST(ExportText, EachGlyphTakesTheFirstCharacterItStandsFor) {
  const font::Font& face = exporttest::fonts().select("times new roman", false, false);
  const std::uint16_t dot = *face.glyph_for_char(U'.');
  const std::uint16_t one = *face.glyph_for_char(U'1');
  const std::uint16_t bullet = *face.glyph_for_char(U'•');
  layout::LayoutResult layout = blank_layout();
  // A list marker "1." comes first, with no character of the text; body text
  // ". 1" follows; a bullet never stands for a character; the missing glyph
  // is shown for "A".
  layout.pages[0].runs.push_back(text_run(U"1.", "Times New Roman", 12, 72, 100, 0, false));
  // Offsets 0 and 1 tie these glyphs to "." and "1" of the text ".1A", although both glyphs were
  // already drawn by the marker, where they have no offset.
  layout.pages[0].runs.push_back(text_run(U".1", "Times New Roman", 12, 100, 100, 0));
  layout.pages[0].runs.push_back(text_run(U"•", "Times New Roman", 12, 72, 120, 0, false));
  layout::GlyphRun missing = text_run(U"A", "Times New Roman", 12, 72, 140, 2);
  // Offset 2 still points at "A", but the glyph shown is 0.
  missing.glyphs[0].glyph = 0;
  layout.pages[0].runs.push_back(missing);
  const auto pdf = export_layout("tounicode.pdf", layout, U".1A");
  const json doc = exporttest::json_of(pdf);
  const std::string cmap = cmap_of(doc, 3);
  // Writes a 16-bit value the way the map does, with four upper-case digits: 46 gives "<002E>".
  // That is six characters and the closing zero, which fit the eight bytes.
  const auto hex = [](unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "<%04X>", v);
    return std::string(text);
  };
  EXPECT_TRUE(contains(cmap, hex(dot) + " <002E>")) << cmap;
  EXPECT_TRUE(contains(cmap, hex(one) + " <0031>")) << cmap;
  // No run ties the bullet to a character of the text, yet it has to be listed with its own code
  // point so that readers can copy it.
  EXPECT_TRUE(contains(cmap, hex(bullet) + " <2022>")) << cmap;
  EXPECT_FALSE(contains(cmap, "<0000> <0041>")) << cmap;
  // The dot, the one and the bullet make three entries; glyph 0 gets none even though a run uses
  // it for "A".
  EXPECT_TRUE(contains(cmap, "3 beginbfchar")) << cmap;
}

TEST(ExportFonts, FamiliesShareFontsByLowerCaseName) {
  layout::LayoutResult layout = blank_layout();
  layout.pages[0].runs.push_back(text_run(U"a", "Arial", 12, 72, 100));
  layout.pages[0].runs.push_back(text_run(U"b", "arial", 12, 72, 120));
  layout.pages[0].runs.push_back(text_run(U"c", "Yok Böyle Aile", 12, 72, 140));
  const auto pdf = export_layout("families.pdf", layout, U"abc");
  const json doc = exporttest::json_of(pdf);
  // Three runs but two fonts, objects 3 to 7 and 8 to 12, which makes the page object 13.
  EXPECT_EQ(keys_of(pdftest::object_value(doc, 13)["/Resources"]["/Font"]), (std::vector<std::string>{"/F0", "/F1"}));
  const std::string arial = pdftest::raw_bytes(pdftest::object_value(doc, 3)["/BaseFont"]);
  const std::string other = pdftest::raw_bytes(pdftest::object_value(doc, 8)["/BaseFont"]);
  // A subset font's name starts with a slash and six letters, so position 7 is the plus sign. The
  // name keeps the spelling of the first run, "Arial", and not that of the second, "arial".
  EXPECT_EQ(arial.substr(7), "+Arial");
  // The family the set lacks is named as the run names it, over the face
  // the set falls back to (Times New Roman).
  EXPECT_EQ(other.substr(7), "+Yok Böyle Aile");
  const pdftest::Run fonts = pdftest::run("pdffonts '" + pdf.string() + "'");
  EXPECT_TRUE(contains(fonts.out, "CID TrueType")) << fonts.out;
}

// ---- images ------------------------------------------------------------------

struct ListedImage {
  // The columns stay as the text pdfimages prints, which is enough for comparing them.
  std::string width, height, encoding, object;
};

// pdfimages -list: one line per placement.
std::vector<ListedImage> listed_images(const std::filesystem::path& pdf) {
  const pdftest::Run list = pdftest::run("pdfimages -list '" + pdf.string() + "'");
  std::vector<ListedImage> out;
  std::istringstream lines(list.out);
  std::string line;
  for (int i = 0; std::getline(lines, line); ++i) {
    // The first two lines are the column titles and a row of dashes.
    if (i < 2) continue;
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string field; fields >> field;) f.push_back(field);
    // Columns are counted from 0: 3 and 4 are width and height, 8 the encoding and 10 the object
    // number, so a line needs at least 11 fields.
    if (f.size() >= 11) out.push_back({f[3], f[4], f[8], f[10]});
  }
  return out;
}

// Counts distinct object numbers, so a picture placed three times counts once as long as the
// placements share an object.
int image_objects(const std::filesystem::path& pdf) {
  std::set<std::string> objects;
  for (const ListedImage& image : listed_images(pdf)) objects.insert(image.object);
  return static_cast<int>(objects.size());
}

TEST(ExportImages, OneObjectPerPictureWhereverItIsShown) {
  const std::string data = exporttest::flat_png_base64(16, 16, 0x20A040);
  layout::LayoutResult layout = blank_layout(2);
  layout.pages[0].background = data_background(data);
  layout.pages[1].background = data_background(data);
  layout.pages[1].images.push_back(picture(data, 100, 100, 40, 40));
  const auto pdf = export_layout("shared-image.pdf", layout, U"");
  ASSERT_TRUE(pdftest::qpdf_checks(pdf));
  EXPECT_EQ(image_objects(pdf), 1);
  const json doc = exporttest::json_of(pdf);
  // The opaque picture has no mask and takes object 3 alone, so the pages are 4 and 6 with their
  // contents in 5 and 7. A full-page background starts at 841.89 - 841.89 = 0.
  EXPECT_EQ(stream_data(doc, 5), "q\n595.28 0 0 841.89 0 0 cm\n/Im0 Do\nQ\nBT\nET\n");
  // The lower edge is 841.89 - 100 - 40 = 701.89. The name is /Im0 again, for the background and
  // the picture box use the same object.
  EXPECT_TRUE(contains(stream_data(doc, 7), "40 0 0 40 100 701.89 cm\n/Im0 Do\n"));
}

// The same picture shown 100 × 50 pt and 40 × 80 pt is reduced for 100 ×
// 80 pt at 150 dpi: 209 × 167 pixels.
TEST(ExportImages, ReducedForItsLargestDisplayOnEachSide) {
  // The constant seed gives the same pixels on every run.
  std::mt19937 noise(7);
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < 1000 * 800; ++i) {
    rgba.insert(rgba.end(), {static_cast<std::uint8_t>(noise()), static_cast<std::uint8_t>(noise()),
                             static_cast<std::uint8_t>(noise()), 255});
  }
  const std::string data = exporttest::png_base64(1000, 800, rgba);
  layout::LayoutResult layout = blank_layout(2);
  // This placement sets the width, 100 × 150 / 72 = 208.33, and the next one the height, 80 × 150
  // / 72 = 166.67; both are rounded up.
  layout.pages[0].images.push_back(picture(data, 72, 72, 100, 50));
  layout.pages[1].images.push_back(picture(data, 72, 72, 40, 80));
  for (const bool compress : {true, false}) {
    SCOPED_TRACE(compress);
    const auto pdf = export_layout("reduced.pdf", layout, U"", compress);
    const std::vector<ListedImage> images = listed_images(pdf);
    // There is one row for each placement, although both show the same object. Without this stop
    // an empty list would let the loop below pass unchecked.
    ASSERT_EQ(images.size(), 2u);
    for (const ListedImage& image : images) {
      EXPECT_EQ(image.width, compress ? "209" : "1000");
      EXPECT_EQ(image.height, compress ? "167" : "800");
      // pdfimages prints "image" for pixel data that has no picture format of its own, such as
      // data packed with Flate.
      EXPECT_EQ(image.encoding, compress ? "jpeg" : "image");
    }
  }
}

TEST(ExportImages, WhatCannotBeDrawnIsLeftOut) {
  struct Case {
    const char* name;
    std::function<void(layout::Page&)> build;
    // The number of picture objects expected in the whole file, not for each page.
    int images;
  };
  layout::PageBackground module;
  module.source.value = layout::BgSource::Inline{"resources/modules/adalet/1.png"};
  module.w = exporttest::kA4Width;
  module.h = kA4Height;
  layout::PageBackground unknown_module = module;
  unknown_module.source.value = layout::BgSource::Inline{"resources/modules/yok/1.png"};
  // A barcode box carries its text in barcode and has no picture data.
  layout::ImageBox barcode = picture("", 72, 72, 100, 44);
  barcode.barcode = "TAVRIN 42";
  layout::ImageBox bad_barcode = barcode;
  bad_barcode.barcode = "küçük";
  const Case cases[] = {
#ifndef TAVRIN_SNAPSHOT_FUZZ_LIMITS  // that build refuses pictures as large as the modules
      {"built-in module", [&](layout::Page& p) { p.background = module; }, 1},
#endif
      {"module the program lacks", [&](layout::Page& p) { p.background = unknown_module; }, 0},
      {"barcode", [&](layout::Page& p) { p.images.push_back(barcode); }, 1},
      {"text no barcode can hold", [&](layout::Page& p) { p.images.push_back(bad_barcode); }, 0},
      {"data that does not decode", [&](layout::Page& p) { p.images.push_back(picture("bm90IGEgcGljdHVyZQ==", 1, 1, 9, 9)); },
       0},
      {"background data that does not decode",
       [&](layout::Page& p) { p.background = data_background("AAAA"); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layout::LayoutResult layout = blank_layout(2);
    // Both pages get the same drawable, so a count of 1 also shows that modules and barcodes are
    // shared between pages.
    c.build(layout.pages[0]);
    c.build(layout.pages[1]);
    const auto pdf = export_layout("left-out.pdf", layout, U"");
    // Leaving a drawable out must still give a file qpdf accepts.
    ASSERT_TRUE(pdftest::qpdf_checks(pdf));
    EXPECT_EQ(image_objects(pdf), c.images);
    const json doc = exporttest::json_of(pdf);
    // The first page's number depends on how many objects the pictures took, so it is read from
    // the page tree. stoi stops at the space, so "4 0 R" gives 4.
    const std::string kid = pdftest::object_value(doc, 2)["/Kids"][0];
    const int first_page = std::stoi(kid);
    // The resource entry and the drawing operator have to come and go together: a Do without its
    // entry would name a picture the page does not have.
    EXPECT_EQ(pdftest::object_value(doc, first_page)["/Resources"].contains("/XObject"), c.images > 0);
    EXPECT_EQ(contains(stream_data(doc, first_page + 1), " Do\n"), c.images > 0);
  }
}

}  // namespace
