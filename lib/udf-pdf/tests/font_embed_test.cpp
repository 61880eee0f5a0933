// Embedded fonts: the worked values of names, widths, metrics and the
// ToUnicode map, exact object text, unique subset names, and one-page files
// of real faces read back by pdffonts, pdftotext, pdftoppm and mutool, with
// the extracted programs checked by fontTools.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "font/collection.h"
#include "font/subset.h"
#include "support.h"
#include "udf_pdf/compress.h"
#include "udf_pdf/font_embed.h"

namespace {

namespace fe = udf_pdf::font_embed;
using Bytes = std::vector<std::uint8_t>;

const char* const kPython = "/usr/bin/python3";
// Glyph ids, widths and metrics written out below are this face's: space, a and b are glyphs 3, 68
// and 69. Another build of the font could need new expected values.
const std::string kSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const std::string kSansBold = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";
const std::string kSansItalic = "/usr/share/fonts/truetype/liberation2/LiberationSans-Italic.ttf";
const std::string kSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
const std::string kSerifItalic = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf";
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The Turkish letters that must survive copying, and a character beyond
// U+FFFF (OLD ITALIC LETTER A, which DejaVu Sans has).
const std::u32string kTurkish = U"ığüşöçİĞÜŞÖÇ â";
// Starts with a space, which kTurkish already holds, so the joined text repeats a character and
// its glyph must still be listed once. U+10300 needs a surrogate pair in the ToUnicode map: D800
// DF00.
const std::u32string kAstral = U" \U00010300";

font::Font load(const std::string& path, std::uint32_t index = 0) {
  auto bytes = pdftest::read_file(path);
  auto face = font::Font::parse_index(std::move(bytes), index);
  // EXPECT, because gtest's ASSERT macros return without a value and cannot stand in a function
  // that returns one. The path is added since one test loads several faces.
  EXPECT_TRUE(face) << path;
  return std::move(face).value();
}

std::string utf8(std::u32string_view text) { return base::encode_utf8(text); }

// ---- names, widths, metrics --------------------------------------------------

TEST(SubsetName, WorkedValues) {
  // The order matters as well as the set: the hash is taken over the glyphs in order of first use.
  const std::uint16_t arial[] = {3, 68, 69};
  EXPECT_EQ(fe::subset_hash("Arial", arial), 680745866u);
  // The expected letters agree with taking letter i as 'A' plus (hash >> 5i) % 26: 680745866 % 26
  // is 8, I; shifted by 5 it is 21273308, remainder 4, E; the last, shifted by 25, is 20, U.
  EXPECT_EQ(fe::subset_tag(680745866u), "IEWAZU");
  const std::uint16_t times[] = {55, 72, 86, 87};
  EXPECT_EQ(fe::subset_hash("Times New Roman", times), 1337245650u);
  EXPECT_EQ(fe::subset_tag(1337245650u), "AKBPBN");
  // The same glyphs first used in another order name another subset.
  const std::uint16_t reordered[] = {69, 68, 3};
  EXPECT_NE(fe::subset_tag(fe::subset_hash("Arial", reordered)), "IEWAZU");
  // A zero hash still gives six letters, as the subset prefix of a PDF font name needs.
  EXPECT_EQ(fe::subset_tag(0), "AAAAAA");
}

// Takes the first match of the header, and "8 0 obj" is also the end of "18 0 obj", so the wanted
// object must come before any such number. The stream must be Flate data with a zlib wrapper.
std::string inflate_stream(const std::string& file, int object) {
  const std::string header = std::to_string(object) + " 0 obj\n";
  const std::size_t at = file.find(header);
  // The 7 skips "stream" and its newline; the newline before endstream is left out of the data by
  // the search below.
  const std::size_t start = file.find("stream\n", at) + 7;
  const std::size_t end = file.find("\nendstream", start);
  // Room for 1 MiB of output. A longer stream makes uncompress return Z_BUF_ERROR, which fails the
  // expectation rather than cutting the data silently.
  std::string out(1 << 20, '\0');
  // Goes in as the buffer's capacity and comes back as the number of bytes written, to which the
  // string is then cut.
  uLongf size = out.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                       reinterpret_cast<const Bytef*>(file.data() + start), end - start),
            Z_OK);
  out.resize(size);
  return out;
}

struct Embedded {
  std::filesystem::path pdf;
  std::string text;  // the file's bytes
  std::string name;  // the font's name in the file
  // In order of first use, with the extra ones last. The subset name is hashed from this order, so
  // callers can work out the expected name from it.
  std::vector<std::uint16_t> glyphs;
};

// `text` shaped one glyph per character (plus `extra` glyphs listed as used
// but not shown), embedded as objects 5 to 9 and drawn at 24 pt.
Embedded embed_page(const std::string& label, const font::Font& face, std::string_view family,
                    std::u32string_view text, const std::vector<std::uint16_t>& extra = {}) {
  Embedded out;
  std::vector<fe::ToUnicodePair> pairs;
  std::string shown;
  for (const char32_t c : text) {
    const auto glyph = face.glyph_for_char(c);
    EXPECT_TRUE(glyph) << label << ": no glyph for U+" << std::hex << static_cast<std::uint32_t>(c);
    if (!glyph) continue;
    // Two bytes per glyph, high byte first. With Identity-H and an identity CIDToGIDMap the code
    // in the string is the glyph id itself: glyph 68 is written 00 44.
    shown += static_cast<char>(*glyph >> 8);
    shown += static_cast<char>(*glyph & 0xFF);
    // A linear search keeps first-use order; a sorted set would give another hash and so another
    // subset name.
    if (std::find(out.glyphs.begin(), out.glyphs.end(), *glyph) == out.glyphs.end()) {
      out.glyphs.push_back(*glyph);
      pairs.push_back({*glyph, c});
    }
  }
  // Extra glyphs get no ToUnicode pair and are not drawn, so they can change how the font is
  // embedded without changing the page's text.
  out.glyphs.insert(out.glyphs.end(), extra.begin(), extra.end());

  udf_pdf::VectorSink sink;
  udf_pdf::Writer pdf(sink);
  pdf.header();
  // A new name set for each file: with no earlier font to avoid, the name is exactly the tag of
  // the hash, which EmbeddedFaces relies on when it works out the expected name.
  fe::FontNames names;
  EXPECT_EQ(fe::embed_font(pdf, pdftest::kFirstResource, face, family, out.glyphs, pairs, names),
            pdftest::kFirstResource);
  udf_pdf::Content content;
  content.op("BT").name("F0").number(24).op("Tf");
  // An unscaled text matrix that puts the start of the line at x 40, y 700, measured from the
  // bottom left of the page.
  content.number(1).number(0).number(0).number(1).number(40).number(700).op("Tm");
  content.array().string(udf_pdf::ByteSpan(reinterpret_cast<const std::uint8_t*>(shown.data()), shown.size()));
  content.op("TJ").op("ET");
  const Bytes bytes = pdftest::finish_one_page(sink, pdf, {{"F0", {pdftest::kFirstResource}}}, {}, content);
  out.pdf = pdftest::save(label + ".pdf", bytes);
  out.text.assign(bytes.begin(), bytes.end());
  // The Type0 object is written before its descendant, so the first /BaseFont is its own. A space
  // cannot stand unescaped in a PDF name, so the next one ends it.
  const std::size_t at = out.text.find("/BaseFont /");
  out.name = out.text.substr(at + 11, out.text.find(' ', at + 11) - at - 11);
  return out;
}

TEST(EmbedFont, ObjectsKeysAndWorkedMetrics) {
  const font::Font sans = load(kSans);
  // Expected metrics are font units times 1000 / 2048, to five decimals: 1139 gives 556.15234,
  // 1854 gives 905.27344 and -434 gives -211.91406.
  const std::uint16_t glyphs[] = {3, 68, 69};  // space, a, b
  const fe::ToUnicodePair pairs[] = {{3, U' '}, {68, U'a'}, {69, U'b'}};
  udf_pdf::VectorSink sink;
  udf_pdf::Writer pdf(sink);
  pdf.header();
  fe::FontNames names;
  EXPECT_EQ(fe::embed_font(pdf, 5, sans, "Arial", glyphs, pairs, names), 5);
  const std::string text(sink.bytes().begin(), sink.bytes().end());

  // The five object numbers follow from the first: 5 the Type0 font, 6 its CIDFont, 7 the
  // descriptor, 8 the font program, 9 the ToUnicode map. The exact text also fixes the order of
  // the keys.
  EXPECT_NE(text.find("5 0 obj\n<< /Type /Font /Subtype /Type0 /BaseFont /IEWAZU+Arial /Encoding /Identity-H "
                      "/DescendantFonts [6 0 R] /ToUnicode 9 0 R >>\nendobj\n"),
            std::string::npos);
  // 2048 units per em: the space's 569 units are 277.83203, a and b 1139.
  EXPECT_NE(text.find("6 0 obj\n<< /Type /Font /Subtype /CIDFontType2 /BaseFont /IEWAZU+Arial /CIDSystemInfo "
                      "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R "
                      "/CIDToGIDMap /Identity /DW 0 /W [3 [277.83203] 68 [556.15234] 69 [556.15234]] >>\nendobj\n"),
            std::string::npos);
  // Ascender 1854 and descender -434.
  EXPECT_NE(text.find("7 0 obj\n<< /Type /FontDescriptor /FontName /IEWAZU+Arial /Flags 2 /FontBBox "
                      "[-200 -200 1100 1000] /ItalicAngle 0 /Ascent 905.27344 /Descent -211.91406 /CapHeight 700 "
                      "/StemV 80 /FontFile2 8 0 R >>\nendobj\n"),
            std::string::npos);
  // The program: /Length1 is its length before compression; its directory
  // lists the tables in tag order.
  const std::string program = inflate_stream(text, 8);
  EXPECT_NE(text.find("8 0 obj\n<< /Filter /FlateDecode /Length1 " + std::to_string(program.size()) + " /Length "),
            std::string::npos);
  // The table count is a big-endian 16-bit number at offset 4. Going through uint8_t matters where
  // char is signed: a byte of 0x80 or more would otherwise extend its sign over the other bits.
  const std::size_t tables = static_cast<std::size_t>(static_cast<std::uint8_t>(program[4]) << 8 |
                                                      static_cast<std::uint8_t>(program[5]));
  std::vector<std::string> tags;
  // The directory starts at byte 12 with 16 bytes a record, the tag being the first four.
  for (std::size_t i = 0; i < tables; ++i) tags.push_back(program.substr(12 + 16 * i, 4));
  // The whole list is compared, so an added table such as cmap or post fails too. OS/2 comes first
  // because capitals sort before small letters in ASCII.
  EXPECT_EQ(tags, (std::vector<std::string>{"OS/2", "glyf", "head", "hhea", "hmtx", "loca", "maxp"}));
  EXPECT_NE(text.find("9 0 obj\n<< /Filter /FlateDecode /Length "), std::string::npos);
  EXPECT_EQ(inflate_stream(text, 9), fe::to_unicode_cmap(pairs));
  // Both sides are hexadecimal: glyph 68 is 0044 and U+0061 is the letter a.
  EXPECT_NE(inflate_stream(text, 9).find("3 beginbfchar\n<0003> <0020>\n<0044> <0061>\n<0045> <0062>\nendbfchar\n"),
            std::string::npos);

  // The italic's 66 is the regular face's 2 plus 64, the PDF Italic flag, and its angle is -12.
  // The bold face keeps the regular values.
  const struct {
    std::string path;
    const char* flags;
  } styles[] = {
      {kSansItalic, "/Flags 66 /FontBBox [-200 -200 1100 1000] /ItalicAngle -12 "},
      {kSansBold, "/Flags 2 /FontBBox [-200 -200 1100 1000] /ItalicAngle 0 "},
  };
  for (const auto& style : styles) {
    udf_pdf::VectorSink styled_sink;
    // No header is written, since this output is only searched for text and not opened by a
    // reader.
    udf_pdf::Writer styled(styled_sink);
    fe::FontNames styled_names;
    fe::embed_font(styled, 5, load(style.path), "Arial", glyphs, pairs, styled_names);
    const std::string styled_text(styled_sink.bytes().begin(), styled_sink.bytes().end());
    EXPECT_NE(styled_text.find(style.flags), std::string::npos) << style.path;
  }
}

TEST(EmbedFont, FiveObjectsEvenWithoutGlyphs) {
  const font::Font sans = load(kSans);
  udf_pdf::VectorSink sink;
  udf_pdf::Writer pdf(sink);
  pdf.header();
  fe::FontNames names;
  fe::embed_font(pdf, 5, sans, "Arial", {}, {}, names);
  udf_pdf::Content content;
  // An empty text object: the page names the font as F0 but shows nothing with it, so an empty
  // glyph list is enough.
  content.op("BT").op("ET");
  const Bytes bytes = pdftest::finish_one_page(sink, pdf, {{"F0", {5}}}, {}, content);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("/DW 0 /W [] >>"), std::string::npos);
  // With no pairs the map is still a complete CMap, just without a bfchar block, so the font's
  // /ToUnicode reference has a target.
  EXPECT_EQ(inflate_stream(text, 9), fe::to_unicode_cmap({}));
  EXPECT_TRUE(pdftest::qpdf_checks(pdftest::save("no-glyphs.pdf", bytes)));
}

TEST(ToUnicode, BlocksSurrogatesAndFirstCharacters) {
  EXPECT_EQ(fe::to_unicode_cmap({}),
            "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
            "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\n"
            "endcodespacerange\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");

  // Six pairs give three entries, in input order. U+1D400 less 0x10000 is 0xD400, whose upper ten
  // bits make D835 and lower ten DC00. Glyph 0x0024 keeps its first character, A. The lone
  // surrogate D800 and 0x110000, past the end of Unicode, are dropped. FFFF, the last two-byte
  // code, is kept.
  const fe::ToUnicodePair pairs[] = {
      {0x0123, U'\U0001D400'}, {0x0024, U'A'}, {0x0024, U'B'}, {0x0030, 0xD800}, {0x0031, 0x110000}, {0xFFFF, U'ğ'}};
  const std::string cmap = fe::to_unicode_cmap(pairs);
  EXPECT_NE(cmap.find("endcodespacerange\n3 beginbfchar\n<0123> <D835DC00>\n<0024> <0041>\n<FFFF> <011F>\n"
                      "endbfchar\nendcmap\n"),
            std::string::npos)
      << cmap;

  std::vector<fe::ToUnicodePair> many;
  // Characters U+0100 to U+01F9, all valid, with distinct glyphs, so none is dropped and the block
  // counts must add up to 250.
  for (std::uint16_t g = 0; g < 250; ++g) many.push_back({g, static_cast<char32_t>(0x100 + g)});
  const std::string blocks = fe::to_unicode_cmap(many);
  std::vector<int> counts;
  std::istringstream lines(blocks);
  std::string line;
  while (std::getline(lines, line)) {
    // stoi reads the leading count and stops at the space, so "100 beginbfchar" gives 100.
    if (line.ends_with(" beginbfchar")) counts.push_back(std::stoi(line));
  }
  // A bfchar block may hold at most 100 entries, so 250 pairs need three blocks, the last one
  // partly filled.
  EXPECT_EQ(counts, (std::vector<int>{100, 100, 50}));
}

TEST(EmbedFont, SubsetsInOneFileNeverShareAName) {
  const std::uint16_t glyphs[] = {3, 68, 69};
  const fe::ToUnicodePair pairs[] = {{3, U' '}, {68, U'a'}, {69, U'b'}};
  udf_pdf::VectorSink sink;
  udf_pdf::Writer pdf(sink);
  pdf.header();
  // Shared by the three calls below: it is what lets a later font see that a name is taken. With
  // one set for each font all three would be IEWAZU+Arial.
  fe::FontNames names;
  // Regular, bold and italic of one family with the same glyph ids hash
  // alike; the later ones step on to the next hash values.
  fe::embed_font(pdf, 5, load(kSans), "Arial", glyphs, pairs, names);
  // The first object number moves on by five each time, as each font takes five objects.
  fe::embed_font(pdf, 10, load(kSansBold), "Arial", glyphs, pairs, names);
  fe::embed_font(pdf, 15, load(kSansItalic), "Arial", glyphs, pairs, names);
  udf_pdf::Content content;
  content.op("BT");
  for (const char* font : {"F0", "F1", "F2"}) {
    content.name(font).number(20).op("Tf").number(1).number(0).number(0).number(1).number(40).number(700).op("Tm");
    // Glyphs 68 and 69 as two-byte codes. Passing an array keeps the zero bytes, which would end a
    // C string.
    const std::uint8_t ab[] = {0, 68, 0, 69};
    content.array().string(ab);
    content.op("TJ");
  }
  content.op("ET");
  const Bytes bytes = pdftest::finish_one_page(sink, pdf, {{"F0", {5}}, {"F1", {10}}, {"F2", {15}}}, {}, content);
  const auto path = pdftest::save("three-styles.pdf", bytes);
  ASSERT_TRUE(pdftest::qpdf_checks(path));
  const std::string listing = pdftest::run("pdffonts '" + path.string() + "'").out;
  // Stepping the hash by one changes only the first letter here: IEWAZU, JEWAZU, KEWAZU. The five
  // low bits go from 10 to 12, so the letters taken from higher bits stay.
  for (const std::uint32_t h : {680745866u, 680745867u, 680745868u}) {
    EXPECT_NE(listing.find(fe::subset_tag(h) + "+Arial "), std::string::npos) << listing;
  }
}

// ---- real faces in one-page files --------------------------------------------

// Makes the glyph's instructions run past its end, so that it cannot be
// subset (the subsetter must follow them to strip them).
Bytes break_glyph(Bytes bytes, std::uint16_t glyph) {
  const auto face = font::Font::parse(bytes);
  EXPECT_TRUE(face);
  // Two checks: the lookup must succeed, and the glyph must have an outline, as a blank one has no
  // bytes to break.
  const auto range = face->glyph_range(glyph);
  EXPECT_TRUE(range && *range);
  const std::size_t start = (*range)->start;
  // The outline's first field, big-endian. The glyph must be a simple one: a composite has a
  // negative count here and another layout after its header.
  const auto contours = static_cast<std::size_t>(bytes[start] << 8 | bytes[start + 1]);
  // A simple glyph has a 10-byte header, then a two-byte end point for each contour, then the
  // instruction length: with one contour that is 12 bytes past the start.
  const std::size_t length_at = start + 10 + 2 * contours;
  // Together these make the length 65535, more than the glyph has.
  bytes[length_at] = 0xFF;
  bytes[length_at + 1] = 0xFF;
  return bytes;
}

struct PdffontsLine {
  std::string name, type, encoding, emb, sub, uni;
};

// The first font of `pdffonts`, cut into the columns its header rule shows
// (names may hold spaces).
PdffontsLine pdffonts(const std::filesystem::path& pdf) {
  const pdftest::Run listing = pdftest::run("pdffonts '" + pdf.string() + "'", true);
  EXPECT_EQ(listing.status, 0) << listing.out;
  std::istringstream lines(listing.out);
  std::string header, rule, line;
  std::getline(lines, header);
  std::getline(lines, rule);
  std::getline(lines, line);
  std::vector<std::string> columns;
  // Each run of dashes in the rule marks a column's start and width. Cutting the line at those
  // positions, not at spaces, keeps "Times New Roman" and "CID TrueType" whole.
  for (std::size_t at = 0; at < rule.size();) {
    const std::size_t end = std::min(rule.find(' ', at), rule.size());
    // A line shorter than the rule gives empty cells for the columns it does not reach, since
    // substr past the end would throw.
    std::string cell = at < line.size() ? line.substr(at, end - at) : "";
    while (!cell.empty() && cell.back() == ' ') cell.pop_back();
    columns.push_back(cell);
    at = end + 1;
  }
  EXPECT_GE(columns.size(), 6u) << listing.out;
  // Drops the object id columns. After a failed count above it also pads with empty strings, so
  // the indexing below stays in range.
  columns.resize(6);
  return {columns[0], columns[1], columns[2], columns[3], columns[4], columns[5]};
}

// Dark pixels of the page drawn by pdftoppm at 72 dpi, grey.
int dark_pixels(const std::filesystem::path& pdf) {
  // With -singlefile pdftoppm adds only .png to this prefix and no page number, so the name to
  // read back is known.
  const auto prefix = pdftest::output_dir() / (pdf.stem().string() + "-page");
  const pdftest::Run draw =
      pdftest::run("pdftoppm -r 72 -gray -png -singlefile '" + pdf.string() + "' '" + prefix.string() + "'", true);
  EXPECT_EQ(draw.status, 0);
  EXPECT_EQ(draw.out, "") << "pdftoppm complained";
  const auto page = pdftest::read_png(prefix.string() + ".png");
  // An unreadable picture counts as no dark pixels, which fails the caller's lower bound.
  if (!page) return 0;
  return static_cast<int>(std::count_if(page->bytes.begin(), page->bytes.end(), [](std::uint8_t v) { return v < 128; }));
}

struct FaceCase {
  std::string label;
  std::string file;  // the font file the face is parsed from
  std::uint32_t index;
  std::string family;
  std::u32string text;
  bool subset;
  std::string source;  // what the program is compared with, and its member
  std::uint32_t source_index;
};

TEST(EmbeddedFaces, ReadersShowSearchAndExtractThem) {
  const auto dir = pdftest::output_dir();
  const std::string python = kPython;
  // A collection made with fontTools: member 0 Liberation Sans with one
  // glyph that cannot be subset, member 1 DejaVu Sans.
  const std::uint16_t tilde = *load(kSans).glyph_for_char(U'~');
  // The tilde is not in kTurkish, so the damage matters only when the glyph is listed as used; the
  // text drawn on the page keeps sound outlines.
  const Bytes broken = break_glyph(pdftest::read_file(kSans), tilde);
  const auto broken_path = pdftest::save("broken-sans.ttf", broken);
  const auto ttc = dir / "pair.ttc";
  ASSERT_EQ(pdftest::run(python + " " TAVRIN_SOURCE_DIR "/lib/udf-pdf/tests/make_collection.py '" + ttc.string() +
                             "' '" + broken_path.string() + "' '" + kDejaVu + "'",
                         true)
                .status,
            0);

  const FaceCase cases[] = {
      {"serif", kSerif, 0, "Times New Roman", kTurkish, true, kSerif, 0},
      {"sans", kSans, 0, "Arial", kTurkish, true, kSans, 0},
      {"serif-italic", kSerifItalic, 0, "Times New Roman", kTurkish, true, kSerifItalic, 0},
      {"dejavu", kDejaVu, 0, "DejaVu Sans", kTurkish + kAstral, true, kDejaVu, 0},
      // Parsed over the whole collection, as the font set holds member 0.
      {"ttc-member-1", ttc.string(), 1, "DejaVu Sans", kTurkish + kAstral, true, ttc.string(), 1},
      {"cannot-subset", broken_path.string(), 0, "Arial", kTurkish, false, broken_path.string(), 0},
      {"ttc-member-0-cannot-subset", ttc.string(), 0, "Arial", kTurkish, false, ttc.string(), 0},
  };
  for (const FaceCase& c : cases) {
    SCOPED_TRACE(c.label);
    const auto shared = std::make_shared<const Bytes>(pdftest::read_file(c.file));
    const auto face = font::Font::parse_index(shared, c.index);
    ASSERT_TRUE(face);
    // Listing the broken tilde among the used glyphs is what makes the subsetter fail and the
    // whole face be embedded.
    const std::vector<std::uint16_t> extra = c.subset ? std::vector<std::uint16_t>{} : std::vector<std::uint16_t>{tilde};
    const Embedded e = embed_page(c.label, *face, c.family, c.text, extra);
    // Checks the case's premise with the subsetter itself, over the same glyphs; otherwise the
    // name and program checks below could be testing the other path.
    ASSERT_EQ(font::subset_glyf(*face, e.glyphs, true).has_value(), c.subset);
    ASSERT_TRUE(pdftest::qpdf_checks(e.pdf));

    const PdffontsLine fonts = pdffonts(e.pdf);
    std::string want_name = c.family;
    // Only a subset carries the tag; a face embedded whole goes by its plain family name.
    if (c.subset) want_name = fe::subset_tag(fe::subset_hash(c.family, e.glyphs)) + "+" + c.family;
    EXPECT_EQ(fonts.name, want_name);
    EXPECT_EQ(fonts.type, "CID TrueType");
    EXPECT_EQ(fonts.encoding, "Identity-H");
    EXPECT_EQ(fonts.emb, "yes");
    EXPECT_EQ(fonts.sub, c.subset ? "yes" : "no");
    EXPECT_EQ(fonts.uni, "yes");

    const pdftest::Run text = pdftest::run("pdftotext -enc UTF-8 '" + e.pdf.string() + "' -", true);
    // pdftotext ends the page with newlines and a form feed, which are not part of the drawn text.
    std::string got = text.out;
    while (!got.empty() && (got.back() == '\n' || got.back() == '\f')) got.pop_back();
    // The page holds only glyph ids, so the match shows that the ToUnicode map leads back to every
    // character, U+10300 included.
    EXPECT_EQ(got, utf8(c.text));

    EXPECT_GT(dark_pixels(e.pdf), 300) << "pdftoppm drew no glyphs";
    const pdftest::Run mupdf =
        pdftest::run("mutool draw -q -r 72 -o '" + (dir / (c.label + "-mupdf.png")).string() + "' '" + e.pdf.string() + "'", true);
    EXPECT_EQ(mupdf.status, 0) << mupdf.out;
    // The output is searched as well as the status, so an error that mutool reports while still
    // exiting with 0 fails the test.
    EXPECT_EQ(mupdf.out.find("error"), std::string::npos) << mupdf.out;

    // The program as mutool takes it out of the file.
    const auto extract_dir = dir / (c.label + "-extracted");
    // Files left by an earlier run would upset the count of extracted programs below.
    std::filesystem::remove_all(extract_dir);
    std::filesystem::create_directories(extract_dir);
    // mutool extract writes into the current directory, so the shell changes to the empty one
    // first.
    ASSERT_EQ(pdftest::run("cd '" + extract_dir.string() + "' && mutool extract '" + e.pdf.string() + "'", true).status, 0);
    std::vector<std::filesystem::path> programs;
    for (const auto& entry : std::filesystem::directory_iterator(extract_dir)) programs.push_back(entry.path());
    ASSERT_EQ(programs.size(), 1u);
    const auto program = programs[0];
    EXPECT_EQ(program.extension(), ".ttf");
    std::string glyph_list;
    for (const std::uint16_t g : e.glyphs) glyph_list += std::to_string(g) + ",";
    const std::string check = python + " " TAVRIN_SOURCE_DIR "/lib/udf-pdf/tests/font_check.py " +
                              (c.subset ? "subset" : "whole") + " '" + c.source + "' " +
                              std::to_string(c.source_index) + " '" + program.string() + "' " + glyph_list;
    const pdftest::Run checked = pdftest::run(check, true);
    EXPECT_EQ(checked.status, 0) << checked.out;
  }
}

// A collection member that can neither be subset nor cut out of its
// collection (its tables claim more bytes than the file has) is named but
// not embedded: readers substitute a font and still read the text.
TEST(EmbeddedFaces, AMemberThatCannotBeCutOutIsNamedButNotEmbedded) {
  const auto dir = pdftest::output_dir();
  const std::uint16_t tilde = *load(kSans).glyph_for_char(U'~');
  // The file names differ from those of the test above, so neither test overwrites the other's
  // fonts.
  const auto broken_path = pdftest::save("broken-sans-for-ttc.ttf", break_glyph(pdftest::read_file(kSans), tilde));
  const auto ttc = dir / "pair-for-overlong.ttc";
  ASSERT_EQ(pdftest::run(std::string(kPython) + " " TAVRIN_SOURCE_DIR "/lib/udf-pdf/tests/make_collection.py '" +
                             ttc.string() + "' '" + broken_path.string() + "' '" + kDejaVu + "'",
                         true)
                .status,
            0);
  Bytes bytes = pdftest::read_file(ttc);
  // Member 0's 'post' record claims nearly 4 GB.
  const std::size_t start = static_cast<std::size_t>(bytes[12]) << 24 | bytes[13] << 16 | bytes[14] << 8 | bytes[15];
  const std::size_t tables = static_cast<std::size_t>(bytes[start + 4] << 8 | bytes[start + 5]);
  bool patched = false;
  for (std::size_t i = 0; i < tables; ++i) {
    const std::size_t record = start + 12 + 16 * i;
    if (std::string(bytes.begin() + std::ptrdiff_t(record), bytes.begin() + std::ptrdiff_t(record + 4)) != "post") continue;
    // A record is tag, checksum, offset and length, four bytes each, so this is the top byte of
    // the length: at least 0xF0000000, or 4,026,531,840 bytes.
    bytes[record + 12] = 0xF0;
    patched = true;
  }
  ASSERT_TRUE(patched);
  const auto face = font::Font::parse_index(std::make_shared<const Bytes>(bytes), 0);
  // The face must still parse with the false length, so that the failure comes only when the
  // member is cut out, as checked next.
  ASSERT_TRUE(face);
  ASSERT_FALSE(font::extract_face(face->data(), 0));

  // The tilde rules out a subset and the false length rules out cutting out the member, which
  // leaves only a font that is named.
  const Embedded e = embed_page("not-embedded", *face, "Arial", kTurkish, {tilde});
  ASSERT_TRUE(pdftest::qpdf_checks(e.pdf));
  EXPECT_EQ(e.text.find("/FontFile2"), std::string::npos);
  const PdffontsLine fonts = pdffonts(e.pdf);
  EXPECT_EQ(fonts.name, "Arial");
  EXPECT_EQ(fonts.emb, "no");
  EXPECT_EQ(fonts.uni, "yes");
  std::string got = pdftest::run("pdftotext -enc UTF-8 '" + e.pdf.string() + "' - 2>/dev/null").out;
  while (!got.empty() && (got.back() == '\n' || got.back() == '\f')) got.pop_back();
  EXPECT_EQ(got, utf8(kTurkish));
}

// Our subsets keep every glyph id (so the content streams need no mapping),
// which costs room in loca and hmtx; the programs as embedded (compressed)
// stay within 1.5 times what hb-subset makes of the same glyphs with new ids.
TEST(EmbeddedFaces, CompressedSubsetsWithinOneAndAHalfTimesHbSubset) {
  const std::u32string text = kTurkish + U"Karar verildi 1234567890 ABCDEFGHIJKLMNOPRSTUVYZ abcdefghijklmnoprstuvyz.,;:()";
  for (const std::string& path : {kSans, kSerif, kDejaVu}) {
    SCOPED_TRACE(path);
    const font::Font face = load(path);
    std::vector<std::uint16_t> glyphs;
    for (const char32_t c : text) {
      const auto g = face.glyph_for_char(c);
      // A character the face lacks is passed over here, and repeats are dropped, so both
      // subsetters get the same list of distinct glyphs.
      if (g && std::find(glyphs.begin(), glyphs.end(), *g) == glyphs.end()) glyphs.push_back(*g);
    }
    udf_pdf::VectorSink sink;
    udf_pdf::Writer pdf(sink);
    fe::FontNames names;
    fe::embed_font(pdf, 5, face, "F", glyphs, {}, names);
    const std::string text(sink.bytes().begin(), sink.bytes().end());
    const std::string program_header = "8 0 obj\n<< /Filter /FlateDecode /Length1 ";
    const std::size_t at = text.find(program_header);
    ASSERT_NE(at, std::string::npos);
    // The space in the search text keeps it from matching /Length1; the 8 steps over it to the
    // digits, where stoul stops at the first character that is not one.
    const std::size_t length_at = text.find("/Length ", at + program_header.size()) + 8;
    const std::size_t ours_size = std::stoul(text.substr(length_at));
    std::string list;
    for (const std::uint16_t g : glyphs) list += (list.empty() ? "" : ",") + std::to_string(g);
    const auto hb_path = pdftest::output_dir() / "hb-subset.ttf";
    // Hinting is left out because our subsets have their glyph instructions stripped too; keeping
    // it would make the reference larger and the bound easier to meet.
    ASSERT_EQ(pdftest::run("hb-subset --no-hinting --gids=" + list + " --output-file='" + hb_path.string() + "' '" +
                               path + "'",
                           true)
                  .status,
              0);
    // The reference goes through the library's own compressor, so the sizes differ by the font
    // programs and not by the compression.
    const std::size_t hb_size = udf_pdf::export_::zlib_compress(pdftest::read_file(hb_path)).size();
    // The 1.5 bound in whole numbers: a reference of 10,000 bytes allows ours up to 15,000, since
    // 30,000 <= 30,000.
    EXPECT_LE(ours_size * 2, hb_size * 3) << "ours " << ours_size << ", hb-subset " << hb_size;
    // Puts both sizes in gtest's report under the font file's name, so that a drift towards the
    // bound can be seen while the test still passes.
    RecordProperty(std::filesystem::path(path).stem().string(), std::to_string(ours_size) + " vs " + std::to_string(hb_size));
  }
}

}  // namespace
