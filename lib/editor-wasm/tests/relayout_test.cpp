// The engine's relayout step lays out again only what an edit touched: after
// every call of seeded random edit scripts over generated multi-page
// documents, the engine's pages, caret index and dirty strips must be what a
// whole layout of the edited document gives.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "editor_wasm/engine.h"
#include "engine_support.h"
#include "layout/caret_index.h"
#include "layout/document.h"
#include "layout/formatting_marks.h"
#include "snapshot/strip_signatures.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"
#include "udf_model/testing/rng.h"

namespace editor_wasm {
namespace {

class RelayoutScript {
 public:
  RelayoutScript(Engine& engine, std::uint64_t seed) : e_(engine), rng_(seed) {}

  const std::string& log() const { return log_; }

  void step() {
    const std::size_t what = rng_.below(100);
    log_ += std::to_string(what) + " ";
    if (what < 14) {
      e_.set_caret(offset());
    } else if (what < 30) {
      static const std::array<const char*, 6> texts = {"a", "ğ", " ", "kelime ", "bir\niki", "\t"};
      e_.insert(rng_.pick(texts));
    } else if (what < 38) {
      e_.enter();
    } else if (what < 46) {
      e_.backspace();
    } else if (what < 50) {
      e_.delete_forward();
    } else if (what < 56) {
      // A selection over pages, deleted or typed over.
      const std::int32_t a = offset();
      e_.set_selection(a, a + static_cast<std::int32_t>(rng_.below(4000)));
      rng_.chance(50) ? e_.backspace() : e_.insert("x");
    } else if (what < 60) {
      e_.insert_page_break();
    } else if (what < 66) {
      e_.undo();
    } else if (what < 70) {
      e_.redo();
    } else if (what < 74) {
      e_.text_list(static_cast<std::int32_t>(rng_.below(2)));
    } else if (what < 76) {
      e_.change_list_level(rng_.chance(50) ? 1 : -1);
    } else if (what < 79) {
      e_.cell_tab(static_cast<std::int32_t>(rng_.below(2)));
    } else if (what < 83) {
      const std::int32_t a = offset();
      e_.set_selection(a, a + static_cast<std::int32_t>(rng_.below(300)));
      e_.format(static_cast<std::int32_t>(rng_.below(2)));
    } else if (what < 86) {
      e_.para_spacing(rng_.chance(50) ? 1.0f : 2.0f, static_cast<float>(rng_.below(20)), 0.0f);
    } else if (what < 88) {
      e_.undo_group(static_cast<std::int32_t>(rng_.below(2)));
    } else if (what < 90) {
      e_.toggle_marks();
      for (auto& list : shown_) list.clear();
    } else if (what < 92) {
      e_.set_mode(static_cast<std::int32_t>(rng_.below(2)));
    } else if (what < 95) {
      // The header or the footer entered (made when the document has none)
      // and typed into, or the body again. The module has no call of its
      // own for this yet: the editor enters it, the typing lays out.
      e_.state_for_tests()->editor.enter_region(static_cast<std::uint8_t>(rng_.below(3)));
      e_.insert("b");
    } else {
      e_.move(static_cast<std::int32_t>(rng_.below(10)), 0);
    }
  }

  // The engine's layout and caret index against a whole layout of its
  // document, and the dirty strips of some pages against the signatures of
  // that layout and of what those pages were last told.
  void check() {
    const EngineState& s = *e_.state_for_tests();
    const auto& fonts = *e_.font_set_for_tests();
    layout::LayoutResult whole = layout::layout_document_with(s.editor.doc, fonts, s.options);
    if (s.show_marks) layout::add_formatting_marks(whole, s.editor.doc.text, fonts);
    ASSERT_TRUE(s.layout == whole) << "after " << log_;
    const layout::CaretIndex index(whole);
    ASSERT_TRUE(s.caret_index.lines() == index.lines()) << "after " << log_;
    ASSERT_TRUE(s.caret_index.cells() == index.cells()) << "after " << log_;

    shown_.resize(whole.pages.size());
    for (std::size_t p = 0; p < whole.pages.size(); ++p) {
      if (rng_.chance(40)) continue;
      const auto now = snapshot::strip_signatures(whole.pages[p], whole, s.scale, kStripHeight);
      std::vector<std::uint32_t> expected;
      for (std::uint32_t i = 0; i < now.size(); ++i) {
        if (i >= shown_[p].size() || shown_[p][i] != now[i]) expected.push_back(i);
      }
      const auto bytes = e_.dirty_strips(static_cast<std::int32_t>(p));
      std::vector<std::uint32_t> dirty;
      for (std::size_t k = 0; k + 3 < bytes.size(); k += 4) {
        dirty.push_back(bytes[k] | bytes[k + 1] << 8 | bytes[k + 2] << 16 | std::uint32_t{bytes[k + 3]} << 24);
      }
      ASSERT_EQ(dirty, expected) << "page " << p << " after " << log_;
      shown_[p] = now;
    }
  }

 private:
  std::int32_t offset() {
    const auto size = e_.state_for_tests()->editor.doc.text.size();
    return static_cast<std::int32_t>(rng_.below(size + 1));
  }

  Engine& e_;
  udf_model::testing::Rng rng_;
  std::vector<std::vector<std::uint64_t>> shown_;
  std::string log_;
};

TEST(EngineRelayout, RandomEditScriptsKeepTheWholeLayout) {
  Engine engine;
  test_support::add_render_faces(engine);
  ASSERT_EQ(engine.build_fonts(), 1);
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    udf_model::testing::GeneratorOptions options;
    options.seed = seed;
    options.body_chars = 10000;
    options.text_lists = true;
    // Without page numbers, pages behind an edit that moved them are reused
    // as they are.
    options.header_footer = seed % 2 == 1;
    const auto bytes = udf_io::write::write_udf(udf_model::testing::generate_document(options));
    ASSERT_TRUE(bytes);
    ASSERT_EQ(engine.open(*bytes), 0);
    ASSERT_GT(engine.n_pages(), 3);
    RelayoutScript script(engine, seed);
    script.check();
    for (int i = 0; i < 40; ++i) {
      script.step();
      script.check();
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace editor_wasm
