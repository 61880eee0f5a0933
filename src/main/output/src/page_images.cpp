/*
 * Produces page bitmaps and reuses earlier ones by comparing strip signatures. Each request
 * computes the page's current signatures and pixel size, then returns the cached image, repaints
 * the strips that differ, or renders the whole page and stores it. Callers share the images
 * through counted handles, so the cache copies an image before patching it if anyone else still
 * holds it.
 */
#include "output/page_images.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "base/number_text.h"
#include "snapshot/page_render.h"
#include "snapshot/strip_signatures.h"

namespace tavrin_app {

namespace {

using Clock = std::chrono::steady_clock;

std::string elapsed_ms(Clock::time_point start) {
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return base::format_fixed(ms, 2);
}

void log_line(const std::string& line) {
  std::string out = line;
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stderr);
}

}  // namespace

void PageBitmapCache::drop_pages_from(std::uint64_t page_count) {
  // With a count of 3, pages 0 to 2 stay and the rest go, at every scale.
  std::erase_if(entries_, [&](const auto& item) { return item.first.page >= page_count; });
}

float page_image_scale(std::uint32_t scale_key) {
  // Key 3 gives 1.5. Key 0 is raised to 0.3, and keys above 12 stay at 6 while still having cache
  // entries of their own.
  return std::min(6.0f, std::max(0.3f, static_cast<float>(scale_key) * 0.5f));
}

PageImage render_page_image(const layout::LayoutResult& layout, snapshot::GlyphCache& glyphs, PageBitmapCache& cache,
                            std::uint64_t page, std::uint32_t scale_key, const snapshot::fontset::FontSet& fonts) {
  const bool logging = std::getenv("TAVRIN_RENDERLOG") != nullptr;
  const Clock::time_point start = Clock::now();
  if (page >= layout.pages.size()) return std::make_shared<const std::vector<std::uint8_t>>();

  const float scale = page_image_scale(scale_key);
  const layout::Page& laid_out = layout.pages[static_cast<std::size_t>(page)];
  std::vector<std::uint64_t> signatures = snapshot::strip_signatures(laid_out, layout, scale, snapshot::kStripRows);
  const std::uint32_t columns = snapshot::page_columns(layout, scale);
  const std::uint32_t rows = snapshot::page_rows(layout, scale);
  const PageBitmapCache::Key key{page, scale_key};

  // Equal signature counts are required before the loop below indexes both lists with one counter.
  // The pixel size is compared as well, since strips can only replace rows of an image with the
  // same dimensions.
  if (auto it = cache.entries_.find(key); it != cache.entries_.end() &&
                                          it->second.signatures.size() == signatures.size() &&
                                          it->second.columns == columns && it->second.rows == rows) {
    PageBitmapCache::Entry& entry = it->second;
    std::vector<std::uint32_t> changed;
    for (std::size_t i = 0; i < signatures.size(); ++i) {
      if (entry.signatures[i] != signatures[i]) changed.push_back(static_cast<std::uint32_t>(i));
    }
    if (changed.empty()) return entry.image;

    // A handle given out earlier keeps the image it was given.
    std::shared_ptr<std::vector<std::uint8_t>> image = entry.image.use_count() == 1
                                                           ? entry.image
                                                           : std::make_shared<std::vector<std::uint8_t>>(*entry.image);
    bool patched = true;
    for (const std::uint32_t strip : changed) {
      // Strip 13 starts at row 832. On a page 842 rows high its end is cut from 896 to 842, so the
      // last band holds just 10 rows.
      const std::int64_t first = std::int64_t{strip} * snapshot::kStripRows;
      const std::int64_t end = std::min<std::int64_t>(rows, first + snapshot::kStripRows);
      const snapshot::Canvas band = snapshot::render_page_region(
          laid_out, layout, fonts, scale, glyphs, static_cast<std::int32_t>(first), static_cast<std::int32_t>(end));
      // Leaving here skips the signature update, and the entry is then replaced by the full render
      // below.
      if (!band.patch_bmp_rows(*image, static_cast<std::uint32_t>(first))) {
        patched = false;
        break;
      }
    }
    if (patched) {
      entry.image = std::move(image);
      // The new signatures are stored only once all changed strips are in the image. The local
      // list is moved from here, which is why the log line takes its total from the entry.
      entry.signatures = std::move(signatures);
      if (logging) {
        log_line("TAVRIN_PATCH page=" + base::decimal(page) + " sk=" + base::decimal(scale_key) +
                 " dirty=" + base::decimal(changed.size()) + "/" + base::decimal(entry.signatures.size()) + " " +
                 elapsed_ms(start) + "ms");
      }
      return entry.image;
    }
    // An image the strips cannot be written into is rendered anew below.
  }

  // The test comes before the insertion and uses "greater than", so the map can reach 65 entries
  // before the next miss empties it. Images already handed out survive, as their holders keep them
  // alive.
  if (cache.entries_.size() > PageBitmapCache::kMaxEntries) cache.entries_.clear();
  auto bmp = snapshot::render_page_bmp(layout, fonts, page, scale, glyphs);
  // A failed render becomes an empty image, not an error.
  auto image = std::make_shared<std::vector<std::uint8_t>>(bmp ? std::move(bmp).value() : std::vector<std::uint8_t>());
  if (logging) {
    log_line("TAVRIN_RENDER page=" + base::decimal(page) + " sk=" + base::decimal(scale_key) + " FULL " +
             elapsed_ms(start) + "ms bytes=" + base::decimal(image->size()));
  }
  // This also replaces an entry that was stale or could not be patched. The map and the caller now
  // share the image, so a later patch copies it unless the caller has let go.
  cache.entries_.insert_or_assign(key, PageBitmapCache::Entry{std::move(signatures), columns, rows, image});
  return image;
}

}  // namespace tavrin_app
