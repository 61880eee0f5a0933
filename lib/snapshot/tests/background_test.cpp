/*
 * Tests how page backgrounds are found, keyed, decoded and cached: references resolve to module
 * ids, ids give built-in bytes or the calling thread's registration, and sources become images
 * prepared at a requested pixel size. The caches keep their contents between calls, so the fixture
 * empties them before each of its tests and the entry counts start from zero. Registrations are
 * made in short-lived threads, because they belong to the thread and would otherwise reach later
 * tests.
 */
#include "snapshot/background.h"

#include <gtest/gtest.h>

#include <thread>

#include "image_tools.h"
#include "snapshot/base64.h"
#include "snapshot/image_decode.h"
#include "snapshot/fnv.h"

namespace {

using snapshot::BgKind;
using snapshot::BgSourceView;
using snapshot::bg_module_id;
using snapshot_test::Bytes;

TEST(BgModuleId, ResolvesReferences) {
  struct Case {
    std::string_view reference;
    std::optional<std::string_view> id;
  };
  // An id may stand alone, or with the folder prefix, a file name or both. The surrounding white
  // space that is dropped includes the ideographic and the no-break space. Case matters, a file
  // name other than the known ones is refused, and only one file name is taken off, so a doubled
  // one leaves an id that matches nothing.
  const Case cases[] = {
      {" /resources/modules/adalet/solust/1_small.jpg ", "adalet/solust"},
      {"resources/modules/yargitay/1.png", "yargitay"},
      {"\xE3\x80\x80\t//resources/modules/adalet/yuzuncuyil2/1.jpg\xC2\xA0\n", "adalet/yuzuncuyil2"},
      {"adlitip", "adlitip"},
      {"dis/1_small.png", "dis"},
      {"resources/modules/teftis", "teftis"},
      {"Yargitay", std::nullopt},
      {"yargitay/2.png", std::nullopt},
      {"resources/modules/", std::nullopt},
      {"resources/modules/adalet/1.png/1.png", std::nullopt},
      {"adalet/yuzuncuyil3", std::nullopt},
      {"", std::nullopt},
      {"/1.png", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(bg_module_id(c.reference), c.id) << c.reference;
}

// Every module is built in natively, at the pixel size and in the format
// documents expect of it.
TEST(BgModules, BuiltInImagesHaveTheirSizesAndFormats) {
  struct Case {
    std::string_view id;
    std::uint32_t width, height;
    std::uint8_t marker;  // PNG: colour type; JPEG: frame marker
  };
  const Case cases[] = {
      {"yargitay", 800, 1131, 6},        {"teftis", 800, 1050, 0xC0},       {"dis", 2484, 3512, 0xC0},
      {"adalet", 2481, 3508, 0xC0},      {"adalet/solust", 2481, 3508, 0xC0}, {"adlitip", 2480, 3508, 0xC0},
      {"adalet/yuzuncuyil", 2480, 3508, 0xC0}, {"adalet/yuzuncuyil2", 2480, 3508, 0xC2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The reference ends in .png for the JPEG modules too: the extension has no say in which bytes
    // come back.
    const auto bytes = snapshot::bg_module_bytes("resources/modules/" + std::string(c.id) + "/1.png");
    ASSERT_TRUE(bytes.has_value());
    const Bytes file(bytes->begin(), bytes->end());
    std::uint32_t width = 0, height = 0;
    if (c.marker == 6) {
      // The header chunk of a PNG comes first, so its fields have fixed offsets: 8 bytes of
      // signature and 8 of chunk length and type put the width at 16 and the height at 20, both
      // big-endian.
      ASSERT_EQ(file[24], 8);  // bit depth
      ASSERT_EQ(file[25], 6);  // RGBA
      width = file[16] << 24 | file[17] << 16 | file[18] << 8 | file[19];
      height = file[20] << 24 | file[21] << 16 | file[22] << 8 | file[23];
    } else {
      std::size_t frame = 0;
      // A JPEG has no fixed offset for its size, so this takes the first frame marker after the
      // two opening bytes. The bound keeps the reads up to frame + 8 inside the file.
      for (std::size_t i = 2; i + 8 < file.size() && frame == 0; ++i)
        if (file[i] == 0xFF && file[i + 1] >= 0xC0 && file[i + 1] <= 0xC2) frame = i;
      ASSERT_NE(frame, 0u);
      ASSERT_EQ(file[frame + 1], c.marker);
      // The marker, the segment length and the sample precision take 5 bytes, then come height and
      // width, high byte first: 0x0D and 0xB4 make 13 * 256 + 180 = 3508.
      height = file[frame + 5] << 8 | file[frame + 6];
      width = file[frame + 7] << 8 | file[frame + 8];
    }
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
  EXPECT_FALSE(snapshot::bg_module_bytes("yargitay/2.png").has_value());
  // Both kinds decode whole (the baseline ones are made alike), where the
  // build decodes pictures of A4 size at 300 dpi.
  if (snapshot::kMaxImagePixels < 2480u * 3508u) GTEST_SKIP() << "this build decodes only smaller pictures";
  // One picture for each marker in the table above: an RGBA PNG, a progressive JPEG and a baseline
  // JPEG.
  for (const char* id : {"yargitay", "adalet/yuzuncuyil2", "teftis"}) {
    const auto image = snapshot::decode_image_bytes(*snapshot::bg_module_bytes(id));
    ASSERT_TRUE(image.ok()) << id << ": " << image.error();
    EXPECT_GT(image->width, 0u);
  }
}

// Registrations belong to the thread that made them: the first stays, and a
// thread that registered nothing sees the built-in image.
TEST(BgModules, RegistryIsPerThreadAndKeepsTheFirst) {
  const auto builtin = snapshot::bg_module_bytes("teftis");
  ASSERT_TRUE(builtin);
  std::thread([&] {
    EXPECT_TRUE(snapshot::register_bg_module("resources/modules/teftis/1.jpg", {1, 2, 3}));
    // The long reference above and the bare id resolve to the same module, so this counts as a
    // second registration and the bytes {1, 2, 3} stay.
    EXPECT_FALSE(snapshot::register_bg_module("teftis", {4, 5}));
    EXPECT_FALSE(snapshot::register_bg_module("unknown/1.png", {6}));
    const auto mine = snapshot::bg_module_bytes("teftis");
    ASSERT_TRUE(mine);
    EXPECT_EQ(Bytes(mine->begin(), mine->end()), (Bytes{1, 2, 3}));
    // Equal addresses show that repeated calls hand out the same storage and not fresh copies.
    EXPECT_EQ(snapshot::bg_module_bytes("adlitip")->data(), snapshot::bg_module_bytes("adlitip")->data());
  }).join();
  const auto after = snapshot::bg_module_bytes("teftis");
  ASSERT_TRUE(after);
  // The address is compared, not the content: this thread still gets the very bytes it had before
  // the other one registered its own.
  EXPECT_EQ(after->data(), builtin->data());
}

TEST(BgSourceKey, ViewsOfLaidOutSources) {
  const layout::BgSource data{layout::BgSource::Shared{std::make_shared<const layout::SharedBytes>("iVBOR")}};
  const layout::BgSource module{layout::BgSource::Inline{"resources/modules/dis/1.png"}};
  EXPECT_EQ(snapshot::bg_source_view(data).kind, BgKind::data);
  EXPECT_EQ(snapshot::bg_source_view(data).text, "iVBOR");
  EXPECT_EQ(snapshot::bg_source_view(module).kind, BgKind::module);
  EXPECT_EQ(snapshot::bg_source_view(module).text, "resources/modules/dis/1.png");
}

TEST(BgSourceKey, ModulesAndDataNeverShareKeys) {
  // The first constant is the FNV-1a 64 offset basis. A module's key has a further non-zero
  // constant mixed in, which tells the two kinds apart when their text is the same.
  EXPECT_EQ(snapshot::bg_source_key({BgKind::data, ""}), 0xcbf29ce484222325u);
  EXPECT_EQ(snapshot::bg_source_key({BgKind::module, ""}), 0xcbf29ce484222325u ^ 0x4D4F44554C45u);
  EXPECT_EQ(snapshot::bg_source_key({BgKind::data, "a"}), 0xaf63dc4c8601ec8cu);  // FNV-1a 64 of "a"
  EXPECT_NE(snapshot::bg_source_key({BgKind::data, "adalet"}), snapshot::bg_source_key({BgKind::module, "adalet"}));
}

class BgCache : public ::testing::Test {
 protected:
  void SetUp() override { snapshot::clear_bg_caches(); }
};

// A data source carries its picture as Base64 text, so the file's bytes are encoded before use.
std::string picture_data(const char* name, const std::string& args) {
  return snapshot::base64_encode(snapshot_test::magick(name, args));
}

// At most three prepared sizes: a fourth empties the cache first.
TEST_F(BgCache, KeepsThreeSizes) {
  const std::string data = picture_data("bg_a.png", "-size 60x80 gradient:white-navy");
  const BgSourceView source{BgKind::data, data};
  for (const std::uint32_t w : {10u, 20u, 30u}) ASSERT_TRUE(snapshot::scaled_bg_cached(source, w, w));
  EXPECT_EQ(snapshot::bg_cache_stats().scaled_entries, 3u);
  const auto fourth = snapshot::scaled_bg_cached(source, 40, 40);
  ASSERT_TRUE(fourth);
  EXPECT_EQ(snapshot::bg_cache_stats().scaled_entries, 1u);
  // Emptying the prepared sizes leaves the decoded picture in place, so another size needs no
  // second decode.
  EXPECT_EQ(snapshot::bg_cache_stats().decoded_entries, 1u);
  // The same pointer means that the entry was found again, not prepared anew.
  EXPECT_EQ(snapshot::scaled_bg_cached(source, 40, 40), fourth);
}

// On top of the count, a byte budget: two prepared pages of 36 MB fit, a
// third empties the cache first and stays alone.
TEST_F(BgCache, PreparedPagesStayWithinTheByteBudget) {
  if (snapshot::kMaxImagePixels < 3002u * 3002u) GTEST_SKIP() << "this build prepares only smaller backgrounds";
  // A tiny source is enough, because the budget counts the prepared pixels and not the source's.
  const std::string data = picture_data("bg_small.png", "-size 2x2 xc:teal");
  const BgSourceView source{BgKind::data, data};
  for (const std::uint32_t w : {3000u, 3001u}) ASSERT_TRUE(snapshot::scaled_bg_cached(source, w, w));
  EXPECT_EQ(snapshot::bg_cache_stats().scaled_entries, 2u);
  // At 4 bytes a pixel the two pages take 36,000,000 + 36,024,004 = 72,024,004 bytes. The third
  // adds 36,048,016, which would make 108,072,020; the limit of three entries would still allow
  // it, so it is the byte budget that empties the cache.
  EXPECT_EQ(snapshot::bg_cache_stats().scaled_bytes, (3000u * 3000u + 3001u * 3001u) * 4u);
  const auto third = snapshot::scaled_bg_cached(source, 3002, 3002);
  ASSERT_TRUE(third);
  const auto stats = snapshot::bg_cache_stats();
  EXPECT_EQ(stats.scaled_entries, 1u);
  EXPECT_EQ(stats.scaled_bytes, 3002u * 3002u * 4u);
  EXPECT_LE(stats.scaled_bytes, snapshot::kBgScaledBudget);
  EXPECT_EQ(snapshot::scaled_bg_cached(source, 3002, 3002), third);
}

// Undecodable data draws nothing and is remembered as such.
TEST_F(BgCache, RemembersUndecodableSources) {
  const BgSourceView junk{BgKind::data, "bm90IGEgcGljdHVyZQ=="};
  EXPECT_EQ(snapshot::scaled_bg_cached(junk, 10, 10), nullptr);
  EXPECT_EQ(snapshot::bg_cache_stats().decoded_entries, 1u);
  // Another width rules out a hit on a prepared size. The decoded count staying at 1 shows that
  // the failure is found under the source's key, whatever size is asked for.
  EXPECT_EQ(snapshot::scaled_bg_cached(junk, 20, 10), nullptr);
  EXPECT_EQ(snapshot::bg_cache_stats().decoded_entries, 1u);
  EXPECT_EQ(snapshot::bg_cache_stats().scaled_entries, 0u);
  // The decoded cache holds at most nine sources.
  for (int i = 0; i < 9; ++i) {
    const std::string other = "x" + std::to_string(i);
    EXPECT_EQ(snapshot::scaled_bg_cached({BgKind::data, other}, 5, 5), nullptr);
  }
  // The junk source and x0 to x7 fill the nine places; x8 then empties the cache and is left alone
  // in it.
  EXPECT_EQ(snapshot::bg_cache_stats().decoded_entries, 1u);
}

// A source more than twice the target is box-filtered by whole factors
// before the filter runs.
TEST_F(BgCache, ShrinksLargeSourcesFirst) {
  const std::string data = picture_data("bg_big.png", "-size 248x41 gradient:yellow-purple -rotate 3");
  const auto decoded = snapshot::decode_base64_image(data);
  ASSERT_TRUE(decoded.ok());
  // Rotation enlarges the picture, so its size is read from the decoded image. The factor is the
  // size divided by twice the target, rounded down: for 59 columns, widths from 236 to 353 give 2.
  // The height uses its own factor, with 10 rows wanted and so a divisor of 20.
  ASSERT_EQ(decoded->width / (59 * 2), 2u);
  const auto prepared = snapshot::scaled_bg_cached({BgKind::data, data}, 59, 10);
  ASSERT_TRUE(prepared);
  const snapshot::RgbaImage shrunk =
      snapshot::box_shrink_rgba(decoded->pixels, decoded->width, decoded->height, 2, decoded->height / 20);
  // The two steps done by hand must give the cached result byte for byte, which fixes both the
  // factors and the order of the steps.
  EXPECT_EQ(prepared->pixels, snapshot::lanczos_resample_rgba(shrunk, 59, 10).pixels);
}

// A module background comes from the built-in image natively, and from the
// thread's own registration where there is one.
TEST_F(BgCache, ModuleBackgrounds) {
  const auto yargitay = snapshot::scaled_bg_cached({BgKind::module, "resources/modules/yargitay/1.png"}, 80, 113);
  ASSERT_TRUE(yargitay);
  EXPECT_EQ(yargitay->width, 80u);
  EXPECT_EQ(yargitay->pixels.size(), 80u * 113u * 4u);

  const Bytes red = snapshot_test::magick("bg_red.png", "-size 8x8 xc:red");
  std::thread([&] {
    ASSERT_TRUE(snapshot::register_bg_module("adlitip", red));
    // The registration used the bare id and this reference adds a file name; both lead to the same
    // module.
    const auto mine = snapshot::scaled_bg_cached({BgKind::module, "adlitip/1.png"}, 4, 4);
    ASSERT_TRUE(mine);
    // A picture of one colour keeps that colour through the resampling, so the first pixel is
    // enough to tell whose image was used.
    EXPECT_EQ((Bytes{mine->pixels.begin(), mine->pixels.begin() + 4}), (Bytes{255, 0, 0, 255}));
  }).join();
}

}  // namespace
