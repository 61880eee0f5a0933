// Selection in a font set and sets built from faces handed over as bytes, as
// the engine module builds them. Faces are told apart by their units per em.
#include <gtest/gtest.h>

#include "sfnt_builder.h"
#include "snapshot/fontset.h"

namespace {

using fonttest::Bytes;
using snapshot::fontset::FaceBytes;
using snapshot::fontset::FaceKey;
using snapshot::fontset::FontSet;

// A face that maps 'A' to glyph 1 and is known by its units per em.
Bytes face_bytes(std::uint16_t units_per_em) {
  fonttest::FaceSpec spec;
  spec.glyphs = {Bytes{}, fonttest::simple_glyph({0}, fonttest::plain_points({{1, 2}}))};
  spec.advances = {500, 600};
  spec.cmap = fonttest::cmap_table({{3, 1, fonttest::cmap4({{0x41, 0x41, static_cast<std::uint16_t>(1 - 0x41)},
                                                              {0xFFFF, 0xFFFF, 1}})}});
  spec.units_per_em = units_per_em;
  return fonttest::build_face(spec);
}

FaceBytes record(std::string family, bool bold, bool italic, std::uint16_t units_per_em) {
  return {std::move(family), bold, italic, face_bytes(units_per_em)};
}

// Times New Roman in four styles, Tahoma regular and bold, Consolas regular.
FontSet sample_set() {
  std::vector<FaceBytes> faces;
  faces.push_back(record("Tahoma", false, false, 2000));
  faces.push_back(record("Tahoma", true, false, 2001));
  faces.push_back(record("Times New Roman", false, false, 1000));
  faces.push_back(record("Times New Roman", true, false, 1001));
  faces.push_back(record("Times New Roman", false, true, 1002));
  faces.push_back(record("Times New Roman", true, true, 1003));
  faces.push_back(record("Consolas", false, false, 3000));
  faces.push_back(record("İstanbul Sans", false, false, 4000));
  return FontSet::from_bytes(std::move(faces));
}

TEST(FontSetSelect, FallsBackFromStyleToFamilyToDefault) {
  const FontSet set = sample_set();
  struct Case {
    const char* family;
    bool bold;
    bool italic;
    std::uint16_t face;
  };
  const Case cases[] = {
      {"TIMES NEW ROMAN", true, true, 1003},
      {"times new roman", false, true, 1002},
      {"Tahoma", true, true, 2001},   // bold italic: the bold face
      {"Tahoma", false, true, 2000},  // italic: the regular face
      {"Consolas", true, true, 3000},
      {"Consolas", false, true, 3000},
      {"Bilinmeyen", true, true, 1000},  // unknown: Times New Roman regular
      {"", false, false, 1000},
      {"İSTANBUL SANS", false, false, 4000},
      {"i\xCC\x87stanbul sans", true, false, 4000},
      {"istanbul sans", false, false, 1000},  // dotless and dotted i are different letters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set.select(c.family, c.bold, c.italic).units_per_em(), c.face)
        << c.family << (c.bold ? " bold" : "") << (c.italic ? " italic" : "");
    EXPECT_EQ(&set.resolve(c.family, c.bold, c.italic), &set.select(c.family, c.bold, c.italic));
  }

  // Exact lookups do not fall back.
  ASSERT_TRUE(set.find("Tahoma", true, false));
  EXPECT_EQ(set.find("TAHOMA", true, false)->units_per_em(), 2001);
  EXPECT_FALSE(set.find("Tahoma", true, true));
  EXPECT_FALSE(set.find("Bilinmeyen", false, false));

  EXPECT_EQ(set.size(), 8u);
  EXPECT_EQ(set.families(),
            (std::vector<std::string>{"consolas", "i\xCC\x87stanbul sans", "tahoma", "times new roman"}));
  EXPECT_EQ(set.default_key(), (FaceKey{"times new roman", false, false}));

  // Copies share their faces.
  const FontSet copy = set;
  EXPECT_EQ(&copy.select("Tahoma", false, false), &set.select("Tahoma", false, false));
}

TEST(FontSetFromBytes, TakesWhatParsesLaterRecordsReplace) {
  std::vector<FaceBytes> faces;
  faces.push_back(record("Arial", false, false, 500));
  faces.push_back({"Bozuk", false, false, Bytes{1, 2, 3}});
  faces.push_back(record("Sıfır", false, false, 0));  // units per em 0: damaged
  faces.push_back(record("ARIAL", false, false, 501));
  faces.push_back(record("Georgia", true, false, 600));
  const FontSet set = FontSet::from_bytes(std::move(faces));

  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(set.families(), (std::vector<std::string>{"arial", "georgia"}));
  EXPECT_EQ(set.select("Arial", false, false).units_per_em(), 501);
  // Without Times New Roman the first face taken is the default.
  EXPECT_EQ(set.default_key(), (FaceKey{"arial", false, false}));
  EXPECT_EQ(set.select("Times New Roman", false, false).units_per_em(), 501);
  EXPECT_FALSE(set.find("Sıfır", false, false));
}

TEST(FontSetFromBytes, AddingKeepsTheDefaultUnlessItNamesNoFace) {
  std::vector<FaceBytes> first;
  first.push_back(record("Arial", false, false, 500));
  FontSet set = FontSet::from_bytes(std::move(first));
  std::vector<FaceBytes> more;
  more.push_back(record("Times New Roman", false, false, 1000));
  more.push_back(record("Arial", false, false, 502));
  set.add_from_bytes(std::move(more));
  EXPECT_EQ(set.default_key(), (FaceKey{"arial", false, false}));
  EXPECT_EQ(set.select("Bilinmeyen", false, false).units_per_em(), 502);
  EXPECT_EQ(set.select("Times New Roman", false, false).units_per_em(), 1000);

  // An empty set takes Times New Roman as its default when it arrives.
  FontSet empty = FontSet::from_bytes({});
  std::vector<FaceBytes> later;
  later.push_back(record("Calibri", false, false, 700));
  later.push_back(record("Times New Roman", false, false, 1000));
  empty.add_from_bytes(std::move(later));
  EXPECT_EQ(empty.default_key(), (FaceKey{"times new roman", false, false}));
  EXPECT_EQ(empty.select("Bilinmeyen", true, true).units_per_em(), 1000);
}

TEST(FontSetFromBytes, AnEmptySetStillAnswersAFace) {
  std::vector<FaceBytes> broken;
  broken.push_back({"Times New Roman", false, false, Bytes(100, 0)});
  const FontSet set = FontSet::from_bytes(std::move(broken));
  EXPECT_TRUE(set.empty());
  EXPECT_EQ(set.size(), 0u);
  EXPECT_EQ(set.default_key(), (FaceKey{"times new roman", false, false}));

  // The built-in face: every character unmapped, glyph 0 without outline.
  const font::Font& face = set.select("Times New Roman", true, false);
  EXPECT_EQ(face.units_per_em(), 1000);
  EXPECT_FALSE(face.glyph_for_char(U'A'));
  EXPECT_EQ(*face.advance(0), 500);
  EXPECT_TRUE(face.outline(0)->points().empty());
  EXPECT_EQ(&set.select("Arial", false, false), &face);
}

TEST(FontSetInsert, RefusesDamagedFaces) {
  FontSet set;
  auto damaged = font::Font::parse(face_bytes(0));
  ASSERT_TRUE(damaged);
  EXPECT_FALSE(set.insert("Times New Roman", false, false, *damaged));
  EXPECT_TRUE(set.empty());

  auto good = font::Font::parse(face_bytes(2048));
  ASSERT_TRUE(good);
  EXPECT_TRUE(set.insert("Times New Roman", false, false, *good));
  EXPECT_EQ(set.select("x", true, true).units_per_em(), 2048);  // the default key now names a face
}

}  // namespace
