// Parsing faces: the fixed tables, collections, the table directory, and the
// errors of broken or foreign files.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "font/font.h"
#include "sfnt_builder.h"
#include "support.h"

namespace {

using font::Font;
using font::FontError;
using Kind = font::FontError::Kind;
using fonttest::Bytes;

// Checks the parsed header values twice: first from a stored fixture, then from a face assembled
// in memory. In the second, the values differ from field to field, so two fields read from each
// other's place would show up.
TEST(FontParse, ReadsTheFixedTablesOfAFace) {
  const Font face = fonttest::fixture("basic.ttf");
  EXPECT_EQ(face.units_per_em(), 1000);
  EXPECT_EQ(face.num_glyphs(), 5);
  EXPECT_EQ(face.ascender(), 800);
  EXPECT_EQ(face.descender(), -200);
  // With 5 glyphs and 4 stored metrics, glyphs 3 and 4 both use the advance of the fourth entry.
  EXPECT_EQ(face.num_h_metrics(), 4);  // the last two glyphs share one advance
  EXPECT_FALSE(face.long_loca());
  ASSERT_TRUE(face.cmap());
  EXPECT_EQ(face.cmap()->format, 4);
  EXPECT_TRUE(face.table(font::make_tag("name")));
  EXPECT_FALSE(face.table(font::make_tag("MATH")));

  // A face built by hand: every header field lands where it belongs.
  const Bytes bytes = fonttest::sfnt({{"head", fonttest::head_table(true, 2048, 0x0003)},
                                      {"maxp", fonttest::maxp_table(7)},
                                      {"hhea", fonttest::hhea_table(3, 1900, -500, 67)}});
  // The built face holds just head, maxp and hhea, which shows that these three are enough to
  // parse. Any other table is optional at this stage, hence the empty cmap checked at the end.
  auto built = Font::parse(bytes);
  ASSERT_TRUE(built) << built.error().message();
  EXPECT_EQ(built->units_per_em(), 2048);
  EXPECT_EQ(built->mac_style(), 3);
  EXPECT_TRUE(built->long_loca());
  EXPECT_EQ(built->num_glyphs(), 7);
  EXPECT_EQ(built->ascender(), 1900);
  EXPECT_EQ(built->descender(), -500);
  EXPECT_EQ(built->line_gap(), 67);
  EXPECT_EQ(built->num_h_metrics(), 3);
  EXPECT_FALSE(built->cmap());
}

TEST(FontParse, CollectionFacesAndIndexes) {
  const Bytes ttc = fonttest::fixture_bytes("collection.ttc");
  // Both faces are parsed from this one shared buffer, so the pointer checks below can tell
  // sharing from copying.
  auto shared = std::make_shared<const std::vector<std::uint8_t>>(ttc);

  auto first = Font::parse_index(shared, 0);
  auto second = Font::parse_index(shared, 1);
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(first->cmap()->format, 4);
  EXPECT_EQ(second->cmap()->format, 12);
  // U+1F600 lies above U+FFFF, out of reach of a format 4 map with its 16-bit codes. The format 12
  // map of the second face finds it, and the first face answers with no glyph.
  EXPECT_EQ(second->glyph_for_char(U'\U0001F600'), font::GlyphId{3});
  EXPECT_FALSE(first->glyph_for_char(U'\U0001F600'));
  // Both faces read the one buffer they were given.
  EXPECT_EQ(first->shared_data().get(), shared.get());
  EXPECT_EQ(second->shared_data().get(), shared.get());
  // Offsets count from the start of the collection (the faces share their
  // identical tables).
  EXPECT_EQ(second->table(font::make_tag("glyf"))->offset, first->table(font::make_tag("glyf"))->offset);
  auto outline = second->outline(2);
  ASSERT_TRUE(outline) << outline.error().message();
  EXPECT_EQ(outline->size(), 2u);

  auto past = Font::parse_index(ttc, 5);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error(), FontError::invalid("TTC index 5 >= font sayısı 2"));
  // Indexes count from 0, so with two faces index 2 is the first one out of range. This pins the
  // boundary, where the 5 above is well beyond it.
  EXPECT_EQ(Font::parse_index(ttc, 2).error(), FontError::invalid("TTC index 2 >= font sayısı 2"));

  // A single face ignores the index.
  auto plain = Font::parse_index(fonttest::fixture_bytes("basic.ttf"), 5);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->num_glyphs(), 5);
}

TEST(FontParse, RefusesBrokenAndForeignFiles) {
  const Bytes basic = fonttest::fixture_bytes("basic.ttf");
  // Applies one change to a fresh copy of the fixture, so the cases stay independent of each
  // other.
  auto patched = [&](auto change) {
    Bytes b = basic;
    change(b);
    return b;
  };
  const std::uint32_t head = fonttest::table_offset(basic, "head");
  // Twelve bytes: the tag, the version and a face count of 1. The list of face offsets that should
  // follow is absent, so the header promises a face that the data cannot locate.
  Bytes ttc_header = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1};

  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<FontError> error;  // none: the file parses
  };
  // In a directory record the length sits at byte 12, after tag, checksum and offset. The
  // shortened lengths each stop just before a needed field: the glyph count at byte 4 of maxp, the
  // metric count at byte 34 of hhea, the loca format at byte 50 of head. The 40-byte prefix ends
  // inside the second record, since the header takes 12 bytes and each record 16.
  const Case cases[] = {
      {"empty", {}, FontError::truncated()},
      {"three bytes", {0, 1, 0}, FontError::truncated()},
      {"cff outlines", patched([](Bytes& b) { fonttest::set32(b, 0, font::make_tag("OTTO")); }),
       FontError::not_truetype()},
      {"apple true", patched([](Bytes& b) { fonttest::set32(b, 0, font::make_tag("true")); }), std::nullopt},
      {"head magic", patched([&](Bytes& b) { b[head + 12] ^= 1; }), FontError::invalid("head magic")},
      {"no head", patched([](Bytes& b) { fonttest::rename_table(b, "head", "hexx"); }),
       FontError::missing_table("head")},
      {"no maxp", patched([](Bytes& b) { fonttest::rename_table(b, "maxp", "maxx"); }),
       FontError::missing_table("maxp")},
      {"no hhea", patched([](Bytes& b) { fonttest::rename_table(b, "hhea", "hhex"); }),
       FontError::missing_table("hhea")},
      {"head past the end", patched([&](Bytes& b) { b.resize(head + 40); }), FontError::truncated()},
      // Fields past a table's recorded length belong to whatever follows it.
      {"maxp record too short", patched([](Bytes& b) { fonttest::set32(b, fonttest::table_record(b, "maxp") + 12, 4); }),
       FontError::truncated()},
      {"hhea record too short", patched([](Bytes& b) { fonttest::set32(b, fonttest::table_record(b, "hhea") + 12, 34); }),
       FontError::truncated()},
      {"head record too short", patched([](Bytes& b) { fonttest::set32(b, fonttest::table_record(b, "head") + 12, 50); }),
       FontError::truncated()},
      {"directory past the end", Bytes(basic.begin(), basic.begin() + 40), FontError::truncated()},
      {"short collection header", {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0}, FontError::truncated()},
      {"collection without offsets", ttc_header, FontError::truncated()},
      {"collection face past the end",
       [&] {
         Bytes b = ttc_header;
         // Completes the offset list with one entry, giving 16 bytes of data and a face said to
         // start at byte 1000.
         fonttest::put32(b, 1000);
         return b;
       }(),
       FontError::truncated()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto face = Font::parse(c.bytes);
    // A case with no expected error must parse, and there is then no error value to compare.
    if (!c.error) {
      EXPECT_TRUE(face);
      continue;
    }
    ASSERT_FALSE(face);
    EXPECT_EQ(face.error(), *c.error);
  }
}

// Hides one table at a time by changing its tag, then calls the operations that depend on it. The
// error must carry the tag of the absent table, not just report a failure.
TEST(FontParse, TablesThatOnlySomeOperationsNeed) {
  // A face parses without them; the operation that needs one names it.
  const Bytes basic = fonttest::fixture_bytes("basic.ttf");
  struct Case {
    const char* tag;
    const char* renamed;
  };
  for (const Case c : {Case{"hmtx", "hmxx"}, Case{"loca", "locx"}, Case{"glyf", "glyx"}, Case{"cmap", "cmax"}}) {
    SCOPED_TRACE(c.tag);
    Bytes b = basic;
    fonttest::rename_table(b, c.tag, c.renamed);
    auto face = Font::parse(b);
    ASSERT_TRUE(face) << face.error().message();
    // A std::string makes the comparisons below compare text; two const char pointers would
    // compare addresses.
    const std::string tag = c.tag;
    if (tag == "hmtx") {
      EXPECT_EQ(face->advance(2).error(), FontError::missing_table("hmtx"));
    } else if (tag == "cmap") {
      // A missing cmap is not an error: the lookup just finds no glyph, and metrics by glyph id
      // still work.
      EXPECT_FALSE(face->cmap());
      EXPECT_FALSE(face->glyph_for_char(U'A'));
      EXPECT_EQ(*face->advance(2), 700);
    } else {
      // Locating a glyph takes both loca and glyf, so losing either one stops the range, the box
      // and the outline alike.
      EXPECT_EQ(face->glyph_range(2).error(), FontError::missing_table(tag));
      EXPECT_EQ(face->glyph_bbox(2).error(), FontError::missing_table(tag));
      EXPECT_EQ(face->outline(2).error(), FontError::missing_table(tag));
    }
  }
}

TEST(FontParse, ReadsOnlyTheTablesItNeeds) {
  // Tables that per-glyph operations read are checked when used: pointing
  // them past the data does not stop the face from parsing.
  Bytes b = fonttest::fixture_bytes("basic.ttf");
  for (const char* tag : {"hmtx", "loca", "glyf", "name", "post", "OS/2"}) {
    // Byte 8 of a record is the table's offset. The value is close to the 32-bit limit: adding 16
    // gives 0 in 32-bit arithmetic, so a bounds check that wrapped would take the table for one
    // inside the file.
    fonttest::set32(b, fonttest::table_record(b, tag) + 8, 0xFFFFFFF0);
  }
  auto face = Font::parse(b);
  ASSERT_TRUE(face) << face.error().message();
  // The cmap record was left alone, so character lookup still works while advances and outlines
  // report truncated data.
  EXPECT_EQ(face->glyph_for_char(U'A'), font::GlyphId{2});
  EXPECT_EQ(face->advance(2).error(), FontError::truncated());
  EXPECT_EQ(face->outline(2).error(), FontError::truncated());
}

// Two hhea records carry different ascenders, 700 and then 900. The later one replaces the
// earlier, so four records leave three tables.
TEST(FontParse, LaterDirectoryRecordWins) {
  const Bytes bytes = fonttest::sfnt({{"head", fonttest::head_table(false)},
                                      {"maxp", fonttest::maxp_table(1)},
                                      {"hhea", fonttest::hhea_table(1, 700)},
                                      {"hhea", fonttest::hhea_table(1, 900)}});
  auto face = Font::parse(bytes);
  ASSERT_TRUE(face);
  EXPECT_EQ(face->ascender(), 900);
  EXPECT_EQ(face->tables().size(), 3u);
}

TEST(FontParse, EveryTruncationIsAnErrorValue) {
  // Cut a fixture at every length: a prefix either parses (the directory and
  // the fixed tables survived) or reports Truncated; every glyph operation on
  // what parsed gives a value or an error, and reads nothing past the cut.
  for (const char* name : {"basic.ttf", "cmap12.ttf", "collection.ttc"}) {
    const Bytes whole = fonttest::fixture_bytes(name);
    for (std::size_t size = 0; size < whole.size(); ++size) {
      SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(size));
      // The prefix is copied into a vector of its own, so the parser sees the cut as the end of
      // the data. Index 1 selects the second face of the collection and is ignored for the two
      // single fonts.
      auto face = Font::parse_index(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)), 1);
      if (!face) {
        // Cutting a valid file must not look like another kind of damage, such as a missing table
        // or a wrong format.
        EXPECT_EQ(face.error().kind, Kind::Truncated);
        continue;
      }
      // The results are dropped because a cut may or may not reach the map. What matters is that
      // each call returns.
      for (char32_t ch : {U'A', U' ', U'\u00C4', U'\U0001F600'}) (void)face->glyph_for_char(ch);
      // Eight ids go past the five glyphs of basic.ttf, so ids out of range are tried too. They
      // may give a value or Truncated, but no other error.
      for (std::uint32_t g = 0; g < 8; ++g) {
        const auto glyph = static_cast<font::GlyphId>(g);
        auto advance = face->advance(glyph);
        if (!advance) {
          EXPECT_EQ(advance.error().kind, Kind::Truncated);
        }
        auto box = face->glyph_bbox(glyph);
        if (!box) {
          EXPECT_EQ(box.error().kind, Kind::Truncated);
        }
        auto outline = face->outline(glyph);
        if (!outline) {
          EXPECT_EQ(outline.error().kind, Kind::Truncated) << outline.error().message();
        }
      }
    }
  }
}

// Fixes the exact wording, including how the table name or the detail is appended to the message.
TEST(FontParse, ErrorMessagesAreTurkish) {
  EXPECT_EQ(FontError::truncated().message(), "font verisi eksik: okuma dosyanın sonunu aşıyor");
  EXPECT_EQ(FontError::not_truetype().message(), "font TrueType biçiminde değil");
  EXPECT_EQ(FontError::missing_table("hmtx").message(), "fontta gerekli tablo yok: hmtx");
  EXPECT_EQ(FontError::invalid("head magic").message(), "font geçersiz: head magic");
  EXPECT_EQ(font::tag_text(font::make_tag("OS/2")), "OS/2");
  // None of these four bytes is printable ASCII, and the whole tag becomes a single question mark,
  // not one per byte.
  EXPECT_EQ(font::tag_text(0xFFFEFDFC), "?");
}

// Errors from a file come in two forms: io holds text when reading fails, and font holds a
// FontError when the bytes were read but are no usable font. The Liberation face must be installed
// for the first part.
TEST(FontParse, FromFile) {
  auto face = Font::from_file(fonttest::system_font("liberation2/LiberationSerif-Regular.ttf").string());
  ASSERT_TRUE(face) << face.error().message();
  EXPECT_EQ(face->units_per_em(), 2048);

  auto missing = Font::from_file("/nonexistent/tavrin.ttf");
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().io.empty());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // reason after the last colon comes from the system and is left unchecked.
  EXPECT_EQ(missing.error().message().rfind("font dosyası okunamadı: /nonexistent/tavrin.ttf: ", 0), 0u);

  // On Linux a directory can be opened for reading and fails only when read, so this covers a
  // failure after the open.
  auto folder = Font::from_file(fonttest::output_dir().string());
  ASSERT_FALSE(folder);
  EXPECT_FALSE(folder.error().io.empty());
  EXPECT_FALSE(folder.error().font);

  const auto text = fonttest::output_dir() / "not-a-font.ttf";
  {
    std::FILE* f = std::fopen(text.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Twelve bytes are enough to hold the 4-byte version tag, so the answer is a wrong format.
    // Three bytes, as in the broken files above, would give Truncated.
    std::fputs("hello, world", f);
    // Closing flushes the buffered text to disk, which must happen before the file is read back.
    std::fclose(f);
  }
  auto foreign = Font::from_file(text.string());
  ASSERT_FALSE(foreign);
  ASSERT_TRUE(foreign.error().font);
  EXPECT_EQ(*foreign.error().font, FontError::not_truetype());
}

}  // namespace
