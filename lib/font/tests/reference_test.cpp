// The Debian faces read here and by fontTools (reference.py, run at test
// time on the installed files): every character of the Unicode map, and every
// glyph's advance, box and outline points, composites resolved.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "font/font.h"
#include "support.h"

namespace {

using font::Font;

// Used both to build the script's command line and to drive the test loop. Results are looked up
// by bare file name, so two entries with the same file name in different folders would read one
// result.
const char* const kFaces[] = {
    "liberation2/LiberationSerif-Regular.ttf",
    "liberation2/LiberationSans-Bold.ttf",
    "liberation2/LiberationMono-Italic.ttf",
    "dejavu/DejaVuSans.ttf",             // format 12 map, thousands of composites
    "dejavu/DejaVuSansMono-Bold.ttf",    // scaled components; 4 long metrics only
    "dejavu/DejaVuSans-ExtraLight.ttf",  // short loca offsets
    "dejavu/DejaVuMathTeXGyre.ttf",
    "crosextra/Carlito-Regular.ttf",
    "crosextra/Caladea-BoldItalic.ttf",  // short loca offsets
};

// One glyph line of the reference. The box stays empty when the line has a dash in its place.
struct RefGlyph {
  std::uint16_t advance = 0;
  std::optional<font::GlyphBox> box;
  std::vector<std::uint32_t> ends;  // inclusive point indices
  std::vector<font::OutlinePoint> points;
};

struct Reference {
  std::uint16_t cmap_format = 0;
  std::map<char32_t, font::GlyphId> chars;
  // The position in this vector is the glyph id; read_reference checks that the lines come in that
  // order.
  std::vector<RefGlyph> glyphs;
};

// A cursor over one whitespace-separated line.
class Fields {
 public:
  // Keeps a view, not a copy, so the line must outlive the cursor and stay unchanged while fields
  // are in use.
  explicit Fields(std::string_view line) : rest_(line) {}
  std::string_view next(char separator = ' ') {
    // When no separator is left, find returns npos and min turns it into the remaining length, so
    // the last field runs to the end. For "3,7" the calls give "3" and then "7", after which
    // done() is true.
    const std::size_t end = std::min(rest_.find(separator), rest_.size());
    const std::string_view field = rest_.substr(0, end);
    // Drops the field and its separator. The clamp matters for the last field, which has no
    // separator to drop.
    rest_.remove_prefix(std::min(end + 1, rest_.size()));
    return field;
  }
  bool done() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// Converts a whole field or fails the test: trailing characters are refused, and so is a value too
// large for T, such as 70000 for a 16-bit type. The check does not stop the test; zero is returned
// for text that cannot be converted.
template <class T>
T number(std::string_view text) {
  T value{};
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(ec == std::errc() && ptr == text.data() + text.size()) << "bad number " << text;
  return value;
}

// Reads a text file whose lines start with cmap, map or glyph; lines of another kind are skipped.
// A glyph line holds id, advance, box, contour ends and then the points, with a dash for an absent
// box or an empty list of ends.
Reference read_reference(const std::filesystem::path& path) {
  Reference ref;
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::string line;
  while (std::getline(in, line)) {
    Fields f(line);
    const std::string_view kind = f.next();
    if (kind == "cmap") {
      ref.cmap_format = number<std::uint16_t>(f.next());
    } else if (kind == "map") {
      const auto code = number<std::uint32_t>(f.next());
      ref.chars[static_cast<char32_t>(code)] = number<std::uint16_t>(f.next());
    } else if (kind == "glyph") {
      RefGlyph g;
      EXPECT_EQ(number<std::size_t>(f.next()), ref.glyphs.size());
      g.advance = number<std::uint16_t>(f.next());
      const std::string_view box = f.next();
      const std::string_view ends = f.next();
      if (box != "-") {
        Fields b(box);
        font::GlyphBox gb;
        gb.x_min = number<std::int16_t>(b.next(','));
        gb.y_min = number<std::int16_t>(b.next(','));
        gb.x_max = number<std::int16_t>(b.next(','));
        gb.y_max = number<std::int16_t>(b.next(','));
        g.box = gb;
      }
      if (ends != "-") {
        Fields e(ends);
        while (!e.done()) g.ends.push_back(number<std::uint32_t>(e.next(',')));
      }
      while (!f.done()) {
        const std::string_view point = f.next();
        // Two spaces in a row yield an empty field, which number() would report as bad.
        if (point.empty()) continue;
        Fields p(point);
        font::OutlinePoint op;
        // Coordinates are floats because scaled components can put points between whole units.
        op.x = number<float>(p.next(','));
        op.y = number<float>(p.next(','));
        op.on_curve = p.next(',') == "1";
        g.points.push_back(op);
      }
      ref.glyphs.push_back(std::move(g));
    }
  }
  return ref;
}

// Runs the Python script once for the whole suite. The outcome is kept in a static flag that the
// test asserts before it opens any result.
class RealFaces : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string command = "/usr/bin/python3 " + std::string(TAVRIN_SOURCE_DIR) + "/lib/font/tests/reference.py " +
                          dir().string() + " 2>/dev/null";
    // The font paths follow the redirection, which the shell accepts anywhere in a command.
    for (const char* face : kFaces) command += " " + fonttest::system_font(face).string();
    generated_ = fonttest::run(command);
  }
  static std::filesystem::path dir() { return fonttest::output_dir() / "reference"; }
  static inline bool generated_ = false;
};

TEST_F(RealFaces, MatchFontTools) {
  ASSERT_TRUE(generated_) << "reference.py failed";
  for (const char* name : kFaces) {
    SCOPED_TRACE(name);
    auto face = Font::from_file(fonttest::system_font(name).string());
    ASSERT_TRUE(face) << face.error().message();
    const Reference ref = read_reference(dir() / (fonttest::system_font(name).filename().string() + ".ref"));
    // Must hold before the glyph loop, which takes its ids from the reference and uses them on the
    // face.
    ASSERT_EQ(face->num_glyphs(), ref.glyphs.size());
    ASSERT_TRUE(face->cmap());
    EXPECT_EQ(face->cmap()->format, ref.cmap_format);

    // Every code point: mapped ones to fontTools' glyph, all others to none.
    int wrong = 0;
    for (char32_t ch = 0; ch < 0x110000; ++ch) {
      const auto it = ref.chars.find(ch);
      // Glyph 0 stands for no mapping on both sides, so an absent entry and an empty lookup
      // compare equal.
      const font::GlyphId expected = it == ref.chars.end() ? 0 : it->second;
      // The count goes up only on a mismatch, and messages stop after five so that a broken map
      // does not flood the log. The count runs on through the later checks for this face.
      if (face->glyph_for_char(ch).value_or(0) != expected && ++wrong <= 5) {
        ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(ch) << std::dec << ": " << expected;
      }
    }
    EXPECT_EQ(wrong, 0);
    // The stored-order scan over raw bytes agrees on the mapped characters.
    for (const auto& [ch, glyph] : ref.chars) {
      if (font::cmap_glyph(face->data(), face->cmap()->offset, face->cmap()->format, ch) != glyph && ++wrong <= 5) {
        ADD_FAILURE() << "scan U+" << std::hex << static_cast<std::uint32_t>(ch);
      }
    }
    EXPECT_EQ(wrong, 0);

    for (std::size_t gid = 0; gid < ref.glyphs.size(); ++gid) {
      const auto glyph = static_cast<font::GlyphId>(gid);
      const RefGlyph& r = ref.glyphs[gid];
      auto advance = face->advance(glyph);
      auto box = face->glyph_bbox(glyph);
      auto outline = face->outline(glyph);
      // All three results are dereferenced below, so a failure here has to end the test.
      ASSERT_TRUE(advance && box && outline) << "glyph " << gid;
      // The sizes are compared first; the loops below index both sides and are skipped once same
      // is false.
      bool same = *advance == r.advance && *box == r.box && outline->points().size() == r.points.size() &&
                  outline->size() == r.ends.size();
      // The reference stores the last point of each contour, while contour_ends() holds one past
      // it: a four-point first contour is 3 there and 4 here.
      for (std::size_t c = 0; same && c < r.ends.size(); ++c) same = outline->contour_ends()[c] == r.ends[c] + 1;
      for (std::size_t p = 0; same && p < r.points.size(); ++p) {
        const font::OutlinePoint& mine = outline->points()[p];
        // The small tolerance absorbs rounding of scaled coordinates; the on-curve flag must match
        // exactly.
        same = std::abs(mine.x - r.points[p].x) < 0.01f && std::abs(mine.y - r.points[p].y) < 0.01f &&
               mine.on_curve == r.points[p].on_curve;
      }
      if (!same && ++wrong <= 5) ADD_FAILURE() << "glyph " << gid;
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
