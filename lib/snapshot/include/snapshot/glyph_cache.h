// Glyph bitmaps as the page renderer paints them: rasterised once per face,
// quarter-pixel size and glyph, with the coverage raised by the glyph gamma.
//
// The cache belongs to its caller (an open document, a print job, the engine
// module) and is used by one call at a time. Bitmaps are keyed by the face
// that drew them, not by the family name a run asked for: when a family's
// real face arrives after a fallback face stood in for it, the fallback's
// bitmaps are never taken for the real face's. The cache holds at most its
// byte budget of bitmaps; past it, it forgets them all and starts again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "font/font.h"
#include "raster/raster.h"

namespace snapshot {

// Coverage c becomes kGlyphGamma[c] = trunc((c / 255)^0.72 × 255 + 0.5):
// partial coverage is raised (1 → 5, 128 → 155) so that thin strokes keep
// their weight, 0 and 255 stay.
extern const std::array<std::uint8_t, 256> kGlyphGamma;

class GlyphCache {
 public:
  // Enough for the glyphs of many documents at several zoom levels.
  static constexpr std::size_t kDefaultBudget = std::size_t{32} << 20;
  // Bookkeeping counted per bitmap besides its coverage bytes.
  static constexpr std::size_t kEntryOverhead = 64;

  explicit GlyphCache(std::size_t budget_bytes = kDefaultBudget);

  // A face as the cache knows it; valid until the next call of face().
  struct FaceRef {
    std::uint16_t slot = 0;
    const font::Font* face = nullptr;
    std::uint16_t units_per_em = 0;
  };

  // The handle of a face, for the glyphs of one run. Faces are told apart by
  // their font data and glyph tables; a face whose data has been released
  // since its bitmaps were made loses them. After 1024 distinct faces the
  // cache forgets everything.
  FaceRef face(const font::Font& face);

  // The glyph rasterised at size_q / 4 pixels per em, gamma applied; made on
  // first use. The reference stays valid until the next call of glyph() or
  // face(). An outline that cannot be read gives the empty bitmap.
  const raster::GlyphBitmap& glyph(FaceRef face, std::uint32_t size_q, font::GlyphId glyph);

  std::size_t entries() const { return bitmaps_.size(); }
  // Coverage bytes held plus kEntryOverhead per bitmap.
  std::size_t bytes() const { return bytes_; }
  std::size_t budget() const { return budget_; }
  void clear();

 private:
  struct Slot {
    std::weak_ptr<const std::vector<std::uint8_t>> data;
    const void* data_address = nullptr;  // identity while `data` lives
    std::uint32_t glyf = 0, loca = 0;
    std::uint16_t units_per_em = 0;
    bool long_loca = false;
    bool no_data = false;  // a face without font data (it has no outlines)
  };

  bool matches(const Slot& slot, const font::Font& face) const;
  void forget_slot(std::uint16_t slot);

  std::size_t budget_;
  std::size_t bytes_ = 0;
  std::vector<Slot> slots_;
  std::unordered_map<std::uint64_t, raster::GlyphBitmap> bitmaps_;
  // A bitmap larger than the whole budget is made here and not kept.
  raster::GlyphBitmap oversized_;
};

}  // namespace snapshot
