/*
 * Checks the QR encoder against two outside readers and checks its penalty scoring on small
 * hand-made matrices. One sample list drives the tests that use segno and zbarimg, so a sample
 * added there is compared under all eight masks and, if marked for decoding, also drawn, written
 * out and read back. The segno matrices come from a single python run whose reply is matched to
 * its input by line order, then kept for the whole process. The penalty tests skip encoding and
 * call score() directly, which isolates a scoring mistake from a placement mistake.
 */
#include "layout/qr.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../src/qr_symbol.h"
#include "reader_tools.h"

namespace {

using layout::qr::QrCode;
using layout::qr::detail::BitMatrix;
using layout::qr::detail::Penalty;

// `bytes` bytes of text that starts with Turkish letters, so that byte and
// character counts differ, and ends in ASCII to land on the exact length.
std::string text_of_bytes(std::size_t bytes) {
  // The prefix is 41 bytes long, so a request for 83 adds 42 digits. A request for 1 or 4 bytes
  // would cut a two-byte letter in half and give invalid UTF-8; the samples ask for 83 or more.
  const std::string start = "Şişli 3. Asliye Hukuk Mahkemesi, dosya ";
  std::string text = start.substr(0, std::min(bytes, start.size()));
  for (std::size_t i = 0; text.size() < bytes; ++i) text += static_cast<char>('0' + i % 10);
  return text;
}

TEST(QrEncode, VersionIsTheSmallestThatHoldsTheBytes) {
  struct Case {
    std::string text;
    int version;  // 0 for none
  };
  // Most cases come in pairs around a limit: 13 bytes still fit version 1 and 14 need version 2,
  // up to 179 for version 9. From 180 on there must be no symbol.
  const std::vector<Case> cases = {
      {"", 0},
      {std::string(1, 'a'), 1},
      {std::string(13, 'a'), 1},
      {std::string(14, 'a'), 2},
      {std::string(25, 'a'), 2},
      {std::string(26, 'a'), 3},
      {std::string(41, 'a'), 3},
      {std::string(42, 'a'), 4},
      {std::string(61, 'a'), 4},
      {std::string(62, 'a'), 5},
      {std::string(83, 'a'), 5},
      {std::string(84, 'a'), 6},
      {std::string(105, 'a'), 6},
      {std::string(106, 'a'), 7},
      {std::string(121, 'a'), 7},
      {std::string(122, 'a'), 8},
      {std::string(151, 'a'), 8},
      {std::string(152, 'a'), 9},
      {std::string(179, 'a'), 9},
      {std::string(180, 'a'), 0},
      {std::string(1 << 20, 'a'), 0},
      // Thirteen two-byte letters are 26 bytes.
      {"şşşşşşşşşşşşş", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    const auto code = layout::qr::encode(c.text);
    if (c.version == 0) {
      EXPECT_FALSE(code.has_value());
      continue;
    }
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(code->version, c.version);
    // Version 1 gives 21 modules a side and version 9 gives 53.
    EXPECT_EQ(code->size, 4u * c.version + 17);
    EXPECT_EQ(code->modules.size(), code->size * code->size);
    EXPECT_LT(code->mask, 8);
  }
}

// Texts read back by a real decoder and compared module for module with
// segno's symbols. `decode` is false for bytes that are not UTF-8 text.
struct Sample {
  // Used as the key of the segno map and as the image's file name, so it must be unique and valid
  // in a path.
  const char* name;
  // May hold zero bytes, which is why the last sample passes its length of 13 explicitly; without
  // it the string would stop after two bytes.
  std::string text;
  bool decode;
};

const std::vector<Sample>& samples() {
  static const std::vector<Sample> list = {
      {"ascii", "Tavrin QR", true},
      {"turkish_letters", "ÇĞİÖŞÜ çğıöşü: Işık, İğdır", true},
      {"seventeen_bytes", "2024/17 Esas No.1", true},
      // Masks 4 and 7 score the same: the lower number wins.
      {"tied_masks", "Dosya 24", true},
      {"verification_address", "https://evrakdogrula.uyap.gov.tr/Xk7q9LmW2pRtZ4cB", true},
      {"version_5", text_of_bytes(83), true},
      {"version_6", text_of_bytes(105), true},
      {"version_7", text_of_bytes(121), true},
      {"version_8", text_of_bytes(151), true},
      {"bytes_178", text_of_bytes(178), true},
      {"bytes_179", text_of_bytes(179), true},
      {"not_utf8", std::string("\xFF\xFE\x00\x80 ham bayt", 13), false},
  };
  return list;
}

std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // The bytes are read as unsigned because a signed 0xFF would shift to a negative index. Hex also
  // keeps spaces, line feeds and zero bytes in a text from breaking the script's line-based input.
  for (const unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string module_text(const QrCode& code) {
  std::string out;
  for (const bool dark : code.modules) out += dark ? '1' : '0';
  return out;
}

// segno's matrix for every sample and mask, keyed by sample name and mask,
// made by one python run for the whole binary.
const std::map<std::pair<std::string, int>, std::string>& segno_matrices() {
  // The lambda runs once, on first use, and its result is kept even when the python run fails, so
  // every later lookup then misses too.
  static const auto matrices = [] {
    std::string input;
    std::vector<std::pair<std::string, int>> keys;
    for (const Sample& s : samples()) {
      const int version = layout::qr::detail::version_for(s.text.size());
      for (int mask = 0; mask < 8; ++mask) {
        input += hex(s.text) + " " + std::to_string(version) + " " + std::to_string(mask) + "\n";
        // Keys are stored in the same order as the input lines, because a reply line is identified
        // only by its position.
        keys.emplace_back(s.name, mask);
      }
    }
    const std::string in_path = layout_test::scratch_dir() + "/segno-input.txt";
    FILE* f = std::fopen(in_path.c_str(), "w");
    std::fwrite(input.data(), 1, input.size(), f);
    // Closing flushes the buffered lines, so it has to come before the command that reads the
    // file.
    std::fclose(f);
    const auto out = layout_test::run("/usr/bin/python3 " TAVRIN_SOURCE_DIR
                                      "/lib/layout/tests/segno_matrices.py < " + in_path);
    std::map<std::pair<std::string, int>, std::string> result;
    if (!out) return result;
    std::size_t pos = 0;
    for (const auto& key : keys) {
      const std::size_t end = out->find('\n', pos);
      // A reply that is cut short leaves the remaining keys out of the map, and the tests report
      // those as missing matrices.
      if (end == std::string::npos) break;
      result[key] = out->substr(pos, end - pos);
      pos = end + 1;
    }
    return result;
  }();
  return matrices;
}

const std::string& segno_matrix(const std::string& name, int mask) {
  // Static, so that the returned reference stays valid after the call.
  static const std::string missing;
  const auto& all = segno_matrices();
  const auto it = all.find({name, mask});
  return it == all.end() ? missing : it->second;
}

TEST(QrEncode, EveryMaskMatchesSegno) {
  for (const Sample& s : samples()) {
    for (int mask = 0; mask < 8; ++mask) {
      SCOPED_TRACE(std::string(s.name) + " mask " + std::to_string(mask));
      // Forcing the mask tests data and module placement apart from the choice of mask.
      const auto ours = layout::qr::detail::encode_with_mask(s.text, mask);
      ASSERT_TRUE(ours.has_value());
      const std::string& theirs = segno_matrix(s.name, mask);
      ASSERT_FALSE(theirs.empty()) << "segno gave no matrix (is python3-segno installed?)";
      EXPECT_EQ(module_text(*ours), theirs);
    }
  }
}

// Scores segno's eight matrices with the project's own score() and expects encode() to pick the
// same winner. The penalty rules themselves are pinned by the fixtures further down.
TEST(QrEncode, ChosenMaskHasTheLowestPenaltyOfTheReferenceSymbols) {
  for (const Sample& s : samples()) {
    SCOPED_TRACE(s.name);
    const auto code = layout::qr::encode(s.text);
    ASSERT_TRUE(code.has_value());
    int best = -1;
    std::uint32_t best_score = 0;
    for (int mask = 0; mask < 8; ++mask) {
      const std::string& reference = segno_matrix(s.name, mask);
      ASSERT_EQ(reference.size(), code->modules.size());
      BitMatrix m;
      m.size = static_cast<int>(code->size);
      for (std::size_t i = 0; i < reference.size(); ++i) {
        // Turns the text position into row and column: at size 21, position 45 is row 2, column 3.
        // Only dark modules are set, so this relies on a new matrix being light.
        if (reference[i] == '1') m.set(static_cast<int>(i / code->size), static_cast<int>(i % code->size), true);
      }
      const std::uint32_t total = layout::qr::detail::score(m).total();
      // The strict comparison keeps the earlier mask on a tie, as the tied_masks sample needs.
      if (best < 0 || total < best_score) {
        best = mask;
        best_score = total;
      }
    }
    EXPECT_EQ(code->mask, best);
    EXPECT_EQ(module_text(*code), segno_matrix(s.name, best));
    // The same bytes give the same symbol.
    const auto again = layout::qr::encode(s.text);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->mask, code->mask);
    EXPECT_EQ(again->modules, code->modules);
  }
}

layout_test::Picture draw(const QrCode& code) {
  constexpr int kScale = 4;
  constexpr int kQuiet = 4;
  // The margin of four modules on each side is part of the picture: size 21 gives (21 + 8) * 4 =
  // 116 pixels.
  const int side = (static_cast<int>(code.size) + 2 * kQuiet) * kScale;
  layout_test::Picture picture(side, side);
  for (std::uint32_t r = 0; r < code.size; ++r) {
    for (std::uint32_t c = 0; c < code.size; ++c) {
      if (code.dark(r, c)) {
        picture.fill((static_cast<int>(c) + kQuiet) * kScale, (static_cast<int>(r) + kQuiet) * kScale,
                     kScale, kScale, 0);
      }
    }
  }
  return picture;
}

TEST(QrEncode, ZbarReadsTheText) {
  for (const Sample& s : samples()) {
    if (!s.decode) continue;
    SCOPED_TRACE(s.name);
    const auto code = layout::qr::encode(s.text);
    ASSERT_TRUE(code.has_value());
    const auto read = layout_test::zbar_read(layout_test::write_pgm(draw(*code), s.name));
    ASSERT_TRUE(read.has_value()) << "zbarimg found no symbol (is zbar-tools installed?)";
    EXPECT_EQ(*read, s.text);
  }
}

// Penalty fixtures, built from rows of '0' and '1'.
BitMatrix matrix(const std::vector<std::string>& rows) {
  BitMatrix m;
  // The side comes from the number of rows, so each row must have that many characters.
  m.size = static_cast<int>(rows.size());
  for (int r = 0; r < m.size; ++r) {
    for (int c = 0; c < m.size; ++c) m.set(r, c, rows[r][c] == '1');
  }
  return m;
}

// Swaps rows and columns, so that a fixture written for rows also tests the column half of a rule.
BitMatrix transpose(const BitMatrix& m) {
  BitMatrix t;
  t.size = m.size;
  for (int r = 0; r < m.size; ++r) {
    for (int c = 0; c < m.size; ++c) t.set(c, r, m.get(r, c));
  }
  return t;
}

std::string inverted(std::string row) {
  for (char& ch : row) ch = ch == '1' ? '0' : '1';
  return row;
}

// `row` on even rows and its inverse on odd rows: every column alternates,
// so only the rows' own runs score.
BitMatrix alternating(const std::string& row) {
  // Inverting a row keeps its run lengths, so each row scores the same. Vertical neighbours always
  // differ, which rules out single-colour blocks.
  std::vector<std::string> rows;
  for (std::size_t r = 0; r < row.size(); ++r) rows.push_back(r % 2 == 0 ? row : inverted(row));
  return matrix(rows);
}

TEST(QrPenalty, RunsOfFiveOrMoreScoreTheirLengthLessTwo) {
  struct Case {
    std::string row;
    std::uint32_t per_row;
  };
  const std::vector<Case> cases = {
      {"11110111100", 0},  // runs of four do not count
      {"11111011110", 3},  // five, and five light in the inverse
      {"11111101110", 4},
      {"00111111111", 7},  // a run that ends at the edge
      {"11111111111", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const Penalty p = layout::qr::detail::score(alternating(c.row));
    // For the run of five, 3 points on each of 11 rows make 33.
    EXPECT_EQ(p.runs, c.per_row * c.row.size());
    EXPECT_EQ(p.blocks, 0u);
    EXPECT_EQ(p.finders, 0u);
    EXPECT_EQ(layout::qr::detail::score(transpose(alternating(c.row))).runs, p.runs);
  }
}

TEST(QrPenalty, OverlappingBlocksOfEitherColourCountApart) {
  const Penalty dark = layout::qr::detail::score(matrix({"111", "111", "111"}));
  // A 3 by 3 square holds four overlapping 2 by 2 blocks at 3 points each. In the 110, 111, 011
  // case only the top left and bottom right blocks are of one colour, hence 6.
  EXPECT_EQ(dark.blocks, 12u);
  EXPECT_EQ(dark.runs, 0u);
  EXPECT_EQ(dark.balance, 100u);
  EXPECT_EQ(layout::qr::detail::score(matrix({"000", "000", "000"})).blocks, 12u);
  EXPECT_EQ(layout::qr::detail::score(matrix({"110", "111", "011"})).blocks, 6u);
  EXPECT_EQ(layout::qr::detail::score(matrix({"10", "01"})).blocks, 0u);
}

TEST(QrPenalty, FinderLikePatternsNeedFourLightModulesOnOneSide) {
  struct Case {
    std::string row;  // the first row; all others are light
    std::uint32_t finders;
  };
  const std::vector<Case> cases = {
      // Light on both sides (outside the symbol counts as light): once.
      {"1011101", 40},
      {"10111010000", 40},
      {"00001011101", 40},
      {"00000101110100000", 40},
      // Dark within four modules on both sides.
      {"100010111010001", 0},
      {"1001011101000100", 0},
      // Two occurrences sharing a module.
      {"1011101011101", 80},
      // Not the pattern.
      {"10111110000", 0},
      {"1011011", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // The light rows below leave at most one dark module in a column, so only the first row can
    // match.
    std::vector<std::string> rows(c.row.size(), std::string(c.row.size(), '0'));
    rows[0] = c.row;
    const BitMatrix m = matrix(rows);
    EXPECT_EQ(layout::qr::detail::score(m).finders, c.finders);
    EXPECT_EQ(layout::qr::detail::score(transpose(m)).finders, c.finders);
  }
}

TEST(QrPenalty, BalanceScoresEachFivePercentFromHalf) {
  struct Case {
    int dark;
    std::uint32_t balance;
  };
  const std::vector<Case> cases = {{50, 0}, {54, 0}, {55, 10}, {45, 10}, {46, 0},
                                   {60, 20}, {0, 100}, {100, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dark);
    BitMatrix m;
    m.size = 10;
    // With 100 modules the dark count is also the percentage. Only full steps of five count: 54 is
    // 4 away from half and scores 0, while 55 scores 10.
    for (int i = 0; i < c.dark; ++i) m.set(i / 10, i % 10, true);
    EXPECT_EQ(layout::qr::detail::score(m).balance, c.balance);
  }
}

}  // namespace
