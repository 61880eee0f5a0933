/*
 * Checks the Code 39 encoder against two outside programs and against fixed expectations. The bars
 * from encode are written as a letter pattern and compared with the one zint draws for the same
 * text, and bars painted into a picture are read back by zbarimg. The other tests need neither
 * program: they pin down case folding, the check character, refused texts and the character table.
 * Where zint or zbarimg is not installed, its test fails instead of being skipped.
 */
#include "layout/code39.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader_tools.h"

namespace {

using layout::code39::Bar;

// The elements as text: one letter per element, upper case for a bar and
// lower case for a space, 'N'/'n' narrow and 'W'/'w' wide.
std::string pattern_text(const std::vector<Bar>& bars) {
  std::string out;
  for (const Bar& b : bars) {
    // Wide is three units here but two modules in zint's dump, so both sides are reduced to
    // letters before they are compared.
    const char c = b.units == 1 ? 'n' : b.units == 3 ? 'w' : '?';
    out += b.dark ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

// zint's elements for `text` with the check character. Its dump is the
// module row in hexadecimal, padded with light modules to whole digits, and
// draws wide elements two modules wide.
std::string zint_pattern(const std::string& text) {
  // Error output is merged into the dump, so a message from the shell or zint shows up in the
  // failed comparison as unexpected output.
  const auto dump = layout_test::run("zint --barcode=8 --vers=1 --dump --data=" +
                                     layout_test::shell_quote(text) + " 2>&1");
  if (!dump) return "zint failed";
  std::string modules;
  for (const char h : *dump) {
    int v;
    if (h >= '0' && h <= '9') {
      v = h - '0';
    } else if (h >= 'A' && h <= 'F') {
      v = h - 'A' + 10;
    } else if (h == ' ' || h == '\n') {
      continue;
    } else {
      return "unexpected zint output: " + *dump;
    }
    // The highest bit comes first, as the modules are drawn: D is 1101, which reads as WnN. The
    // zeros trimmed afterwards can only be padding, since a symbol ends in a bar.
    for (int bit = 3; bit >= 0; --bit) modules += ((v >> bit) & 1) ? '1' : '0';
  }
  while (!modules.empty() && modules.back() == '0') modules.pop_back();
  std::string out;
  for (std::size_t i = 0; i < modules.size();) {
    std::size_t run = 1;
    while (i + run < modules.size() && modules[i + run] == modules[i]) ++run;
    const char c = run == 1 ? 'n' : run == 2 ? 'w' : '?';
    out += modules[i] == '1' ? static_cast<char>(c - 'a' + 'A') : c;
    i += run;
  }
  return out;
}

TEST(Code39Encode, BarsMatchZint) {
  const std::vector<std::string> texts = {
      "A", "abc", "CODE 39", "0123456789", "ABCDEFGHIJKLM", "NOPQRSTUVWXYZ",
      "-. $/+%", "UYAP 2024/17 E.", "a1B2c3-%"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const auto bars = layout::code39::encode(text);
    ASSERT_TRUE(bars.has_value());
    EXPECT_EQ(pattern_text(*bars), zint_pattern(text));
    // A character has six narrow and three wide elements, 15 units. Start, check and stop join the
    // n characters of the text, with n + 2 gaps of one unit: 15(n + 3) + n + 2 = 16n + 47.
    EXPECT_EQ(layout::code39::total_units(*bars), 16 * text.size() + 47);
    EXPECT_TRUE(bars->front().dark);
    EXPECT_TRUE(bars->back().dark);
  }
}

TEST(Code39Encode, LowerCaseLettersAreUpperCased) {
  EXPECT_EQ(layout::code39::encode("abc"), layout::code39::encode("ABC"));
  EXPECT_EQ(layout::code39::encode("x-y z"), layout::code39::encode("X-Y Z"));
}

TEST(Code39Encode, SingleLetterIsItsOwnCheckCharacter) {
  const auto bars = layout::code39::encode("A");
  ASSERT_TRUE(bars.has_value());
  // *, A, A (check value 10 is A), *, with a narrow gap between characters.
  EXPECT_EQ(pattern_text(*bars),
            "NwNnWnWnN" "n" "WnNnNwNnW" "n" "WnNnNwNnW" "n" "NwNnWnWnN");
  EXPECT_EQ(layout::code39::total_units(*bars), 63u);
}

TEST(Code39Encode, RefusesTextOutsideTheSymbology) {
  // A\0B is built with its length because a plain literal would end at the zero byte.
  const std::vector<std::string> texts = {
      "", "*", "A*B", "ş", "AĞRI", "é", "a_b", "ab!", "[", "`", "~", "A\nB", "\t",
      std::string("A\0B", 3), "\x7F", "\xFF"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(layout::code39::is_encodable(text));
    EXPECT_FALSE(layout::code39::encode(text).has_value());
  }
  EXPECT_TRUE(layout::code39::is_encodable("agri 2024"));
  EXPECT_EQ(layout::code39::total_units({}), 0u);
}

// A character's position in by_value is its expected check value. The star has a pattern but no
// check value.
TEST(Code39Lookup, CoversCodePointsThirtyTwoToNinety) {
  const std::string by_value = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
  for (std::size_t v = 0; v < by_value.size(); ++v) {
    const auto entry = layout::code39::lookup(static_cast<char32_t>(by_value[v]));
    ASSERT_TRUE(entry.has_value()) << by_value[v];
    EXPECT_EQ(entry->character, by_value[v]);
    EXPECT_EQ(entry->check_value, v);
  }
  const auto star = layout::code39::lookup(U'*');
  ASSERT_TRUE(star.has_value());
  EXPECT_EQ(star->pattern, "nwnnwnwnn");
  EXPECT_FALSE(star->check_value.has_value());
  EXPECT_EQ(layout::code39::lookup(U'0')->pattern, "nnnwwnwnn");
  EXPECT_EQ(layout::code39::lookup(U'A')->pattern, "wnnnnwnnw");

  // \x1F (31) and [ (91) lie just outside the range. Lower case is refused here although encode
  // accepts it, so encode has to fold case before any lookup.
  for (const char32_t c : {U'!', U'#', U'&', U'@', U'[', U'a', U'z', U'\0', U'\x1F', U'\x7F',
                           U'\u015F', U'\U0010FFFF', char32_t{0xFFFFFFFF}}) {
    EXPECT_FALSE(layout::code39::lookup(c).has_value()) << static_cast<std::uint32_t>(c);
  }
}

TEST(Code39Encode, ZbarReadsTheBars) {
  struct Case {
    std::string text;
    std::string read;  // the upper-cased text and its check character
  };
  // The check character is the sum of the values modulo 43: CODE 39 gives 12+24+13+14+38+3+9 =
  // 113, which leaves 27, the value of R.
  const std::vector<Case> cases = {
      {"CODE 39", "CODE 39R"},
      {"A", "AA"},
      {"abc-123", "ABC-123W"},
      {"UYAP 2024/17", "UYAP 2024/17L"},
  };
  constexpr int kUnitPixels = 3;
  constexpr int kQuietUnits = 12;
  constexpr int kHeight = 80;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto bars = layout::code39::encode(c.text);
    ASSERT_TRUE(bars.has_value());
    // The quiet zone counts twice, once for each side: A takes 63 + 24 = 87 units, a picture 261
    // pixels wide.
    const int units = static_cast<int>(layout::code39::total_units(*bars)) + 2 * kQuietUnits;
    layout_test::Picture picture(units * kUnitPixels, kHeight);
    int x = kQuietUnits * kUnitPixels;
    for (const Bar& b : *bars) {
      if (b.dark) picture.fill(x, 10, b.units * kUnitPixels, kHeight - 20, 0);
      // Spaces are not painted but still move x, or the bars would run together.
      x += b.units * kUnitPixels;
    }
    const auto read = layout_test::zbar_read(layout_test::write_pgm(picture, "code39"));
    ASSERT_TRUE(read.has_value()) << "zbarimg found no barcode (is zbar-tools installed?)";
    EXPECT_EQ(*read, c.read);
  }
}

}  // namespace
