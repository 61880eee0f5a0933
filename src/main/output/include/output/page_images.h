// Page images of a natively held document: one BMP per page and scale,
// kept between requests and, after an edit, patched in the 64-row strips
// whose signatures changed instead of painted anew.
//
// Images are handed out as shared handles and never change once handed
// out: the cache writes into an image only while it holds the only handle,
// and copies it first otherwise. The cache belongs to one document and is
// used by one thread at a time (the caller's document lock).
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "layout/page.h"
#include "snapshot/fontset.h"
#include "snapshot/glyph_cache.h"

namespace tavrin_app {

using PageImage = std::shared_ptr<const std::vector<std::uint8_t>>;

class PageBitmapCache {
 public:
  // A miss that finds more entries than this empties the cache first.
  static constexpr std::size_t kMaxEntries = 64;

  std::size_t size() const { return entries_.size(); }
  bool contains(std::uint64_t page, std::uint32_t scale_key) const {
    return entries_.find(Key{page, scale_key}) != entries_.end();
  }
  void clear() { entries_.clear(); }
  // Forgets the pages from `page_count` on, after a layout that has fewer.
  void drop_pages_from(std::uint64_t page_count);

 private:
  friend PageImage render_page_image(const layout::LayoutResult& layout, snapshot::GlyphCache& glyphs,
                                     PageBitmapCache& cache, std::uint64_t page, std::uint32_t scale_key,
                                     const snapshot::fontset::FontSet& fonts);

  struct Key {
    std::uint64_t page = 0;
    std::uint32_t scale_key = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const { return std::hash<std::uint64_t>{}(key.page * 131 + key.scale_key); }
  };
  struct Entry {
    std::vector<std::uint64_t> signatures;  // of the image it holds
    std::uint32_t columns = 0;              // the page's pixel size when rendered
    std::uint32_t rows = 0;
    std::shared_ptr<std::vector<std::uint8_t>> image;
  };

  std::unordered_map<Key, Entry, KeyHash> entries_;
};

// Pixels per point of a scale key: key × 0.5, within 0.3 and 6.
float page_image_scale(std::uint32_t scale_key);

// The BMP of page `page` at scale key `scale_key`, from the cache when its
// strips are unchanged, patched where they changed, rendered whole on a miss
// (an entry whose image no longer has the page's pixel size is a miss). An
// empty image when the page does not exist. With TAVRIN_RENDERLOG set, each
// whole render and each patch writes one line to standard error.
PageImage render_page_image(const layout::LayoutResult& layout, snapshot::GlyphCache& glyphs, PageBitmapCache& cache,
                            std::uint64_t page, std::uint32_t scale_key, const snapshot::fontset::FontSet& fonts);

}  // namespace tavrin_app
