// The caret index read in place over laid-out generated documents: every
// kind of question, asked at random before any page is built, answers as
// the index built at once; pages asked about from several threads at once
// are built once and answer the same.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "caret_compare.h"
#include "laid_out_documents.h"
#include "layout/caret_index.h"
#include "layout/document.h"
#include "test_fonts.h"
#include "udf_model/testing/doc_generator.h"

namespace {

using layout::CaretIndex;

TEST(CaretInPlace, AnswersAsTheIndexBuiltAtOnce) {
  std::vector<caret_test::LaidOut> docs = caret_test::laid_out_documents();
  // A longer one, with tables and lists over many pages.
  const udf_model::Document long_doc = udf_model::testing::generate_pages(40, 5);
  docs.push_back({"40 pages, seed 5", long_doc.text,
                  layout::layout_document_with(long_doc, layout_test::debian_resolver(), {}), {}});
  docs.back().index = docs.back().layout.caret_index();
  std::mt19937 rng(51);
  for (const caret_test::LaidOut& doc : docs) {
    SCOPED_TRACE(doc.name);
    for (int round = 0; round < 4; ++round) {
      const CaretIndex lazy = CaretIndex::in_place(doc.layout);
      ASSERT_EQ(caret_test::first_different_answer(lazy, doc.index, doc.layout.pages.size(), doc.text.size(), rng, 400),
                "");
      if (round == 0) {
        ASSERT_EQ(lazy.lines(), doc.index.lines());
        ASSERT_EQ(lazy.cells(), doc.index.cells());
      }
    }
  }
}

TEST(CaretInPlace, PagesAskedFromSeveralThreadsAnswerAsOneThread) {
  const udf_model::Document doc = udf_model::testing::generate_pages(20, 2);
  const layout::LayoutResult laid = layout::layout_document_with(doc, layout_test::debian_resolver(), {});
  const CaretIndex eager = laid.caret_index();
  for (int round = 0; round < 3; ++round) {
    const CaretIndex lazy = CaretIndex::in_place(laid);
    std::atomic<int> differ{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t) {
      // Copies share the pages built: each thread asks through its own.
      threads.emplace_back([&, t, copy = lazy] {
        std::mt19937 rng(100 * static_cast<unsigned>(round) + t);
        if (!caret_test::first_different_answer(copy, eager, laid.pages.size(), doc.text.size(), rng, 300).empty()) {
          ++differ;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(differ.load(), 0);
    EXPECT_EQ(lazy.lines(), eager.lines());
  }
}

}  // namespace
