#include "laid_out_documents.h"

#include "layout/document.h"
#include "test_fonts.h"
#include "udf_model/testing/doc_generator.h"

namespace caret_test {

std::vector<LaidOut> laid_out_documents() {
  std::vector<LaidOut> out;
  auto add = [&](std::string name, const udf_model::Document& doc, const layout::LayoutOptions& options) {
    LaidOut d{std::move(name), doc.text, layout::layout_document_with(doc, layout_test::debian_resolver(), options), {}};
    d.index = d.layout.caret_index();
    out.push_back(std::move(d));
  };
  for (const std::uint64_t seed : {1, 2, 3}) {
    add("seed " + std::to_string(seed), udf_model::testing::generate_pages(6, seed), {});
  }
  // The header being edited: its text is placed, on the first page that
  // shows it, besides the body's.
  layout::LayoutOptions header;
  header.active_region = layout::LayoutOptions::kRegionHeader;
  add("seed 4, header active", udf_model::testing::generate_pages(4, 4), header);
  return out;
}

}  // namespace caret_test
