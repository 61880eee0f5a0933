// The real helper on pictures drawn here with libEMF and on headers edited
// by hand: colours at known places, white elsewhere, sizes by the frame.
#include <gtest/gtest.h>

#include "emf/session.h"
#include "libemf_pictures.h"
#include "support.h"

namespace {

using namespace emf_test;
using snapshot::Rgb;
using tavrin_app::EmfRasterSession;
using tavrin_app::FrameSize;

constexpr Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

class Render : public ::testing::Test {
 protected:
  void TearDown() override {
    session_.reset();
    EXPECT_EQ(children(), std::vector<pid_t>{});
  }
  EmfRasterSession& session() { return *session_; }

 private:
  std::optional<EmfRasterSession> session_{options(helper())};
};

// Where the shapes of shapes_picture are, and where nothing is, in a frame
// of w × h millimetres whose picture starts `dx` millimetres to the right;
// `k` scales the drawing's lengths.
void expect_shapes(const snapshot::Canvas& c, double w = 100, double h = 50, double dx = 0, double k = 1) {
  struct Point {
    double x, y;
    Rgb colour;
  } points[] = {
      {25, 20, kRed},   {11, 11, kRed},   {39, 29, kRed},   {75, 25, kBlue},  {75, 12, kBlue},
      {62, 25, kBlue},  {5, 20, kWhite},  {45, 20, kWhite}, {25, 5, kWhite},  {25, 35, kWhite},
      {64, 12, kWhite}, {86, 38, kWhite}, {50, 45, kWhite}, {95, 25, kWhite}, {1, 1, kWhite},
  };
  for (const Point& p : points) {
    const double x = p.x * k + dx, y = p.y * k;
    if (x >= w) continue;
    const Rgb got = at_mm(c, x, y, w, h);
    EXPECT_TRUE(near(got, p.colour)) << "at (" << x << ", " << y << ") mm: " << int(got.r) << "," << int(got.g)
                                     << "," << int(got.b);
  }
}

TEST_F(Render, ShapesLandWhereTheyWereDrawnInEveryMapping) {
  for (Mapping m : {Mapping::anisotropic, Mapping::text, Mapping::lometric, Mapping::himetric,
                    Mapping::scale_world, Mapping::turn_world}) {
    SCOPED_TRACE(name(m));
    const auto canvas = session().render(shapes_picture(m));
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->width(), 787u);
    EXPECT_EQ(canvas->height(), 394u);
    expect_shapes(*canvas);
  }
}

TEST_F(Render, TheFrameNotTheBoundsPlacesThePicture) {
  const auto original = shapes_picture(Mapping::anisotropic);
  const auto reference = session().render(original);
  ASSERT_TRUE(reference);
  // Bounds are where the writer says it painted; players ignore them, and
  // so must we, however wrong they are.
  struct Bounds {
    const char* what;
    std::int32_t left, top, right, bottom;
  } bounds[] = {
      {"empty", 0, 0, 0, 0},
      {"inside the frame", 50, 20, 200, 100},
      {"beyond the frame", -500, -500, 2000, 2000},
      {"upside down", 320, 160, 0, 0},
  };
  for (const Bounds& b : bounds) {
    SCOPED_TRACE(b.what);
    auto edited = original;
    put_i32(edited, 8, b.left);
    put_i32(edited, 12, b.top);
    put_i32(edited, 16, b.right);
    put_i32(edited, 20, b.bottom);
    const auto canvas = session().render(edited);
    ASSERT_TRUE(canvas);
    EXPECT_TRUE(std::equal(canvas->pixels().begin(), canvas->pixels().end(), reference->pixels().begin()));
  }

  // The frame moved 10 mm to the left: the picture shows 10 mm further right.
  auto moved = original;
  put_i32(moved, 24, -1000);
  put_i32(moved, 32, 9000);
  const auto canvas = session().render(moved);
  ASSERT_TRUE(canvas);
  EXPECT_EQ(canvas->width(), 787u);
  expect_shapes(*canvas, 100, 50, 10);

  // A frame twice as wide, same height: the picture is stretched over the
  // whole bitmap, so it keeps its place relative to the frame.
  auto wide = original;
  put_i32(wide, 32, 20000);
  const auto stretched = session().render(wide);
  ASSERT_TRUE(stretched);
  EXPECT_EQ(stretched->width(), 1575u);
  expect_shapes(*stretched, 200, 50);
}

TEST_F(Render, ALargeFrameIsScaledDownToTheLongestSide) {
  const auto png = session().to_png(large_shapes_picture());
  ASSERT_TRUE(png);
  EXPECT_EQ(png_size(*png), (FrameSize{2400, 1200}));
  const auto canvas = session().render(large_shapes_picture());
  ASSERT_TRUE(canvas);
  expect_shapes(*canvas, 1000, 500, 0, 10);
}

TEST_F(Render, TextAndLinesStayInTheirPlaces) {
  const auto canvas = session().render(text_picture());
  ASSERT_TRUE(canvas);
  // Dark text pixels only in the text's cell, green only on the line.
  int dark = 0, dark_left = 0, dark_right = 0, green = 0;
  double green_from = 100, green_to = 0;
  for (std::uint32_t y = 0; y < canvas->height(); ++y) {
    for (std::uint32_t x = 0; x < canvas->width(); ++x) {
      const Rgb c = canvas->at(x, y);
      const double x_mm = (x + 0.5) * 100 / canvas->width(), y_mm = (y + 0.5) * 50 / canvas->height();
      if (std::max({c.r, c.g, c.b}) < 100) {
        ++dark;
        dark_left += x_mm < 15;
        dark_right += x_mm > 33;
        EXPECT_TRUE(x_mm > 9 && x_mm < 45 && y_mm > 19 && y_mm < 32) << x_mm << ", " << y_mm;
      } else if (c.g > 80 && c.r < 60 && c.b < 60) {
        ++green;
        green_from = std::min(green_from, x_mm);
        green_to = std::max(green_to, x_mm);
        EXPECT_TRUE(y_mm > 38.5 && y_mm < 41.5) << x_mm << ", " << y_mm;
      } else if (painted(c)) {
        // Anti-aliased edges only.
        EXPECT_TRUE((y_mm > 19 && y_mm < 32) || (y_mm > 38.5 && y_mm < 41.5)) << x_mm << ", " << y_mm;
      }
    }
  }
  // Four capitals of 10 mm: strokes from the first to the last letter.
  EXPECT_GT(dark, 2000);
  EXPECT_GT(dark_left, 100);
  EXPECT_GT(dark_right, 100);
  // The line's place and length. Not its width: libemf2svg draws the pens
  // of CreatePen one device unit wide, whatever they say.
  EXPECT_GT(green, 1000);
  EXPECT_LT(green_from, 11);
  EXPECT_GT(green_to, 89);
}

}  // namespace
