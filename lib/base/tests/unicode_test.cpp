// The checked-in character tables: the generator, run again over the
// installed Unicode Character Database, must write them byte for byte; and
// the lookups answer from the direct table and from the range tables alike.
// (The full sweep of every scalar value against ICU is in the editing
// engine's tests, through the Turkish case mapping.)
#include "base/unicode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "unicode_tables.h"

namespace {

using base::unicode::NumberType;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(UnicodeTables, GeneratorRerunGivesTheCheckedInTables) {
  std::string error;
  const std::string made = base::unicode_tools::make_unicode_tables("/usr/share/unicode", error);
  ASSERT_EQ(error, "") << "Debian's unicode-data must be installed (scripts/install-deps)";
  const std::string kept = read_file(std::string(TAVRIN_SOURCE_DIR) + "/lib/base/src/unicode_data.inc");
  ASSERT_FALSE(kept.empty());
  EXPECT_TRUE(made == kept) << "lib/base/src/unicode_data.inc differs from the generator's output; "
                               "regenerate it with make_unicode_tables";
  EXPECT_EQ(base::unicode::kUnicodeVersion, "15.0.0");
}

TEST(UnicodeTables, GeneratorReportsAMissingDatabase) {
  std::string error;
  EXPECT_EQ(base::unicode_tools::make_unicode_tables("/nonexistent-unicode", error), "");
  EXPECT_NE(error, "");
}

TEST(UnicodeTables, DefaultMappingsOnBothSidesOfTheDirectTable) {
  struct Case {
    char32_t c;
    std::u32string_view upper, lower;
  };
  const Case cases[] = {
      {U'a', U"A", U"a"},
      {U'i', U"I", U"i"},                       // no language rules here
      {U'\u0130', U"\u0130", U"i\u0307"},       // the one longer lower-case mapping
      {U'ß', U"SS", U"ß"},
      {U'\u0149', U"\u02BCN", U"\u0149"},       // ŉ
      {U'\u01C5', U"\u01C4", U"\u01C6"},       // the title case ǅ
      {U'\u0101', U"\u0100", U"\u0101"},       // an alternating pair in the direct table
      {U'\u024F', U"\u024E", U"\u024F"},       // the direct table's last entry
      {U'\u0250', U"\u2C6F", U"\u0250"},       // the first one searched
      {U'\u03A3', U"\u03A3", U"\u03C3"},       // no final sigma
      {U'\u1E9E', U"\u1E9E", U"ß"},
      {U'\uFB01', U"FI", U"\uFB01"},
      {U'\u0390', U"\u0399\u0308\u0301", U"\u0390"},  // three characters
      {U'\u04C1', U"\u04C1", U"\u04C2"},       // stride 2 beyond the direct table
      {U'\U00010400', U"\U00010400", U"\U00010428"},
      {U'\U0001E922', U"\U0001E900", U"\U0001E922"},
      {static_cast<char32_t>(0xD800), U"\xD800", U"\xD800"},
  };
  for (const Case& t : cases) {
    std::u32string up, low;
    base::unicode::append_upper(up, t.c);
    base::unicode::append_lower(low, t.c);
    EXPECT_EQ(up, t.upper) << std::hex << static_cast<unsigned>(t.c);
    EXPECT_EQ(low, t.lower) << std::hex << static_cast<unsigned>(t.c);
    EXPECT_EQ(base::unicode::to_upper(t.c).view(), t.upper);
    EXPECT_EQ(base::unicode::to_lower(t.c).view(), t.lower);
  }
  const char32_t beyond = 0x110000;
  EXPECT_EQ(base::unicode::to_upper(beyond).view(), std::u32string(1, beyond));
  EXPECT_FALSE(base::unicode::is_alphabetic(beyond));
  EXPECT_EQ(base::unicode::number_type(beyond), NumberType::kNone);
}

TEST(UnicodeTables, AlphabeticAndNumberSets) {
  struct Case {
    char32_t c;
    bool alphabetic;
    NumberType number;
  };
  const Case cases[] = {
      {U'A', true, NumberType::kNone},          {U'ğ', true, NumberType::kNone},
      {U'_', false, NumberType::kNone},         {U' ', false, NumberType::kNone},
      {U'7', false, NumberType::kDecimal},      {U'½', false, NumberType::kOther},
      {U'²', false, NumberType::kOther},        {U'\u0345', true, NumberType::kNone},  // a mark that is Alphabetic
      {U'\u0663', false, NumberType::kDecimal},  // Arabic-Indic three
      {U'\u216B', true, NumberType::kLetter},    // Ⅻ
      {U'\u4E00', true, NumberType::kNone},      // inside a database range
      {U'\U0001D7D9', false, NumberType::kDecimal},
      {U'\U00031350', true, NumberType::kNone},  // CJK extension H, new in 15.0
  };
  for (const Case& t : cases) {
    EXPECT_EQ(base::unicode::is_alphabetic(t.c), t.alphabetic) << std::hex << static_cast<unsigned>(t.c);
    EXPECT_EQ(base::unicode::number_type(t.c), t.number) << std::hex << static_cast<unsigned>(t.c);
  }
}

}  // namespace
