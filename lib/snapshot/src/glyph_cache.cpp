/*
 * Keeps rasterized glyph bitmaps, already passed through a gamma table, within a byte budget. A
 * caller first turns a font into a slot reference with face(), then asks glyph() for bitmaps by
 * that reference, a size in quarter units and a glyph id. The reference carries a plain pointer to
 * the font, which must still be alive when glyph() has to rasterize. Slots and bitmaps are tied by
 * the slot number in each key, so a slot may change fonts only once its bitmaps are gone.
 */
#include "snapshot/glyph_cache.h"

#include <optional>

namespace snapshot {

namespace {

// After this many distinct faces the cache starts afresh; a document names a
// handful, and the slot number must fit the key's 16 bits.
constexpr std::size_t kMaxFaces = 1024;

// The slot takes the top 16 bits, the glyph the next 16 and the size the low 32; forget_slot
// relies on this when it shifts by 48. Slot 2, glyph 5 and size_q 48 give 0x0002000500000030.
std::uint64_t key_of(std::uint16_t slot, font::GlyphId glyph, std::uint32_t size_q) {
  return std::uint64_t{slot} << 48 | std::uint64_t{glyph} << 32 | size_q;
}

// Table offsets tell apart faces that share one data block, as in a font collection. A missing
// table leaves its offset at 0.
struct GlyphTables {
  std::uint32_t glyf = 0;
  std::uint32_t loca = 0;
};

GlyphTables glyph_tables(const font::Font& face) {
  GlyphTables t;
  if (const auto glyf = face.table(font::make_tag("glyf"))) t.glyf = glyf->offset;
  if (const auto loca = face.table(font::make_tag("loca"))) t.loca = loca->offset;
  return t;
}

}  // namespace

// The table is written out rather than computed with pow at start-up, so
// that the native program and the engine module (whose maths libraries may
// differ in the last bit) cannot disagree; a test recomputes it.
const std::array<std::uint8_t, 256> kGlyphGamma = {
    0, 5, 8, 10, 13, 15, 17, 19, 21, 23, 25, 27, 28, 30, 32, 33,
    35, 36, 38, 39, 41, 42, 44, 45, 47, 48, 49, 51, 52, 53, 55, 56,
    57, 59, 60, 61, 62, 64, 65, 66, 67, 68, 70, 71, 72, 73, 74, 75,
    77, 78, 79, 80, 81, 82, 83, 85, 86, 87, 88, 89, 90, 91, 92, 93,
    94, 95, 96, 97, 98, 99, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110,
    111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 120, 121, 122, 123, 124, 125,
    126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 136, 137, 138, 139, 140,
    141, 142, 143, 144, 145, 146, 146, 147, 148, 149, 150, 151, 152, 153, 153, 154,
    155, 156, 157, 158, 159, 160, 160, 161, 162, 163, 164, 165, 166, 166, 167, 168,
    169, 170, 171, 172, 172, 173, 174, 175, 176, 177, 177, 178, 179, 180, 181, 181,
    182, 183, 184, 185, 186, 186, 187, 188, 189, 190, 190, 191, 192, 193, 194, 194,
    195, 196, 197, 198, 198, 199, 200, 201, 202, 202, 203, 204, 205, 206, 206, 207,
    208, 209, 209, 210, 211, 212, 213, 213, 214, 215, 216, 216, 217, 218, 219, 219,
    220, 221, 222, 222, 223, 224, 225, 226, 226, 227, 228, 229, 229, 230, 231, 232,
    232, 233, 234, 235, 235, 236, 237, 237, 238, 239, 240, 240, 241, 242, 243, 243,
    244, 245, 246, 246, 247, 248, 248, 249, 250, 251, 251, 252, 253, 254, 254, 255,
};

GlyphCache::GlyphCache(std::size_t budget_bytes) : budget_(budget_bytes) {}

// Faces without data all match the same no-data slot. For the others the address is compared
// first, and the tables are looked up only when it agrees.
bool GlyphCache::matches(const Slot& slot, const font::Font& face) const {
  const void* address = face.shared_data().get();
  if (address == nullptr) return slot.no_data;
  if (slot.no_data || slot.data_address != address) return false;
  const GlyphTables tables = glyph_tables(face);
  return slot.glyf == tables.glyf && slot.loca == tables.loca && slot.units_per_em == face.units_per_em() &&
         slot.long_loca == face.long_loca();
}

// Must run before the slot number is reused, or the new face would be served the old one's
// bitmaps. The bytes subtracted mirror the weight added in glyph().
void GlyphCache::forget_slot(std::uint16_t slot) {
  for (auto it = bitmaps_.begin(); it != bitmaps_.end();) {
    if (it->first >> 48 == slot) {
      bytes_ -= it->second.coverage.size() + kEntryOverhead;
      it = bitmaps_.erase(it);
    } else {
      ++it;
    }
  }
  slots_[slot] = Slot{};
}

GlyphCache::FaceRef GlyphCache::face(const font::Font& face) {
  std::optional<std::size_t> vacant;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    Slot& slot = slots_[i];
    const bool used = slot.no_data || slot.data_address != nullptr;
    // A no-data slot is left out of this test because it never held data that could expire.
    if (used && !slot.no_data && slot.data.expired()) {
      // The face's data is gone; a new face may now live at its address.
      forget_slot(static_cast<std::uint16_t>(i));
    } else if (used) {
      if (matches(slot, face)) return {static_cast<std::uint16_t>(i), &face, face.units_per_em()};
      continue;
    }
    // The search goes on after a vacant slot, since a later one may already hold this face.
    if (!vacant) vacant = i;
  }
  if (!vacant) {
    // Slot numbers start again from 0, so the bitmaps must go too, and references handed out
    // earlier no longer hold.
    if (slots_.size() >= kMaxFaces) {
      clear();
      slots_.clear();
    }
    vacant = slots_.size();
    slots_.emplace_back();
  }
  Slot& slot = slots_[*vacant];
  if (const auto& data = face.shared_data()) {
    const GlyphTables tables = glyph_tables(face);
    slot = Slot{data, data.get(), tables.glyf, tables.loca, face.units_per_em(), face.long_loca(), false};
  } else {
    slot = Slot{};
    slot.no_data = true;
  }
  return {static_cast<std::uint16_t>(*vacant), &face, face.units_per_em()};
}

// Use the result before the next call: a later one may drop the entry or overwrite oversized_.
const raster::GlyphBitmap& GlyphCache::glyph(FaceRef face, std::uint32_t size_q, font::GlyphId glyph) {
  const std::uint64_t key = key_of(face.slot, glyph, size_q);
  if (const auto it = bitmaps_.find(key); it != bitmaps_.end()) return it->second;

  raster::GlyphBitmap bitmap;
  // A glyph without an outline is stored as an empty bitmap, so the lookup is not repeated while
  // the entry lasts.
  if (auto outline = face.face->outline(glyph)) {
    bitmap = raster::rasterize(*outline, face.units_per_em, static_cast<float>(size_q) * 0.25f);
    // Applied once, before storing, so hits need no further work. Coverage 64 becomes 94, and 128
    // becomes 155.
    for (std::uint8_t& c : bitmap.coverage) c = kGlyphGamma[c];
  }
  const std::size_t weight = bitmap.coverage.size() + kEntryOverhead;
  // Storing such a bitmap would empty the cache and still break the budget, so it is held outside
  // the map and not counted.
  if (weight > budget_) {
    oversized_ = std::move(bitmap);
    return oversized_;
  }
  // Everything is dropped at once, with no order of use kept. With a budget of 1000 and 900 in
  // use, a weight of 150 leaves just the new entry.
  if (bytes_ + weight > budget_) {
    bitmaps_.clear();
    bytes_ = 0;
  }
  bytes_ += weight;
  return bitmaps_.emplace(key, std::move(bitmap)).first->second;
}

// The slots stay, so existing face references remain usable.
void GlyphCache::clear() {
  bitmaps_.clear();
  bytes_ = 0;
  oversized_ = raster::GlyphBitmap{};
}

}  // namespace snapshot
