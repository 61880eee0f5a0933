// Sessions used from many threads at once, as the commands and the page-image
// route use them, while other documents are opened and closed. Run this file once under ThreadSanitizer when the frame
// changes.
#include <atomic>
#include <stdexcept>
#include <thread>

#include "output/page_images.h"
#include "sessions_test_support.h"
#include "udf_model/testing/doc_generator.h"

namespace {

using namespace sessions_test;

TEST(Concurrency, EightEditorsARendererAnOpenerAndABodyThatThrows) {
  TempFolder dir;
  AppState state(fonts());
  udf_model::testing::GeneratorOptions options;
  options.body_chars = 6000;
  const udf_model::Document doc = udf_model::testing::generate_document(options);
  constexpr int kEditors = 8;
  constexpr int kKeys = 25;
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < kEditors; ++i) ids.push_back(open(state, doc, dir, "belge" + std::to_string(i) + ".udf"));
  const std::uint64_t doomed = doc_new(state)->id;
  std::size_t original_length = 0;
  edit(state, ids[0], [&](DocSession& s) { original_length = s.editor.doc.text.size(); });

  std::atomic<bool> editing{true};
  std::atomic<int> renders{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kEditors; ++i) {
    threads.emplace_back([&, id = ids[i]] {
      for (int k = 0; k < kKeys; ++k) {
        const auto typed = state.with_session(id, [&](DocSession& s) {
          s.editor.set_caret(s.editor.doc.text.size() / 2);
          s.editor.insert(U"ş");
          relayout_doc(s, state.fonts);
          return view_state(s, true);
        });
        if (!typed.ok() || !doc_move(state, id, "down", k % 2 == 0).ok() || !doc_state(state, id).ok()) ++failures;
      }
    });
  }
  // The page-image route: every page of every document, again and again.
  threads.emplace_back([&] {
    while (editing.load()) {
      for (const std::uint64_t id : ids) {
        const auto image = state.with_session(id, [&](DocSession& s) {
          PageImage last;
          for (std::uint64_t page = 0; page < s.layout.pages.size(); ++page) {
            last = render_page_image(s.layout, s.glyph_cache, s.bitmap_cache, page, 2, state.fonts);
          }
          return last;
        });
        if (!image.ok() || *image == nullptr || (*image)->empty()) ++failures;
        ++renders;
      }
    }
  });
  // Documents opened and closed meanwhile: read, parsed and laid out outside
  // the lock, beside the bodies that hold it.
  const std::string file = dir / "belge0.udf";
  threads.emplace_back([&] {
    for (int k = 0; k < 6; ++k) {
      const auto opened = k % 2 == 0 ? open_doc(state, file) : doc_new(state);
      if (!opened.ok() || !doc_state(state, opened->id).ok()) ++failures;
      if (opened.ok()) close_doc(state, opened->id);
    }
  });
  // A body that throws, then goes on asking.
  std::atomic<int> broken_answers{0};
  threads.emplace_back([&] {
    const auto thrown = state.with_session(doomed, [](DocSession&) -> int { throw std::bad_alloc(); });
    if (thrown.ok()) ++failures;
    for (int k = 0; k < 50; ++k) {
      if (doc_state(state, doomed).error() == "kilit hatası") ++broken_answers;
    }
  });

  for (int i = 0; i < kEditors; ++i) threads[static_cast<std::size_t>(i)].join();
  editing = false;
  for (std::size_t i = kEditors; i < threads.size(); ++i) threads[i].join();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_GT(renders.load(), 0);
  EXPECT_EQ(broken_answers.load(), 50);
  for (const std::uint64_t id : ids) {
    edit(state, id, [&](DocSession& s) {
      EXPECT_EQ(s.editor.doc.text.size(), original_length + kKeys);
      ASSERT_EQ(s.page_sigs.size(), s.layout.pages.size());
      for (std::size_t p = 0; p < s.page_sigs.size(); ++p) EXPECT_EQ(s.page_sigs[p], s.layout.pages[p].hash());
    });
  }
  close_doc(state, doomed);
  EXPECT_EQ(doc_state(state, doomed).error(), "doküman kapalı");
  EXPECT_EQ(state.ids().size(), static_cast<std::size_t>(kEditors));
}

}  // namespace
