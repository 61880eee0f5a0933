// glyf subsetting: which glyphs keep their outlines, hint stripping, the
// tables of the result, faces that cannot be subset, and real faces checked
// with fontTools and FreeType.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "base/utf8.h"
#include "font/subset.h"
#include "sfnt_builder.h"
#include "support.h"

namespace {

using font::Font;
using font::GlyphId;
using fonttest::Bytes;

// Glyph ids of the hinted fixture.
constexpr GlyphId kNotdef = 0, kSpace = 1, kA = 2, kB = 3, kAsmall = 4, kInner = 5, kOuter = 6, kLone = 7;

// Returns a usable face even when parsing fails. ASSERT_ macros need a void function, so the
// failure is recorded with EXPECT_TRUE and basic.ttf stands in, which keeps the caller from
// dereferencing a failed result.
Font parse(const Bytes& bytes) {
  auto face = Font::parse(bytes);
  EXPECT_TRUE(face) << face.error().message();
  if (!face) return fonttest::fixture("basic.ttf");
  return *std::move(face);
}

// glyph_range answers in two layers, a failed lookup and then an empty optional for a glyph
// without an outline, and both become an empty vector here. The range counts from the start of the
// file, not of glyf, so it indexes the file's bytes directly.
Bytes glyph_bytes(const Font& face, GlyphId glyph) {
  const auto range = face.glyph_range(glyph);
  if (!range.ok() || !*range) return {};
  const auto bytes = face.data().bytes();
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>((*range)->start),
               bytes.begin() + static_cast<std::ptrdiff_t>((*range)->end));
}

// Walks the table directory: the count is the big-endian 16-bit value at byte 4, and 16-byte
// records follow from byte 12, each beginning with its tag. Record 1 therefore has its tag in
// bytes 28 to 31. The result keeps directory order, duplicates included.
std::vector<std::string> table_tags(const Bytes& file) {
  std::vector<std::string> tags;
  const std::size_t count = static_cast<std::size_t>(file[4] << 8 | file[5]);
  for (std::size_t i = 0; i < count; ++i) {
    tags.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(12 + 16 * i),
                      file.begin() + static_cast<std::ptrdiff_t>(16 + 16 * i));
  }
  return tags;
}

// The stream is a temporary, so it is flushed and closed at the end of its statement. The file is
// complete before an outside program is given the returned path.
std::filesystem::path write(const std::string& name, const Bytes& bytes) {
  const auto path = fonttest::output_dir() / name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

TEST(SubsetGlyf, KeepsExactlyTheClosureOfTheRequest) {
  const Font source = fonttest::fixture("hinted.ttf");
  struct Case {
    const char* what;
    std::vector<GlyphId> request;
    std::set<GlyphId> outlined;  // glyphs of the result that keep an outline
  };
  // Glyph 0 is expected in every row, even for an empty request. kSpace is missing from its row's
  // set because it has no outline to keep, although it was asked for.
  const std::vector<Case> cases = {
      {"nothing asked: the missing-glyph box only", {}, {kNotdef}},
      {"a simple glyph", {kLone}, {kNotdef, kLone}},
      {"a composite pulls its component", {kAsmall}, {kNotdef, kAsmall, kA}},
      {"nested composites pull components of components", {kOuter}, {kNotdef, kOuter, kInner, kA, kB}},
      {"ids beyond the face are ignored", {kB, 900, 0xFFFF}, {kNotdef, kB}},
      {"repeats and an empty glyph", {kSpace, kB, kB}, {kNotdef, kB}},
  };
  // Hints are no part of an outline, so both modes are held to the same expected sets and the same
  // points.
  for (const bool strip : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (strip ? ", hints stripped" : ""));
      const auto out = font::subset_glyf(source, c.request, strip);
      ASSERT_TRUE(out);
      const Font subset = parse(*out);
      // Subsetting empties glyphs but does not renumber them. The loop below relies on this, as it
      // looks up the same id in both faces.
      ASSERT_EQ(subset.num_glyphs(), source.num_glyphs());
      EXPECT_TRUE(subset.long_loca());
      for (GlyphId g = 0; g < source.num_glyphs(); ++g) {
        // Checked before the outline test, so glyphs that lost their outline must keep their
        // advance too.
        EXPECT_EQ(*subset.advance(g), *source.advance(g));
        if (!c.outlined.count(g)) {
          // The star unwraps the lookup result; what must be false is the optional inside it,
          // meaning a glyph with no bytes.
          EXPECT_FALSE(*subset.glyph_range(g)) << "glyph " << g << " should be empty";
          continue;
        }
        const auto got = subset.outline(g);
        const auto want = source.outline(g);
        ASSERT_TRUE(got.ok() && want.ok()) << "glyph " << g;
        EXPECT_EQ(got->points().size(), want->points().size()) << "glyph " << g;
        // The four-iterator form of std::equal returns false on unequal lengths, so a size
        // mismatch reported just above cannot lead to a read past the shorter outline.
        EXPECT_TRUE(std::equal(got->points().begin(), got->points().end(), want->points().begin(),
                               want->points().end(), [](const auto& a, const auto& b) {
                                 return a.x == b.x && a.y == b.y && a.on_curve == b.on_curve;
                               }))
            << "glyph " << g;
      }
    }
  }
}

TEST(SubsetGlyf, TablesOfTheResult) {
  const Font source = fonttest::fixture("hinted.ttf");
  const std::vector<GlyphId> all = {kA, kOuter};
  const auto hinted = font::subset_glyf(source, all, false);
  const auto stripped = font::subset_glyf(source, all, true);
  ASSERT_TRUE(hinted && stripped);
  // In the order the tables lie in the source file.
  EXPECT_EQ(table_tags(*hinted), (std::vector<std::string>{"head", "hhea", "maxp", "OS/2", "hmtx", "fpgm", "prep",
                                                           "cvt ", "loca", "glyf"}));
  // fpgm, prep and 'cvt ' serve only the hint programs, so they go when the glyph instructions go.
  // Tags are always four bytes, hence the space in 'cvt '.
  EXPECT_EQ(table_tags(*stripped), (std::vector<std::string>{"head", "hhea", "maxp", "OS/2", "hmtx", "loca", "glyf"}));

  const Font subset = parse(*stripped);
  const auto head = *subset.table(font::make_tag("head"));
  const auto data = subset.data();
  EXPECT_EQ(*data.u32be(head.offset + 8), 0u) << "checksum adjustment";
  // The value 1 at byte 50 of head declares 32-bit loca entries. It has to agree with the loca
  // that was written, or readers would misplace every glyph.
  EXPECT_EQ(*data.u16be(head.offset + 50), 1u) << "long loca";
  for (std::size_t i = 0; i < table_tags(*stripped).size(); ++i) {
    // Within a directory record the checksum is at +4 and the offset at +8. For record 2, which
    // starts at 44, these are bytes 48 and 52.
    EXPECT_EQ(*data.u32be(12 + 16 * i + 4), 0u) << "checksum";
    EXPECT_EQ(*data.u32be(12 + 16 * i + 8) % 4, 0u) << "offset";
  }
  // Copied tables are the source's bytes.
  for (const char* tag : {"hhea", "maxp", "OS/2", "hmtx"}) {
    // Packs the four characters with the first in the top byte, as the file stores them: "hhea"
    // becomes 0x68686561.
    const font::Tag t = static_cast<font::Tag>(tag[0]) << 24 | static_cast<font::Tag>(tag[1]) << 16 |
                        static_cast<font::Tag>(tag[2]) << 8 | static_cast<font::Tag>(tag[3]);
    const auto a = *source.table(t);
    const auto b = *subset.table(t);
    // Only the declared length is compared, so padding after a table does not matter. head is left
    // out of the list because its checksum adjustment and loca format are checked as fixed values
    // above.
    EXPECT_TRUE(std::equal(source.data().bytes().begin() + a.offset, source.data().bytes().begin() + a.offset + a.length,
                           data.bytes().begin() + b.offset, data.bytes().begin() + b.offset + b.length))
        << tag;
  }
}

TEST(SubsetGlyf, StrippingRemovesGlyphInstructions) {
  const Font source = fonttest::fixture("hinted.ttf");
  // One request covers both kinds of glyph: kOuter brings in the composite kInner and the simple
  // glyphs kA and kB.
  const std::vector<GlyphId> request = {kOuter};
  const Font hinted = parse(*font::subset_glyf(source, request, false));
  const Font stripped = parse(*font::subset_glyf(source, request, true));

  // The simple glyph: 20 bytes of instructions gone, instructionLength 0,
  // everything else in place.
  const Bytes original = glyph_bytes(source, kA);
  // Without stripping, a kept glyph must be copied byte for byte.
  EXPECT_EQ(glyph_bytes(hinted, kA), original);
  // The instruction length follows the 10-byte header and one 16-bit end point per contour, here
  // at byte 14.
  const std::size_t length_at = 10 + 2 * 2;  // two contours
  // Fatal on purpose: the expected bytes below are cut with a fixed 20, which is meaningless if
  // the fixture has another instruction length.
  ASSERT_EQ(original[length_at] << 8 | original[length_at + 1], 20);
  // Takes bytes 0 to 13, writes a zero length, then resumes at 14 + 2 + 20 = 36, where the flags
  // begin.
  Bytes want(original.begin(), original.begin() + length_at);
  fonttest::put16(want, 0);
  want.insert(want.end(), original.begin() + length_at + 2 + 20, original.end());
  while (want.size() % 4) want.push_back(0);
  EXPECT_EQ(glyph_bytes(stripped, kA), want);

  // Composites: no component says WE_HAVE_INSTRUCTIONS, and the glyph ends
  // with its last record.
  for (GlyphId g : {kInner, kOuter}) {
    SCOPED_TRACE(g);
    const Bytes before = glyph_bytes(hinted, g);
    const Bytes after = glyph_bytes(stripped, g);
    bool had_instructions = false;
    // Component records start right after the 10-byte header. One position serves both versions,
    // because clearing the instruction bit does not change the size of a record.
    std::size_t at = 10;
    for (;;) {
      const std::uint16_t flags = static_cast<std::uint16_t>(after[at] << 8 | after[at + 1]);
      const std::uint16_t old_flags = static_cast<std::uint16_t>(before[at] << 8 | before[at + 1]);
      had_instructions |= (old_flags & 0x0100) != 0;
      EXPECT_EQ(flags, old_flags & ~0x0100);
      // A record has 4 bytes of flags and glyph index, then two arguments (4 bytes if bit 0 is
      // set, else 2), then a transform of 2, 4 or 8 bytes or none. Flags 0x0021 give 4 + 4 + 0 = 8
      // bytes, and 0x0029 give 10.
      at += 4 + ((flags & 1) ? 4 : 2) + ((flags & 0x08) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0);
      // Bit 0x20 says another component follows. The position has already moved on, so after the
      // loop it marks the end of the last record.
      if (!(flags & 0x20)) break;
    }
    // Guards against an empty check: if the fixture's composites had no instructions, the flag
    // comparisons would pass without stripping anything.
    EXPECT_TRUE(had_instructions);
    // Rounds the end up to a multiple of 4, the padding of a glyph: an end at 26 gives (26 + 3) &
    // ~3 = 28.
    EXPECT_EQ(after.size(), (at + 3) & ~std::size_t{3});
    EXPECT_LT(after.size(), before.size());
  }
}

TEST(SubsetGlyf, SourceFileOrderWithoutOtherTables) {
  // name and post before glyf in the file; neither is kept.
  const Bytes glyph = fonttest::simple_glyph({0}, fonttest::plain_points({{1, 2}}));
  auto [glyf, loca] = fonttest::glyf_loca({glyph, glyph});
  // sfnt writes directory and data in the order listed, so this deliberately unusual order is what
  // the result must follow once name and post are gone.
  const Bytes bytes = fonttest::sfnt({{"name", Bytes(20, 0)},
                                      {"post", Bytes(32, 0)},
                                      {"glyf", glyf},
                                      {"loca", loca},
                                      {"maxp", fonttest::maxp_table(2)},
                                      {"hhea", fonttest::hhea_table(1)},
                                      {"head", fonttest::head_table(true)},
                                      {"hmtx", fonttest::hmtx_table({500})}});
  const auto out = font::subset_glyf(parse(bytes), std::vector<GlyphId>{1}, true);
  ASSERT_TRUE(out);
  EXPECT_EQ(table_tags(*out), (std::vector<std::string>{"glyf", "loca", "maxp", "hhea", "head", "hmtx"}));

  // A face with short loca comes out with long loca.
  const Font short_loca = fonttest::fixture("basic.ttf");
  // Without this the check for long loca below would prove nothing.
  ASSERT_FALSE(short_loca.long_loca());
  const Font subset = parse(*font::subset_glyf(short_loca, std::vector<GlyphId>{2}, true));
  EXPECT_TRUE(subset.long_loca());
  // loca has one entry more than there are glyphs, the last marking the end of the final glyph, at
  // 4 bytes each.
  EXPECT_EQ(subset.table(font::make_tag("loca"))->length, 4u * (short_loca.num_glyphs() + 1u));
}

TEST(SubsetGlyf, FacesThatCannotBeSubset) {
  // This glyph takes 19 bytes: a 10-byte header, one end point (2), the instruction length (2),
  // one flag and two 16-bit coordinates (4).
  const Bytes simple = fonttest::simple_glyph({0}, fonttest::plain_points({{1, 2}}));
  auto face_with = [](const std::vector<Bytes>& glyphs) {
    auto [glyf, loca] = fonttest::glyf_loca(glyphs);
    return fonttest::sfnt({{"head", fonttest::head_table(true)},
                           {"maxp", fonttest::maxp_table(static_cast<std::uint16_t>(glyphs.size()))},
                           {"hhea", fonttest::hhea_table(1)},
                           {"hmtx", fonttest::hmtx_table({500})},
                           {"loca", loca},
                           {"glyf", glyf}});
  };
  const Bytes good = face_with({simple, simple});

  Bytes no_loca = good;
  // Renaming leaves the size and every offset as they were, so the missing tag is the only
  // difference from the good face.
  fonttest::rename_table(no_loca, "loca", "xloc");
  Bytes no_glyf = good;
  fonttest::rename_table(no_glyf, "glyf", "xgly");
  // glyf is the last table: a longer glyf whose second glyph runs past the file.
  Bytes past_end = good;
  const std::size_t glyf_record = fonttest::table_record(past_end, "glyf");
  // The length field is at +12 of the record. Raising it along with loca entry 2, the end of glyph
  // 1, keeps that glyph inside the declared glyf table, so only the file's real size rules it out.
  fonttest::set32(past_end, glyf_record + 12, 4000);
  fonttest::set32(past_end, fonttest::table_offset(past_end, "loca") + 8, 4000);
  // A simple glyph whose instructions run past its end.
  Bytes long_instructions = simple;
  // With a single contour the instruction length sits at 10 + 2 = 12, and 200 is far more than the
  // 19-byte glyph holds.
  fonttest::set16(long_instructions, 12, 200);
  // A composite whose every record says more components follow.
  Bytes endless;
  // Each record is 6 bytes, with byte-sized arguments and no transform. After three of them the
  // walk stands at 10 + 18 = 28, the end of the glyph, while the last flags still promise another
  // record.
  for (int i = 0; i < 3; ++i) {
    fonttest::put16(endless, 0x0020);
    fonttest::put16(endless, 0);
    fonttest::put16(endless, 0);
  }
  const Bytes endless_composite = fonttest::composite_glyph(endless);

  struct Case {
    const char* what;
    Bytes bytes;
    bool strip;
  };
  const std::vector<Case> cases = {
      {"no loca", no_loca, true},
      {"no glyf", no_glyf, true},
      {"glyph outside the data", past_end, false},
      {"instructions past the glyph", face_with({simple, long_instructions}), true},
      {"composite records past the glyph", face_with({simple, endless_composite}), false},
      {"composite records past the glyph", face_with({simple, endless_composite}), true},
  };
  const std::vector<GlyphId> request = {1};
  // parse expects every one of these faces to load, so the refusal has to come from subset_glyf
  // itself.
  for (const Case& c : cases) EXPECT_FALSE(font::subset_glyf(parse(c.bytes), request, c.strip)) << c.what;

  // loca entries that give every other glyph the whole glyf table: a small
  // file would expand with the square of its size.
  Bytes shared_loca;
  // The entries run 0, 19, 0, 19, 0, 19, 0. Glyphs 0, 2 and 4 each span the whole table, while the
  // odd ones have an end before their start.
  for (std::uint32_t i = 0; i < 7; ++i) fonttest::put32(shared_loca, i % 2 ? static_cast<std::uint32_t>(simple.size()) : 0);
  const Bytes overlapping = fonttest::sfnt({{"head", fonttest::head_table(true)},
                                            {"maxp", fonttest::maxp_table(6)},
                                            {"hhea", fonttest::hhea_table(1)},
                                            {"hmtx", fonttest::hmtx_table({500})},
                                            {"loca", shared_loca},
                                            {"glyf", simple}});
  // Glyph 0 is kept as well, so this request copies the 19-byte table twice, which is accepted.
  // Asking for 2 and 4 makes three copies, which is refused.
  EXPECT_TRUE(font::subset_glyf(parse(overlapping), std::vector<GlyphId>{2}, true));
  EXPECT_FALSE(font::subset_glyf(parse(overlapping), std::vector<GlyphId>{2, 4}, true));

  // Without stripping, instructions are not read.
  EXPECT_TRUE(font::subset_glyf(parse(face_with({simple, long_instructions})), request, false));
  // A composite naming itself is kept once.
  const Font loop = fonttest::fixture("self_composite.ttf");
  // The test takes the fixture's last glyph to be the one that refers to itself.
  const GlyphId self = static_cast<GlyphId>(loop.num_glyphs() - 1);
  const auto out = font::subset_glyf(loop, std::vector<GlyphId>{self}, true);
  ASSERT_TRUE(out);
  EXPECT_TRUE(*parse(*out).glyph_range(self));
}

// Checks a subset with fontTools (exact closure, same outlines, empty
// elsewhere, long loca, hints) and opens it with FreeType.
void check_externally(const std::filesystem::path& source, const Bytes& subset, const std::vector<GlyphId>& ids,
                      bool strip, const std::string& name) {
  const auto path = write(name, subset);
  // The script's arguments are the source, the subset, 1 or 0 for stripping, and then the
  // requested ids.
  std::string command = "/usr/bin/python3 " TAVRIN_SOURCE_DIR "/lib/font/tests/font_check.py subset " +
                        source.string() + " " + path.string() + (strip ? " 1" : " 0");
  for (GlyphId g : ids) command += " " + std::to_string(g);
  EXPECT_TRUE(fonttest::run(command)) << name;
  // Only ftdump's exit status counts, so its listing is discarded.
  EXPECT_TRUE(fonttest::run("ftdump " + path.string() + " > /dev/null")) << name << ": FreeType cannot open it";
}

TEST(SubsetGlyf, AgreesWithFontToolsOnRealAndFixtureFaces) {
  const std::vector<GlyphId> fixture_ids = {kA, kOuter};
  for (const bool strip : {false, true}) {
    const auto out = font::subset_glyf(fonttest::fixture("hinted.ttf"), fixture_ids, strip);
    ASSERT_TRUE(out);
    check_externally(fonttest::fixture_dir() / "hinted.ttf", *out, fixture_ids, strip,
                     strip ? "hinted-stripped.ttf" : "hinted-kept.ttf");
  }

  // Turkish text in hinted Debian faces; DejaVu builds its accented letters
  // from components.
  const std::u32string text = base::decode_utf8("Çağrı İŞÖĞÜ şüphe ılık 0123 (§ ₺) ǅ");
  for (const char* file : {"liberation2/LiberationSerif-Regular.ttf", "dejavu/DejaVuSans.ttf"}) {
    const auto path = fonttest::system_font(file);
    auto face = Font::from_file(path.string());
    ASSERT_TRUE(face) << face.error().message();
    std::vector<GlyphId> ids;
    // A character the face lacks becomes glyph 0, which is kept in any case. Repeated ids are
    // passed on as they are.
    for (char32_t ch : text) ids.push_back(face->glyph_for_char(ch).value_or(0));
    const auto out = font::subset_glyf(*face, ids, true);
    ASSERT_TRUE(out) << file;
    // A loose bound showing that unused outlines really are dropped: a few dozen characters must
    // need less than a quarter of the whole font.
    EXPECT_LT(out->size(), face->data().size() / 4) << file;
    check_externally(path, *out, ids, true, path.filename().string() + ".subset.ttf");
  }
}

}  // namespace
