// A document's page images made on several threads: the same files as one
// page at a time, each page once, and the error of the lowest failing page.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "render_support.h"
#include "snapshot/page_images.h"
#include "snapshot/page_render.h"
#include "udf_model/testing/doc_generator.h"

namespace {

using Files = std::map<std::size_t, std::vector<std::uint8_t>>;

struct Collected {
  base::Result<base::Unit> result = base::Unit{};
  Files files;
  int calls = 0;
};

Collected collect(const layout::LayoutResult& layout, std::size_t first, std::size_t count, unsigned threads,
                  std::vector<std::size_t> refuse = {}) {
  Collected out;
  std::mutex mutex;
  out.result = snapshot::write_page_images(
      layout, render_test::debian_fonts(), first, count, 0.5f, threads,
      [&](std::size_t page, std::span<const std::uint8_t> file) -> base::Result<base::Unit> {
        const std::lock_guard lock(mutex);
        ++out.calls;
        out.files[page].assign(file.begin(), file.end());
        if (std::find(refuse.begin(), refuse.end(), page) != refuse.end())
          return base::Err{"yazılamadı: " + std::to_string(page)};
        return base::Unit{};
      });
  return out;
}

const layout::LayoutResult& document() {
  static const layout::LayoutResult result = render_test::lay_out(udf_model::testing::generate_pages(6, 3));
  return result;
}

TEST(PageImagesOnThreads, EveryPageOnceWithTheFileOfOnePageAtATime) {
  const layout::LayoutResult& layout = document();
  const std::size_t pages = layout.pages.size();
  ASSERT_GE(pages, 6u);
  snapshot::GlyphCache cache;
  Files expected;
  for (std::size_t p = 0; p < pages; ++p)
    expected[p] = snapshot::render_page_png(layout, render_test::debian_fonts(), p, 0.5f, cache).value();

  const struct {
    std::size_t first, count;
    unsigned threads;
    std::size_t from, to;  // the pages that must come out
  } cases[] = {
      {0, SIZE_MAX, 1, 0, pages},
      {0, SIZE_MAX, 4, 0, pages},
      {2, 3, 4, 2, 5},
      {pages - 1, SIZE_MAX, 8, pages - 1, pages},
      {pages, 5, 4, pages, pages},  // past the end: nothing, no failure
      {SIZE_MAX, SIZE_MAX, 4, pages, pages},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "first " << c.first << ", count " << c.count << ", threads " << c.threads);
    const Collected got = collect(layout, c.first, c.count, c.threads);
    ASSERT_TRUE(got.result.ok()) << got.result.error();
    EXPECT_EQ(got.calls, static_cast<int>(c.to - c.from));
    Files want;
    for (std::size_t p = c.from; p < c.to; ++p) want[p] = expected[p];
    EXPECT_TRUE(got.files == want);
  }
}

TEST(PageImagesOnThreads, TheLowestFailingPageIsReported) {
  const layout::LayoutResult& layout = document();
  for (const unsigned threads : {1u, 4u}) {
    const Collected got = collect(layout, 0, SIZE_MAX, threads, {4, 2});
    ASSERT_FALSE(got.result.ok());
    // one thread stops at the first failure; on more, page 4 may fail
    // first, but page 2 is still made and is the one reported
    EXPECT_EQ(got.result.error(), "yazılamadı: 2");
    if (threads == 1) EXPECT_EQ(got.calls, 3);
  }
}

}  // namespace
