/*
 * Renders a range of pages to PNG on several threads and hands each file to the caller's sink.
 * Pages finish in no fixed order and the sink may be called from several threads at once, so it
 * must cope with both.
 */
#include "snapshot/page_images.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/parallel.h"
#include "snapshot/glyph_cache.h"
#include "snapshot/page_render.h"

namespace snapshot {

base::Result<base::Unit> write_page_images(const layout::LayoutResult& layout, const fontset::FontSet& fonts,
                                           std::size_t first, std::size_t count, float scale, unsigned threads,
                                           const PageImageSink& take) {
  const std::size_t pages = layout.pages.size();
  const std::size_t begin = std::min(first, pages);
  // With 10 pages, first 8 and count 5 give 2 pages; a first beyond the end gives none, and the
  // call succeeds.
  const std::size_t n = std::min(count, pages - begin);

  // Kept from page to page by its owner, so glyphs and buffers are reused without locking.
  struct Worker {
    GlyphCache cache;
    PagePngWriter writer;
  };
  // Pages after the lowest failure so far are skipped; pages before it
  // still run, so the failure reported is the lowest whatever the threads.
  std::atomic<std::size_t> lowest_failure{SIZE_MAX};
  std::mutex failure_mutex;
  std::string failure;
  const auto fail = [&](std::size_t page, std::string error) {
    const std::lock_guard lock(failure_mutex);
    // Checked again under the lock, since a lower page may have failed meanwhile; number and
    // message thus change together.
    if (page > lowest_failure.load(std::memory_order_relaxed)) return;
    lowest_failure.store(page, std::memory_order_relaxed);
    failure = std::move(error);
  };

  base::parallel_for_with(
      n, std::max(1u, threads), [] { return std::make_unique<Worker>(); },
      [&](std::unique_ptr<Worker>& worker, std::size_t i) {
        const std::size_t page = begin + i;
        if (page > lowest_failure.load(std::memory_order_relaxed)) return;
        const auto file = worker->writer.page(layout, fonts, page, scale, worker->cache);
        if (!file) return fail(page, file.error());
        // The bytes lie in the worker's own buffer and are overwritten by its next page, so the
        // sink must finish with them before returning.
        if (auto taken = take(page, *file); !taken) fail(page, taken.error());
      });
  if (lowest_failure.load() != SIZE_MAX) return base::Err{std::move(failure)};
  return base::Unit{};
}

}  // namespace snapshot
