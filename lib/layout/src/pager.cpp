#include "layout/pager.h"

#include <utility>

namespace layout {

namespace {
// The cursor counts as still at the band top within this distance.
constexpr float kEmptyPageSlack = 0.01f;
}  // namespace

void Pager::finish_page() {
  pages.push_back(std::move(page));
  page = Page{};
  y = top_of(page_number());
}

void Pager::ensure(float h) {
  const std::size_t n = page_number();
  if (y + h > bottom_of(n) && y > top_of(n) + kEmptyPageSlack) finish_page();
}

void Pager::break_now() {
  if (y > top_of(page_number()) + kEmptyPageSlack) finish_page();
}

}  // namespace layout
