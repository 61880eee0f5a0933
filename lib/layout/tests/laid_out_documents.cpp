// Stand-in for the document pass until it lands: body paragraphs line by
// line onto pages, tables as rows of equal cells.
#include "laid_out_documents.h"

#include <algorithm>

#include "layout/paragraph.h"
#include "test_fonts.h"
#include "udf_model/testing/doc_generator.h"

namespace caret_test {

namespace {

constexpr float kLeft = 42.52f, kRight = 595.28f - 42.52f, kTop = 60, kBottom = 780;

struct Walker {
  const udf_model::Document& doc;
  layout::Pager pager;
  layout::Offset running = 0;

  void skip(const udf_model::Element& e) {
    if (const auto* p = e.paragraph()) {
      running = p->inlines.empty() ? running + 1 : p->inlines.back().end();
    } else if (const auto* t = e.table()) {
      for (const auto& row : t->rows)
        for (const auto& cell : row.cells)
          for (const auto& c : cell.children) skip(c);
    } else if (const auto* c = e.container()) {
      if (c->children.empty()) ++running;
      for (const auto& child : c->children) skip(child);
    }
  }

  void place(layout::Block& block, float y) {
    auto& page = pager.page;
    for (auto r : block.runs) { r.baseline += y; page.runs.push_back(std::move(r)); }
    for (auto s : block.caret_stops) { s.top += y; s.baseline += y; page.caret_stops.push_back(s); }
    for (auto i : block.images) { i.y += y; page.images.push_back(std::move(i)); }
    for (auto m : block.line_marks) { m.baseline += y; page.line_marks.push_back(m); }
  }

  void paragraph(const udf_model::Paragraph& p) {
    const layout::Offset start = p.inlines.empty() ? running : p.inlines.front().start();
    layout::Block block;
    layout::layout_paragraph_into(block, p, doc.text, layout_test::debian_resolver(), kLeft, kRight, {}, start, "", 0);
    pager.ensure(block.height);
    place(block, pager.y);
    pager.y += block.height;
    skip(udf_model::Element{p});
  }

  void table(const udf_model::Table& t) {
    for (const auto& row : t.rows) {
      const float w = (kRight - kLeft) / static_cast<float>(std::max<std::size_t>(row.cells.size(), 1));
      std::vector<layout::Block> blocks;
      std::vector<layout::Offset> starts;
      float h = 0;
      for (std::size_t c = 0; c < row.cells.size(); ++c) {
        blocks.emplace_back();
        starts.push_back(running);
        const float x = kLeft + w * static_cast<float>(c);
        for (const auto& child : row.cells[c].children) {
          if (const auto* p = child.paragraph()) {
            const layout::Offset start = p->inlines.empty() ? running : p->inlines.front().start();
            layout::layout_paragraph_into(blocks.back(), *p, doc.text, layout_test::debian_resolver(), x, x + w, {},
                                          start, "", x);
          }
          skip(child);
        }
        h = std::max(h, blocks.back().height);
      }
      if (h <= 0.1f) continue;
      pager.ensure(h);
      for (std::size_t c = 0; c < blocks.size(); ++c) {
        const float x = kLeft + w * static_cast<float>(c);
        pager.page.cells.push_back({x, x + w, pager.y, pager.y + h, starts[c]});
        place(blocks[c], pager.y);
      }
      pager.y += h;
    }
  }

  layout::LayoutResult run() {
    pager.top = pager.early_top = kTop;
    pager.bottom = pager.early_bottom = kBottom;
    pager.y = kTop;
    for (const auto& e : doc.elements) {
      if (const auto* p = e.paragraph()) {
        if (p->page_break_before) pager.break_now();
        paragraph(*p);
      } else if (const auto* t = e.table()) {
        table(*t);
      } else {
        if (e.is_container(udf_model::Element::Container::kPageBreak)) pager.break_now();
        skip(e);
      }
    }
    pager.finish_page();
    layout::LayoutResult result;
    result.pages = std::move(pager.pages);
    return result;
  }
};

}  // namespace

std::vector<LaidOut> laid_out_documents() {
  std::vector<LaidOut> out;
  for (const std::uint64_t seed : {1, 2, 3}) {
    const udf_model::Document doc = udf_model::testing::generate_pages(6, seed);
    LaidOut d{"seed " + std::to_string(seed), doc.text, Walker{doc, {}}.run(), {}};
    d.index = d.layout.caret_index();
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace caret_test
