// Damaged and hostile metafiles through the real helper: each gives nothing
// or a picture of exactly the frame's size, the editor never notices
// anything worse, and no helper outlives its session.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "emf/session.h"
#include "libemf_pictures.h"
#include "libreoffice_pictures.h"
#include "support.h"

namespace {

using namespace emf_test;
using namespace std::chrono_literals;
using tavrin_app::EmfRasterSession;

std::vector<std::vector<std::uint8_t>> seeds() {
  std::vector<std::vector<std::uint8_t>> out{shapes_picture(Mapping::turn_world), text_picture()};
  for (const char* name : {"shapes", "text", "curves", "gradient"}) {
    out.push_back(read_bytes(libreoffice_pictures() / (std::string(name) + ".emf")));
  }
  return out;
}

// Offsets of the records after the header, as far as their sizes lead.
std::vector<std::size_t> records(const std::vector<std::uint8_t>& emf) {
  std::vector<std::size_t> at;
  std::size_t p = static_cast<std::size_t>(i32_at(emf, 4));
  while (p + 8 <= emf.size()) {
    at.push_back(p);
    const auto size = static_cast<std::uint32_t>(i32_at(emf, p + 4));
    if (size < 8) break;
    p += size;
  }
  return at;
}

// A bitmap record whose header claims 30000 × 30000 pixels of 24 bits over
// 16 bytes of pixels, appended before the end record.
std::vector<std::uint8_t> with_huge_bitmap(std::vector<std::uint8_t> emf) {
  std::vector<std::uint8_t> r(80 + 40 + 16, 0);
  put_i32(r, 0, 81);  // EMR_STRETCHDIBITS
  put_i32(r, 4, static_cast<std::int32_t>(r.size()));
  put_i32(r, 16, 300), put_i32(r, 20, 150);  // bounds
  put_i32(r, 40, 30000), put_i32(r, 44, 30000);  // source size
  put_i32(r, 48, 80), put_i32(r, 52, 40), put_i32(r, 56, 120), put_i32(r, 60, 16);
  put_i32(r, 68, 0x00CC0020);  // SRCCOPY
  put_i32(r, 72, 300), put_i32(r, 76, 150);
  put_i32(r, 80, 40), put_i32(r, 84, 30000), put_i32(r, 88, 30000);
  r[92] = 1, r[94] = 24;  // planes, bits per pixel
  const std::size_t end = records(emf).back();
  emf.insert(emf.begin() + static_cast<std::ptrdiff_t>(end), r.begin(), r.end());
  put_i32(emf, 48, static_cast<std::int32_t>(emf.size()));
  put_i32(emf, 52, i32_at(emf, 52) + 1);
  return emf;
}

TEST(Hostile, DamagedMetafilesGiveNothingOrAPictureOfTheFramesSize) {
  std::mt19937 random(46);
  std::vector<std::vector<std::uint8_t>> cases;
  for (const auto& seed : seeds()) {
    const std::vector<std::size_t> at = records(seed);
    ASSERT_GT(at.size(), 3u);
    for (std::size_t length : {std::size_t{45}, std::size_t{88}, std::size_t{107}, at[1], at[1] + 5, seed.size() / 2,
                               seed.size() - 1}) {
      cases.emplace_back(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(std::min(length, seed.size())));
    }
    for (int i = 0; i < 14; ++i) {
      auto m = seed;
      const int flips = 1 + static_cast<int>(random() % 8);
      for (int f = 0; f < flips; ++f) {
        const std::size_t p = 44 + random() % (m.size() - 44);
        m[p] = static_cast<std::uint8_t>(random());
      }
      cases.push_back(std::move(m));
    }
    // Record sizes and counts that lie.
    for (std::int32_t size : {0, 1, 7, -1, 0x7FFFFFF0, 12}) {
      auto m = seed;
      put_i32(m, at[1 + random() % (at.size() - 2)] + 4, size);
      cases.push_back(std::move(m));
    }
    // Header fields that lie: reference device, millimetres, sizes, counts.
    for (std::size_t field : {std::size_t{48}, std::size_t{52}, std::size_t{56}, std::size_t{72}, std::size_t{80}}) {
      for (std::int32_t value : {0, -5, 0x7FFFFFFF}) {
        auto m = seed;
        put_i32(m, field, value);
        cases.push_back(std::move(m));
      }
    }
    cases.push_back(with_huge_bitmap(seed));
  }
  // Frames at the ends of the 32-bit range.
  auto far = shapes_picture(Mapping::anisotropic);
  put_i32(far, 24, INT32_MIN), put_i32(far, 32, INT32_MAX);
  cases.push_back(far);
  put_i32(far, 28, INT32_MAX), put_i32(far, 36, INT32_MIN);
  cases.push_back(far);

  EmfRasterSession::Options o = options(helper(), 3s);
  o.max_failures = 1000;
  int pictures = 0, nothing = 0;
  const auto start = std::chrono::steady_clock::now();
  {
    EmfRasterSession session(o);
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const auto png = session.to_png(cases[i]);
      if (!png) {
        ++nothing;
        continue;
      }
      ++pictures;
      EXPECT_EQ(png_size(*png), tavrin_app::emf_frame_size(cases[i])) << "case " << i;
    }
    std::printf("%zu damaged metafiles: %d pictures, %d nothing (%u helper failures, %u helpers) in %.1f s\n",
                cases.size(), pictures, nothing, session.failures(), session.helpers_started(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // The session still converts.
    EXPECT_TRUE(session.to_png(seeds()[2]));
  }
  EXPECT_EQ(children(), std::vector<pid_t>{});
}

}  // namespace
