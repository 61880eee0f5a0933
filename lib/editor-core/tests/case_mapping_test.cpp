// Turkish case: the worked examples, and every Unicode scalar value, one at
// a time, against ICU in the Turkish locale (ICU 72 carries Unicode 15.0,
// the version of our tables): upper and lower case, and the Alphabetic and
// number sets that decide word characters.
#include "editor_core/case_mapping.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <string>

#include "base/unicode.h"
#include "text_cases.h"

namespace {

TEST(TurkishCase, Examples) {
  editor_core_cases::check_case_examples([](const std::string& what) { ADD_FAILURE() << what; });
}

std::u32string icu_map(char32_t c, bool upper) {
  UChar source[2];
  int32_t length = 0;
  U16_APPEND_UNSAFE(source, length, c);
  UChar mapped[16];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = upper ? u_strToUpper(mapped, 16, source, length, "tr", &status)
                          : u_strToLower(mapped, 16, source, length, "tr", &status);
  std::u32string out;
  if (U_FAILURE(status)) return U"<ICU hatası>";
  for (int32_t i = 0; i < n;) {
    UChar32 x;
    U16_NEXT(mapped, i, n, x);
    out.push_back(static_cast<char32_t>(x));
  }
  return out;
}

std::string hex(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

TEST(TurkishCase, EveryScalarValueAgreesWithIcu) {
  UVersionInfo version;
  u_getUnicodeVersion(version);
  ASSERT_EQ(version[0], 15);
  ASSERT_EQ(version[1], 0);
  std::size_t checked = 0, mismatches = 0;
  const auto mismatch = [&](const std::string& what) {
    if (++mismatches <= 20) ADD_FAILURE() << what;
  };
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    ++checked;
    const std::u32string one(1, c);
    if (editor_core::tr_upper(one) != icu_map(c, true)) mismatch("tr_upper " + hex(c));
    if (editor_core::tr_lower(one) != icu_map(c, false)) mismatch("tr_lower " + hex(c));
    if (base::unicode::is_alphabetic(c) != static_cast<bool>(u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)))
      mismatch("Alphabetic " + hex(c));
    base::unicode::NumberType expected = base::unicode::NumberType::kNone;
    switch (u_charType(static_cast<UChar32>(c))) {
      case U_DECIMAL_DIGIT_NUMBER: expected = base::unicode::NumberType::kDecimal; break;
      case U_LETTER_NUMBER: expected = base::unicode::NumberType::kLetter; break;
      case U_OTHER_NUMBER: expected = base::unicode::NumberType::kOther; break;
      default: break;
    }
    if (base::unicode::number_type(c) != expected) mismatch("number category " + hex(c));
  }
  EXPECT_EQ(checked, 1112064u);
  EXPECT_EQ(mismatches, 0u);
}

TEST(TurkishCase, ToggleGoesUpWhenUpperCaseChangesTheCharacter) {
  // Against the definition, character by character, over every scalar
  // value of the BMP's cased blocks and the first supplementary letters.
  for (char32_t c = 0; c < 0x10500; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::u32string one(1, c);
    const std::u32string up = editor_core::tr_upper(one);
    const std::u32string expected = up != one ? up : editor_core::tr_lower(one);
    ASSERT_EQ(editor_core::tr_toggle(one), expected) << hex(c);
  }
}

}  // namespace
