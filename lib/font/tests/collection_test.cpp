// Font files read without parsing a face: face counts, names and styles,
// coverage, and faces cut out of collections. Real faces are compared with
// fontconfig's reading (fc-scan), extracted faces with fontTools and FreeType.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "font/collection.h"
#include "font/font.h"
#include "sfnt_builder.h"
#include "support.h"

namespace {

using fonttest::Bytes;

// Passes the vector's own pointer and length, so the bytes have to outlive the use of the view. A
// temporary, as in view(named_face(...)), lasts to the end of the full expression, which is long
// enough for the call it is passed to.
base::ByteView view(const Bytes& bytes) { return base::ByteView(bytes.data(), bytes.size()); }

// Works unit by unit without looking at surrogates: U+1D49C is two units in the literal and so
// comes out as four bytes.
Bytes utf16(std::u16string_view text) {
  Bytes out;
  for (char16_t unit : text) fonttest::put16(out, unit);
  return out;
}

// The text is held as finished bytes rather than characters, so that a case can supply what no
// string literal would give, such as an odd length or half a surrogate pair. The encoding id is
// not a field; name_table derives it from the platform.
struct NameRecord {
  std::uint16_t platform;
  std::uint16_t language;
  std::uint16_t name_id;
  Bytes text;
};

// A 'name' table with the records in the given order.
Bytes name_table(const std::vector<NameRecord>& records) {
  Bytes t;
  fonttest::put16(t, 0);
  fonttest::put16(t, static_cast<std::uint32_t>(records.size()));
  // Where the string storage starts: 6 header bytes and 12 per record, so 30 for two records.
  fonttest::put16(t, static_cast<std::uint32_t>(6 + 12 * records.size()));
  Bytes storage;
  for (const NameRecord& r : records) {
    fonttest::put16(t, r.platform);
    // Encoding 0 is Roman on the Macintosh platform; 1 is the Unicode BMP encoding on Windows.
    fonttest::put16(t, r.platform == 1 ? 0 : 1);
    fonttest::put16(t, r.language);
    fonttest::put16(t, r.name_id);
    fonttest::put16(t, static_cast<std::uint32_t>(r.text.size()));
    // Taken before the text is appended, so it is the start of this record's text counted from the
    // storage, not from the table. After a first text of 14 bytes ("English") the second record
    // gets offset 14.
    fonttest::put16(t, static_cast<std::uint32_t>(storage.size()));
    fonttest::append(storage, r.text);
  }
  fonttest::append(t, storage);
  return t;
}

// Platform 3 is Windows and 0x0409 US English, the language that wins among Windows names. Cases
// that need a lower-ranked Windows name pass 0x041F, Turkish.
NameRecord win(std::uint16_t id, std::u16string_view text, std::uint16_t language = 0x0409) {
  return {3, language, id, utf16(text)};
}

// A face with a glyf table, the given names and macStyle.
Bytes named_face(const std::vector<NameRecord>& names, std::uint16_t mac_style = 0) {
  // Four zero bytes do for glyf, because face_info asks for the table's presence and the outlines
  // are not decoded in these tests. Without the table the face would not be described.
  return fonttest::sfnt({{"glyf", Bytes(4, 0)},
                         {"head", fonttest::head_table(false, 1000, mac_style)},
                         {"name", name_table(names)}});
}

// A collection whose faces are the given single-face files, each kept whole
// (its table offsets moved to where it lands).
Bytes collection_of(const std::vector<Bytes>& faces) {
  Bytes out;
  fonttest::put32(out, font::make_tag("ttcf"));
  fonttest::put32(out, 0x00010000);
  fonttest::put32(out, static_cast<std::uint32_t>(faces.size()));
  // Where the first face lands: 12 header bytes and one 4-byte offset per face, so 20 for two
  // faces. The faces gather in a separate body because the offsets, which come first in the file,
  // depend on the sizes of the faces before them.
  std::size_t at = 12 + 4 * faces.size();
  Bytes body;
  for (const Bytes& face : faces) {
    const std::size_t start = at + body.size();
    fonttest::put32(out, static_cast<std::uint32_t>(start));
    Bytes moved = face;
    // The table count is the big-endian 16-bit number at byte 4 of the face's header.
    const std::size_t tables = static_cast<std::size_t>(moved[4] << 8 | moved[5]);
    for (std::size_t i = 0; i < tables; ++i) {
      // Table records are 16 bytes long and follow the 12-byte header; the offset field lies 8
      // bytes into a record. For the second record this gives 12 + 16 + 8 = 36.
      const std::size_t record = 12 + 16 * i + 8;
      const std::uint32_t offset = static_cast<std::uint32_t>(moved[record] << 24 | moved[record + 1] << 16 |
                                                              moved[record + 2] << 8 | moved[record + 3]);
      // Table offsets count from the start of the file even inside a collection, so each one moves
      // by the position of its face: a table at 60 in a face placed at 220 is found at 280.
      // Without this the second face would point into the first.
      fonttest::set32(moved, record, static_cast<std::uint32_t>(offset + start));
    }
    fonttest::append(body, moved);
  }
  fonttest::append(out, body);
  return out;
}

std::string family_of(const Bytes& bytes) {
  const auto info = font::face_info(view(bytes), 0);
  return info ? info->family : std::string("<none>");
}

TEST(FaceCount, CollectionsCountTheirFacesEverythingElseIsOne) {
  Bytes declares_none;
  fonttest::put32(declares_none, font::make_tag("ttcf"));
  fonttest::put32(declares_none, 0x00010000);
  fonttest::put32(declares_none, 0);
  // The face count occupies bytes 8 to 11, so eleven bytes cut off its last byte. The tag is still
  // there, but with no readable count the file is taken as a single face.
  const Bytes too_short(declares_none.begin(), declares_none.begin() + 11);

  EXPECT_EQ(font::face_count(view(fonttest::fixture_bytes("trio.ttc"))), 3u);
  EXPECT_EQ(font::face_count(view(fonttest::fixture_bytes("basic.ttf"))), 1u);
  // A complete header that declares no faces is believed: the answer is 0, not the 1 given to
  // files that are not collections.
  EXPECT_EQ(font::face_count(view(declares_none)), 0u);
  EXPECT_EQ(font::face_count(view(too_short)), 1u);
  EXPECT_EQ(font::face_count(view(Bytes{})), 1u);
}

TEST(FaceInfo, ChoosesNamesByIdAndRank) {
  struct Case {
    const char* what;
    std::vector<NameRecord> names;
    std::string family;
  };
  // 0xE7 is c with cedilla in Latin-1. The expected UTF-8 form takes two bytes, C3 A7.
  const Bytes latin1_c_cedilla = {'F', 0xE7, 'a'};
  // Where rank decides between two languages, both orders are tried, so that neither "first wins"
  // nor "last wins" would pass. The first expected string is split before its final letter because
  // a hex escape would otherwise swallow the "a" as another digit.
  const std::vector<Case> cases = {
      {"Macintosh names are Latin-1", {{1, 0, 1, latin1_c_cedilla}}, "F\xC3\xA7" "a"},
      {"US English beats another Windows language, after it",
       {win(1, u"Türkçe", 0x041F), win(1, u"English")}, "English"},
      {"US English beats another Windows language, before it",
       {win(1, u"English"), win(1, u"Türkçe", 0x041F)}, "English"},
      {"of equal rank the first wins", {win(1, u"Birinci", 0x041F), win(1, u"İkinci", 0x041F)}, "Birinci"},
      {"Windows beats Unicode beats Macintosh",
       {{1, 0, 1, {'M'}}, {0, 0, 1, utf16(u"Unicode")}, win(1, u"Windows", 0x041F)}, "Windows"},
      {"Unicode beats Macintosh", {{1, 0, 1, {'M'}}, {0, 0, 1, utf16(u"Unicode")}}, "Unicode"},
      {"the typographic family beats the family",
       {win(1, u"Deneme Semibold"), win(16, u"Deneme")}, "Deneme"},
      {"a record of odd length is passed over", {{3, 0x0409, 1, {0, 'X', 0}}, win(1, u"Tek", 0x041F)}, "Tek"},
      {"an unpaired surrogate is passed over", {{3, 0x0409, 1, {0xD8, 0x00, 0, 'X'}}, {0, 0, 1, utf16(u"Düz")}}, "Düz"},
      {"a pair of surrogates is one character", {win(1, u"A\U0001D49C")}, "A\xF0\x9D\x92\x9C"},
      {"other platforms are passed over", {{2, 0, 1, {'I', 'S', 'O'}}, {1, 0, 1, {'M'}}}, "M"},
      {"no family name at all", {win(2, u"Regular"), win(4, u"Tam Ad")}, "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(family_of(named_face(c.names)), c.family) << c.what;

  // A record whose text lies outside the file is passed over.
  Bytes outside = named_face({win(1, u"Dışarı"), win(1, u"İçeri", 0x041F)});
  const std::uint32_t name = fonttest::table_offset(outside, "name");
  // Byte 10 of a name record is its text offset, and the first record follows the 6-byte header.
  // 0xFFF0 puts the US English text beyond the file's end; were it not passed over, it would
  // outrank the Turkish record expected below.
  fonttest::set16(outside, name + 6 + 10, 0xFFF0);
  EXPECT_EQ(family_of(outside), "İçeri");
}

TEST(FaceInfo, SubfamilyFullNameAndStyleBits) {
  // Ids 16 and 17 take precedence over 1 and 2. The name with id 2 says bold, but the style value
  // passed at the end sets just the italic bit, and the flags expected below follow that value and
  // not the names.
  const Bytes face = named_face({win(1, u"Deneme Semibold"), win(2, u"Bold Italic"), win(16, u"Deneme"),
                                 win(17, u"Semibold Italic"), win(4, u"Deneme Semibold Italic")},
                                0x0002);
  const auto info = font::face_info(view(face), 0);
  ASSERT_TRUE(info);
  EXPECT_EQ(*info, (font::FaceInfo{"Deneme", "Semibold Italic", "Deneme Semibold Italic", false, true}));

  const auto plain = font::face_info(view(named_face({win(1, u"Yalın")}, 0x0001)), 0);
  ASSERT_TRUE(plain);
  // A missing subfamily or full name is left empty, while a missing family refuses the whole face.
  // Bit 0 of macStyle is bold, bit 1 italic.
  EXPECT_EQ(*plain, (font::FaceInfo{"Yalın", "", "", true, false}));

  // A head table cut before macStyle: both flags off.
  Bytes short_head = fonttest::sfnt({{"glyf", Bytes(4, 0)}, {"name", name_table({win(1, u"Kısa")})},
                                     {"head", Bytes(40, 0)}});
  // Ends the file 40 bytes into head. macStyle lies at byte 44, so the flags cannot be read from
  // whatever might follow the table.
  short_head.resize(fonttest::table_offset(short_head, "head") + 40);
  const auto cut = font::face_info(view(short_head), 0);
  ASSERT_TRUE(cut);
  EXPECT_FALSE(cut->bold || cut->italic);
}

TEST(FaceInfo, FacesThatAreNotDescribed) {
  const Bytes names = name_table({win(1, u"Aile")});
  const Bytes head = fonttest::head_table(false);
  // 0x4F54544F is 'OTTO', the version tag of fonts with CFF outlines.
  Bytes cff_flavoured = fonttest::sfnt({{"CFF ", Bytes(4, 0)}, {"head", head}, {"name", names}}, 0x4F54544F);
  Bytes no_glyf = fonttest::sfnt({{"head", head}, {"name", names}});
  Bytes no_name = fonttest::sfnt({{"glyf", Bytes(4, 0)}, {"head", head}});
  Bytes no_head = fonttest::sfnt({{"glyf", Bytes(4, 0)}, {"name", names}});
  Bytes no_tables = fonttest::sfnt({});
  Bytes directory_cut = named_face({win(1, u"Aile")});
  // Keeps the 12-byte header and two of the three table records, so the header promises a record
  // that the file no longer holds.
  directory_cut.resize(12 + 16 * 2);
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"CFF outlines", cff_flavoured}, {"no glyf", no_glyf},   {"no name", no_name},
      {"no head", no_head},            {"no tables", no_tables}, {"directory cut short", directory_cut},
      {"empty file", Bytes{}},
  };
  for (const auto& [what, bytes] : cases) EXPECT_FALSE(font::face_info(view(bytes), 0)) << what;

  // A single face has only index 0.
  const Bytes face = named_face({win(1, u"Aile")});
  // The same kind of face in good order is accepted, which shows that the refusals above come from
  // what each case lacks.
  EXPECT_TRUE(font::face_info(view(face), 0));
  EXPECT_FALSE(font::face_info(view(face), 1));
}

TEST(FaceInfo, ReadsEachFaceOfACollection) {
  const Bytes ttc = collection_of({named_face({win(1, u"Bir")}), named_face({win(1, u"İki")}, 0x0003)});
  const auto first = font::face_info(view(ttc), 0);
  const auto second = font::face_info(view(ttc), 1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->family, "Bir");
  EXPECT_EQ(second->family, "İki");
  EXPECT_TRUE(second->bold && second->italic);
  // The first index past the end, equal to the number of faces.
  EXPECT_FALSE(font::face_info(view(ttc), 2));

  Bytes entry_outside = ttc;
  // Byte 12 holds the first entry of the offset array. The new value lies far beyond the file, so
  // face 0 has no directory to read.
  fonttest::set32(entry_outside, 12, 0xFFFFFF00);
  EXPECT_FALSE(font::face_info(view(entry_outside), 0));
}

// fc-scan's first family and style of every face in the system font folders.
std::map<std::pair<std::string, std::uint32_t>, std::pair<std::string, std::string>> fontconfig_faces() {
  const auto listing = fonttest::output_dir() / "fc-scan.txt";
  const std::string command = "fc-scan --format '%{file}\\t%{index}\\t%{family[0]}\\t%{style[0]}\\n' "
                              "/usr/share/fonts /usr/local/share/fonts > " + listing.string() + " 2>/dev/null";
  // The exit status is not looked at. If fc-scan is missing or fails, the listing is short or
  // empty and the caller's minimum number of faces catches it.
  std::system(command.c_str());
  std::map<std::pair<std::string, std::uint32_t>, std::pair<std::string, std::string>> faces;
  std::ifstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    // Fields are split at tabs because paths and family names may contain spaces.
    std::string file, index, family, style;
    std::getline(fields, file, '\t');
    std::getline(fields, index, '\t');
    std::getline(fields, family, '\t');
    std::getline(fields, style, '\t');
    const unsigned long number = std::stoul(index);
    // fontconfig keeps the instance number in the upper 16 bits of the index: instance 1 of face 0
    // is listed as 65536. Such an index names no face of the file.
    if (number > 0xFFFF) continue;  // named instances of variable fonts
    faces[{file, static_cast<std::uint32_t>(number)}] = {family, style};
  }
  return faces;
}

TEST(FaceInfo, AgreesWithFontconfigOnTheInstalledFaces) {
  const auto faces = fontconfig_faces();
  ASSERT_GE(faces.size(), 30u) << "the Debian font packages of scripts/install-deps are missing";
  std::size_t compared = 0;
  for (const auto& [where, names] : faces) {
    const Bytes bytes = fonttest::read_file(where.first);
    const auto info = font::face_info(view(bytes), where.second);
    auto face = font::Font::parse_index(bytes, where.second);
    // The full parser decides what to expect: a face it rejects, or one without a glyf table, must
    // be refused by face_info too.
    if (!face || !face->table(font::make_tag("glyf"))) {
      EXPECT_FALSE(info) << where.first << " has no TrueType outlines";
      continue;
    }
    ASSERT_TRUE(info) << where.first;
    EXPECT_EQ(info->family, names.first) << where.first;
    EXPECT_EQ(info->subfamily, names.second) << where.first;
    ++compared;
  }
  // Counted separately from the listing, because a system with nothing but CFF fonts would pass
  // the first size check without one name having been compared.
  EXPECT_GE(compared, 30u);
}

TEST(CoversAll, EveryCharacterMappedToARealGlyph) {
  const Bytes basic = fonttest::fixture_bytes("basic.ttf");
  const Bytes ttc = fonttest::fixture_bytes("collection.ttc");
  const std::u32string none;
  const std::u32string ab = U"AB";
  const std::u32string with_unmapped = U"AZ";
  const std::u32string astral = U"A\U0001F600";
  // The bytes and strings are held by reference, so they have to be named variables that outlive
  // the table of cases.
  struct Case {
    const char* what;
    const Bytes& bytes;
    std::uint32_t index;
    const std::u32string& chars;
    bool covered;
  };
  const Bytes no_cmap = fonttest::fixture_bytes("no_cmap.ttf");
  const std::vector<Case> cases = {
      {"empty list, usable map", basic, 0, none, true},
      {"empty list, no cmap table", no_cmap, 0, none, false},
      {"all mapped", basic, 0, ab, true},
      {"one unmapped", basic, 0, with_unmapped, false},
      {"single face asked for face 1", basic, 1, none, false},
      {"collection face 0 has a BMP map only", ttc, 0, astral, false},
      {"collection face 1 maps astral characters", ttc, 1, astral, true},
      {"beyond the collection", ttc, 2, none, false},
  };
  for (const Case& c : cases) EXPECT_EQ(font::covers_all(view(c.bytes), c.index, c.chars), c.covered) << c.what;

  // A character mapped to glyph 0 is not covered.
  fonttest::FaceSpec spec;
  spec.glyphs = {Bytes{}, Bytes{}};
  spec.advances = {500, 500};
  // Format 4 adds the delta modulo 65536: 0x41 + 0xFFBF = 0x10000, which leaves glyph 0. The
  // character is thus listed in the map yet has no real glyph. The segment at 0xFFFF is the
  // terminator the format requires.
  spec.cmap = fonttest::cmap_table({{3, 1, fonttest::cmap4({{0x41, 0x41, 0xFFBF}, {0xFFFF, 0xFFFF, 1}})}});
  const Bytes zero_mapped = fonttest::build_face(spec);
  const std::u32string a = U"A";
  EXPECT_FALSE(font::covers_all(view(zero_mapped), 0, a));
}

TEST(ExtractFace, SingleFacesAreCopiedWhole) {
  const Bytes basic = fonttest::fixture_bytes("basic.ttf");
  EXPECT_EQ(font::extract_face(view(basic), 0), std::optional<Bytes>(basic));
  EXPECT_FALSE(font::extract_face(view(basic), 1));
}

// Big-endian and without a bounds check: the caller must know that four bytes exist at the
// position.
std::uint32_t read32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
}

TEST(ExtractFace, CollectionMembersBecomeStandaloneFiles) {
  const Bytes ttc = fonttest::fixture_bytes("trio.ttc");
  const auto shared = std::make_shared<const Bytes>(ttc);
  for (std::uint32_t index = 0; index < 3; ++index) {
    SCOPED_TRACE(index);
    const auto out = font::extract_face(view(ttc), index);
    ASSERT_TRUE(out);
    const auto source = *font::Font::parse_index(shared, index);
    const std::size_t tables = static_cast<std::size_t>((*out)[4] << 8 | (*out)[5]);
    EXPECT_EQ(tables, source.tables().size());
    for (std::size_t i = 0; i < tables; ++i) {
      // Extracted faces carry zero in place of table checksums, and their tables start at
      // multiples of four.
      EXPECT_EQ(read32(*out, 12 + 16 * i + 4), 0u) << "checksum";
      EXPECT_EQ(read32(*out, 12 + 16 * i + 8) % 4, 0u) << "offset";
    }
    const auto face = font::Font::parse(*out);
    ASSERT_TRUE(face) << face.error().message();
    for (font::GlyphId g = 0; g < source.num_glyphs(); ++g) {
      const auto got = face->outline(g);
      const auto want = source.outline(g);
      // A glyph that cannot be read in the collection must fail in the extracted face as well, so
      // the results are compared before the points are counted.
      ASSERT_EQ(got.ok(), want.ok()) << "glyph " << g;
      if (got.ok()) {
        EXPECT_EQ(got->points().size(), want->points().size()) << "glyph " << g;
      }
    }

    const auto path = fonttest::output_dir() / ("extracted-" + std::to_string(index) + ".ttf");
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the tools below open it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out->data()),
                                                static_cast<std::streamsize>(out->size()));
    const auto source_path = fonttest::fixture_dir() / "trio.ttc";
    EXPECT_TRUE(fonttest::run("/usr/bin/python3 " TAVRIN_SOURCE_DIR "/lib/font/tests/font_check.py same-face " +
                              source_path.string() + " " + std::to_string(index) + " " + path.string()));
    EXPECT_TRUE(fonttest::run("ftdump " + path.string() + " > /dev/null")) << "FreeType cannot open it";
  }
  EXPECT_FALSE(font::extract_face(view(ttc), 3));
}

// A face parsed over a whole collection knows its member, so that it can be
// cut out again (a PDF font program must be one face); a single-face file
// is member 0 whatever index it was asked for.
TEST(FaceIndex, CollectionMembersKnowTheirIndex) {
  const auto trio = std::make_shared<const Bytes>(fonttest::fixture_bytes("trio.ttc"));
  for (std::uint32_t index = 0; index < 3; ++index) {
    const auto face = font::Font::parse_index(trio, index);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->face_index(), index);
    // Cutting by the index the face reports must give the same bytes as cutting by the index it
    // was asked for.
    EXPECT_EQ(font::extract_face(face->data(), face->face_index()),
              font::extract_face(view(*trio), index));
  }
  // Parsing tolerates an index past a single face and reports 0, whereas face_info and
  // extract_face refuse it.
  const auto single = font::Font::parse_index(fonttest::fixture_bytes("basic.ttf"), 2);
  ASSERT_TRUE(single);
  EXPECT_EQ(single->face_index(), 0u);
}

TEST(ExtractFace, DamagedMembersGiveNothing) {
  const Bytes good = collection_of({named_face({win(1, u"Bir")}), named_face({win(1, u"İki")})});
  ASSERT_TRUE(font::extract_face(view(good), 1));
  // Entry 1 of the offset array, at 12 + 4: the position of the second face in the file.
  const std::size_t second = read32(good, 16);

  Bytes table_outside = good;
  fonttest::set32(table_outside, second + 12 + 12, 0x7FFFFFFF);  // length of the first table
  Bytes not_truetype = good;
  fonttest::set32(not_truetype, second, 0x4F54544F);  // 'OTTO'
  Bytes directory_cut = good;
  // Stops 8 bytes into the first table record, after its tag and checksum and before its offset
  // and length.
  directory_cut.resize(second + 12 + 8);
  // Every record naming the same long table: far more bytes than the file.
  Bytes repeated = good;
  for (std::size_t i = 0; i < 3; ++i) {
    fonttest::set32(repeated, second + 12 + 16 * i + 8, 0);
    // Taken alone, each record is valid: offset 0 and a length 8 bytes short of the file. Just the
    // sum of the three gives the damage away, at nearly three times the file's size.
    fonttest::set32(repeated, second + 12 + 16 * i + 12, static_cast<std::uint32_t>(good.size() - 8));
  }
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"table outside the file", table_outside},
      {"not TrueType", not_truetype},
      {"directory cut short", directory_cut},
      {"overlapping tables", repeated},
  };
  for (const auto& [what, bytes] : cases) EXPECT_FALSE(font::extract_face(view(bytes), 1)) << what;
}

}  // namespace
