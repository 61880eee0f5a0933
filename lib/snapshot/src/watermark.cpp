/*
 * Stamps a short text in translucent blue at repeated places on a page, touching only the page
 * rows that the canvas holds. The text is cut to length, hashed into a key with the pixel size,
 * and looked up in a cache of turned coverage tiles; a miss builds the tile outside the lock and
 * stores it afterwards. The caller keeps a shared pointer, so its tile outlives the cache being
 * emptied while it is drawn.
 */
#include "snapshot/watermark.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/numeric.h"
#include "base/utf8.h"
#include "blend.h"
#include "cache_lock.h"
#include "raster/raster.h"
#include "snapshot/fnv.h"
#include "snapshot/sicil_tile.h"

namespace snapshot {

namespace {

constexpr float kSizePt = 22.0f;
// A real registry number has 6 to 10 digits. Only this many characters are
// drawn: the turned tile's area grows with the square of the text's length.
constexpr std::size_t kMaxChars = 64;
constexpr std::size_t kMaxTiles = 4;
constexpr Rgb kBlue{0, 0, 255};

// The size is held as the float's bit pattern, so the defaulted comparison is plain integer
// equality.
struct TileKey {
  std::uint64_t text;
  std::uint32_t size_bits;
  bool operator==(const TileKey&) const = default;
};

struct TileKeyHash {
  std::size_t operator()(const TileKey& k) const { return std::hash<std::uint64_t>{}(k.text ^ k.size_bits * kFnvPrime); }
};

struct Tiles {
  detail::CacheMutex mutex;
  std::unordered_map<TileKey, std::shared_ptr<const SicilTile>, TileKeyHash> map;
};

Tiles& tiles() {
  static Tiles instance;
  return instance;
}

// The text on one line, pen positions rounded to whole pixels, then turned.
std::shared_ptr<const SicilTile> make_tile(const fontset::FontSet& fonts, std::string_view sicil, float size_px) {
  const font::Font& face = fonts.select("Arial", true, false);
  const std::uint16_t upem = face.units_per_em();
  // The pen advance below divides by upem.
  if (upem == 0) return nullptr;
  std::vector<raster::GlyphBitmap> bitmaps;
  std::vector<std::int32_t> xs;
  float pen = 0.0f;
  for (const char32_t c : base::decode_utf8(sicil)) {
    // A character without a glyph takes glyph 0, and one without an outline gets an empty bitmap,
    // so bitmaps and xs stay the same length.
    const font::GlyphId glyph = face.glyph_for_char(c).value_or(0);
    const std::uint16_t advance = face.advance(glyph).value_or(0);
    const auto outline = face.outline(glyph);
    bitmaps.push_back(outline ? raster::rasterize(*outline, upem, size_px) : raster::GlyphBitmap{});
    // The running sum is rounded, not each advance, so errors don't build up: advances of 10.4
    // pixels put glyphs at 0, 10, 21 and 31.
    xs.push_back(base::saturate_cast<std::int32_t>(std::round(pen)));
    pen += size_px / static_cast<float>(upem) * static_cast<float>(advance);
  }
  std::vector<TileGlyph> glyphs;
  for (std::size_t i = 0; i < bitmaps.size(); ++i) {
    const raster::GlyphBitmap& b = bitmaps[i];
    glyphs.push_back({b.coverage, b.width, b.height, b.left, b.top, xs[i]});
  }
  auto tile = build_sicil_tile(glyphs);
  if (!tile) return nullptr;
  return std::make_shared<const SicilTile>(std::move(*tile));
}

}  // namespace

void draw_sicil_watermark(Canvas& canvas, const fontset::FontSet& fonts, std::string_view sicil, float alpha,
                          float scale, std::int64_t first_row, std::int64_t end_row, float page_w_pt,
                          float page_h_pt) {
  std::size_t end = 0;
  // Steps by whole characters, so the cut can't split a UTF-8 sequence.
  for (std::size_t n = 0; n < kMaxChars && end < sicil.size(); ++n) base::next_scalar(sicil, end);
  sicil = sicil.substr(0, end);
  const float size_px = kSizePt * scale;
  const TileKey key{fnv1a64(sicil), std::bit_cast<std::uint32_t>(size_px)};
  Tiles& cache = tiles();
  std::shared_ptr<const SicilTile> tile;
  {
    detail::CacheGuard guard(cache.mutex);
    if (const auto it = cache.map.find(key); it != cache.map.end()) tile = it->second;
  }
  if (!tile) {
    tile = make_tile(fonts, sicil, size_px);
    // A failure is not stored, so the next call tries again.
    if (!tile) return;
    detail::CacheGuard guard(cache.mutex);
    // A fifth tile empties the map first.
    if (cache.map.size() >= kMaxTiles) cache.map.clear();
    cache.map[key] = tile;
  }

  // The opacity of every coverage value, as Canvas::blend would be given it;
  // the places are then blended with their columns clipped once a row.
  float opacity[256];
  // At alpha 0.5, coverage 128 gives about 0.25.
  for (int k = 0; k < 256; ++k) opacity[k] = static_cast<float>(k) / 255.0f * alpha;
  const std::int64_t canvas_rows = canvas.height();
  const std::int64_t canvas_columns = canvas.width();
  for (const TilePlace& place :
       sicil_tile_places(*tile, page_w_pt * scale, page_h_pt * scale, first_row, end_row, canvas.width())) {
    // Clips the tile to the canvas. With place.x at -30, a tile 100 wide and a canvas 50 wide,
    // columns 30 to 79 are drawn.
    const std::int64_t col_from = std::max<std::int64_t>(0, -place.x);
    const std::int64_t col_to = std::min<std::int64_t>(tile->width, canvas_columns - place.x);
    if (col_from >= col_to) continue;
    for (std::uint32_t row = 0; row < tile->height; ++row) {
      const std::int64_t page_row = place.y + row;
      if (page_row < first_row || page_row >= end_row) continue;
      // Places are in page rows, while canvas row 0 is page row first_row.
      const std::int64_t canvas_row = page_row - first_row;
      if (canvas_row >= canvas_rows) continue;
      const std::uint8_t* coverage = tile->coverage.data() + std::size_t{row} * tile->width;
      std::uint8_t* line = canvas.pixels().data() + static_cast<std::size_t>(canvas_row * canvas_columns) * 3;
      for (std::int64_t col = col_from; col < col_to; ++col) {
        const float a = opacity[coverage[col]];
        // The negated comparison also skips a NaN opacity; an alpha above 1 is capped in the call
        // below.
        if (coverage[col] == 0 || !(a > 0.0f)) continue;
        detail::blend_over(line + static_cast<std::size_t>(place.x + col) * 3, kBlue, std::min(a, 1.0f));
      }
    }
  }
}

std::size_t sicil_tile_cache_size() {
  Tiles& cache = tiles();
  detail::CacheGuard guard(cache.mutex);
  return cache.map.size();
}

}  // namespace snapshot
