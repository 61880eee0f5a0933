// Relayout and the edit reply record: page versions through edits, cuts and
// returns, marks, modes, the reply's fields, and the timing line.
#include <cstdlib>
#include <random>
#include <regex>

#include "layout/document.h"
#include "output/page_images.h"
#include "sessions_test_support.h"
#include "udf_model/testing/doc_generator.h"

namespace {

using namespace sessions_test;

using Versions = std::vector<std::uint64_t>;

// "bir" | page break | "iki" | page break | "üç": three pages.
udf_model::Document three_pages() {
  editor_core::Editor editor(udf_model::Document::blank());
  editor.insert(U"bir");
  editor.insert_page_break();
  editor.insert(U"iki");
  editor.insert_page_break();
  editor.insert(U"üç");
  return std::move(editor.doc);
}

// What an editing command of the native path does around its edit.
template <class Edit>
ViewState edited(AppState& state, std::uint64_t id, Edit&& change) {
  auto reply = state.with_session(id, [&](DocSession& s) {
    change(s.editor);
    relayout_doc(s, state.fonts);
    return view_state(s, true);
  });
  EXPECT_TRUE(reply.ok());
  return reply.ok() ? *reply : ViewState{};
}

udf_model::Offset after(const editor_core::Editor& e, std::u32string_view word) {
  return e.doc.text.find(word) + word.size();
}

TEST(Versions, AnEditRaisesTheVersionsOfThePagesItChanged) {
  TempFolder dir;
  AppState state(fonts());
  const std::uint64_t id = open(state, three_pages(), dir);

  // Typing on page 2 of 3.
  ViewState v = edited(state, id, [](editor_core::Editor& e) {
    e.set_caret(after(e, U"iki"));
    e.insert(U"z");
  });
  EXPECT_TRUE(v.relayout);
  EXPECT_EQ(v.page_ver, (Versions{0, 1, 0}));

  // Nothing changed: the same versions.
  v = edited(state, id, [](editor_core::Editor&) {});
  EXPECT_EQ(v.page_ver, (Versions{0, 1, 0}));

  // A fourth page starts at 1.
  v = edited(state, id, [](editor_core::Editor& e) {
    e.set_caret(after(e, U"üç"));
    e.insert_page_break();
  });
  ASSERT_EQ(v.n_pages, 4u);
  EXPECT_EQ(v.page_ver, (Versions{0, 1, 0, 1}));
}

TEST(Versions, APageThatComesBackGoesOnAboveItsLastVersion) {
  TempFolder dir;
  AppState state(fonts());
  const std::uint64_t id = open(state, three_pages(), dir);
  const auto add_page = [](editor_core::Editor& e) {
    e.set_caret(after(e, U"üç"));
    e.insert_page_break();
  };
  ASSERT_EQ(edited(state, id, add_page).page_ver, (Versions{0, 0, 0, 1}));

  // Every page has an image at two scales.
  edit(state, id, [&](DocSession& s) {
    for (std::uint64_t page = 0; page < 4; ++page) {
      for (const std::uint32_t scale : {2u, 3u}) {
        render_page_image(s.layout, s.glyph_cache, s.bitmap_cache, page, scale, state.fonts);
      }
    }
  });

  // Undone: the list is cut, and so are the fourth page's images.
  const auto undone = doc_undo(state, id);
  ASSERT_TRUE(undone.ok());
  EXPECT_EQ(undone->page_ver, (Versions{0, 0, 0}));
  edit(state, id, [](DocSession& s) {
    EXPECT_TRUE(s.bitmap_cache.contains(2, 2));
    EXPECT_TRUE(s.bitmap_cache.contains(2, 3));
    EXPECT_FALSE(s.bitmap_cache.contains(3, 2));
    EXPECT_FALSE(s.bitmap_cache.contains(3, 3));
  });

  // Back again, by redo and by a new edit: never version 1 again, whose
  // address the page may still hold an image for.
  EXPECT_EQ(doc_redo(state, id)->page_ver, (Versions{0, 0, 0, 2}));
  ASSERT_EQ(doc_undo(state, id)->page_ver, (Versions{0, 0, 0}));
  EXPECT_EQ(edited(state, id, add_page).page_ver, (Versions{0, 0, 0, 3}));
}

TEST(Versions, MarksAndModesLayOutAgain) {
  TempFolder dir;
  AppState state(fonts());
  const std::uint64_t id = open(state, three_pages(), dir);
  std::vector<std::uint64_t> plain_sigs;
  edit(state, id, [&](DocSession& s) { plain_sigs = s.page_sigs; });

  // Every page ends a paragraph, so every page shows a mark.
  auto marks = doc_toggle_marks(state, id);
  ASSERT_TRUE(marks.ok());
  EXPECT_TRUE(marks->relayout);
  EXPECT_EQ(marks->page_ver, (Versions{1, 1, 1}));
  marks = doc_toggle_marks(state, id);
  EXPECT_EQ(marks->page_ver, (Versions{2, 2, 2}));
  edit(state, id, [&](DocSession& s) { EXPECT_EQ(s.page_sigs, plain_sigs); });

  // The same mode again still relays out, and changes no page.
  const auto mode = doc_set_mode(state, id, false);
  ASSERT_TRUE(mode.ok());
  EXPECT_TRUE(mode->relayout);
  EXPECT_EQ(mode->page_ver, (Versions{2, 2, 2}));

  // Another mode resets the other options too.
  edit(state, id, [](DocSession& s) {
    s.options.active_region = layout::LayoutOptions::kRegionHeader;
    s.options.verification_footer = false;
  });
  ASSERT_TRUE(doc_set_mode(state, id, true).ok());
  edit(state, id, [](DocSession& s) { EXPECT_EQ(s.options, session_options(true)); });
}

TEST(Versions, StateReportsAndChangesNothing) {
  TempFolder dir;
  AppState state(fonts());
  const std::uint64_t id = open(state, three_pages(), dir);
  edited(state, id, [](editor_core::Editor& e) {
    e.set_caret(after(e, U"bir"));
    e.insert(U"a");
  });
  const auto first = doc_state(state, id);
  const auto second = doc_state(state, id);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_FALSE(first->relayout);
  EXPECT_EQ(first->page_ver, (Versions{1, 0, 0}));
  EXPECT_EQ(to_json(*first), to_json(*second));
  EXPECT_TRUE(first->dirty);
  EXPECT_TRUE(first->can_undo);
  EXPECT_FALSE(first->can_redo);
}

TEST(Versions, ReplyFieldsOfSelectionAndStyle) {
  TempFolder dir;
  AppState state(fonts());
  const std::uint64_t id = open(state, typed({U"büyük küçük", U"ikinci satır"}), dir);
  edit(state, id, [&](DocSession& s) {
    s.editor.apply_char_style_range(0, 5, [](udf_model::CharStyle& style) {
      style.size = 20.0f;
      style.bold = true;
      style.foreground = udf_model::Color(0xFF0000);
    });
    relayout_doc(s, state.fonts);
  });

  // Nothing selected: a caret, no rectangles.
  auto v = doc_caret_set(state, id, 8);
  ASSERT_TRUE(v.ok());
  ASSERT_TRUE(v->caret.has_value());
  EXPECT_EQ(v->caret->page, 0u);
  EXPECT_GT(v->caret->height_pt, 0.0f);
  EXPECT_TRUE(v->sel.empty());
  EXPECT_EQ(v->font_size_pt, 12.0f);

  // One size and style over the selection, then a mixed one.
  v = doc_select(state, id, 0, 5);
  EXPECT_EQ(v->font_size_pt, 20.0f);
  EXPECT_TRUE(v->bold);
  EXPECT_EQ(v->sel.size(), 1u);
  v = doc_select(state, id, 0, 11);
  EXPECT_EQ(v->font_size_pt, std::nullopt);
  EXPECT_FALSE(v->bold);
  EXPECT_NE(to_json(*v).find("\"font_size_pt\":null"), std::string::npos);

  // Two lines: two rectangles, one above the other.
  v = doc_select(state, id, 2, 15);
  ASSERT_EQ(v->sel.size(), 2u);
  EXPECT_LT(v->sel[0].y_pt, v->sel[1].y_pt);

  // Without a selection, the caret style: in the red text, then after it.
  v = doc_caret_set(state, id, 3);
  EXPECT_EQ(v->foreground, 0xFF0000u);
  EXPECT_EQ(v->background, 0xFFFFFFu);
  EXPECT_TRUE(v->bold);
  EXPECT_EQ(v->font_size_pt, 20.0f);
  v = doc_caret_set(state, id, 9);
  EXPECT_EQ(v->foreground, 0u);
  EXPECT_FALSE(v->bold);
  EXPECT_EQ(v->font_size_pt, 12.0f);
}

TEST(Versions, TabStopsAndIndentsOfTheCaretParagraph) {
  TempFolder dir;
  AppState state(fonts());
  const std::uint64_t id = open(state, typed({U"girintili"}), dir);
  edit(state, id, [](DocSession& s) {
    const auto spans = s.editor.paragraph_spans();
    s.editor.change_paragraph(spans.front(), [](udf_model::Paragraph& p) {
      p.left_indent = 36.0f;
      p.first_line_indent = -18.0f;
      p.tab_stops = {{72.0f, udf_model::TabStop::kRight, 0}, {144.5f, udf_model::TabStop::kCentre, 0}};
    });
  });
  const auto v = doc_state(state, id);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->left_indent_pt, 36.0f);
  EXPECT_EQ(v->first_line_indent_pt, -18.0f);
  ASSERT_EQ(v->tab_stops.size(), 2u);
  EXPECT_EQ(to_json(v->tab_stops), "[{\"position_pt\":72.0,\"align\":1},{\"position_pt\":144.5,\"align\":2}]");
}

TEST(Versions, TimingLineWhenAsked) {
  TempFolder dir;
  AppState state(fonts());
  const std::uint64_t id = open(state, three_pages(), dir);
  ::setenv("TAVRIN_RENDERLOG", "", 1);  // present, also when empty
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(doc_toggle_marks(state, id).ok());
  const std::string logged = ::testing::internal::GetCapturedStderr();
  ::unsetenv("TAVRIN_RENDERLOG");
  EXPECT_TRUE(std::regex_match(
      logged, std::regex("TAVRIN_RELAYOUT layout=\\d+\\.\\d\\dms caret_index=\\d+\\.\\d\\dms sig=\\d+\\.\\d\\dms pages=3\n")))
      << logged;

  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(doc_toggle_marks(state, id).ok());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The signatures a relayout takes over for the pages it reused are those a
// hash of every page gives, through typing, Enter, deletions and page breaks
// in documents with tables and pictures, with and without page numbers
// (whose run is redone when the page count changes), with marks shown.
class IncrementalSignatures : public ::testing::TestWithParam<bool> {};

TEST_P(IncrementalSignatures, EqualAWholeHash) {
  TempFolder dir;
  AppState state(fonts());
  udf_model::testing::GeneratorOptions options;
  options.body_chars = 24000;
  options.header_footer = GetParam();
  const std::uint64_t id = open(state, udf_model::testing::generate_document(options), dir);
  std::mt19937 random(7);
  for (int step = 0; step < 60; ++step) {
    if (step == 30) {
      ASSERT_TRUE(doc_toggle_marks(state, id).ok());
    }
    edit(state, id, [&](DocSession& s) {
      editor_core::Editor& e = s.editor;
      const std::size_t old_pages = s.layout.pages.size();
      e.set_caret(random() % e.doc.text.size());
      switch (random() % 5) {
        case 0: e.insert(U"kelime "); break;
        case 1: e.press_enter(); break;
        case 2: e.backspace(); break;
        case 3: e.insert_page_break(); break;
        default:
          e.set_selection(e.caret, e.caret + random() % 400);
          e.backspace();
          break;
      }
      const Versions before = s.page_ver;
      const std::vector<std::uint64_t> old_sigs = s.page_sigs;
      relayout_doc(s, state.fonts);
      const std::size_t pages = s.layout.pages.size();
      ASSERT_EQ(s.page_sigs.size(), pages);
      ASSERT_EQ(s.page_ver.size(), pages);
      for (std::size_t p = 0; p < pages; ++p) {
        ASSERT_EQ(s.page_sigs[p], s.layout.pages[p].hash()) << "step " << step << " page " << p;
        const bool same = p < old_pages && old_sigs[p] == s.page_sigs[p];
        if (p < before.size()) {
          EXPECT_EQ(s.page_ver[p], before[p] + (same ? 0 : 1)) << p;
        }
      }
    });
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, IncrementalSignatures, ::testing::Bool());

// A long document's pages are hashed by helper threads: every page still
// gets its own signature, and every page whose marks appeared a new version.
TEST(Versions, AWholeRelayoutOfALongDocumentSignsEveryPage) {
  AppState state(fonts());
  const auto info = open_document(state, udf_model::testing::generate_pages(100, 3), "", "uzun.udf");
  ASSERT_TRUE(info.ok());
  ASSERT_GE(info->n_pages, 128u) << "enough pages for four helpers";
  const auto marks = doc_toggle_marks(state, info->id);
  ASSERT_TRUE(marks.ok());
  EXPECT_EQ(marks->page_ver, Versions(marks->n_pages, 1));
  edit(state, info->id, [](DocSession& s) {
    ASSERT_EQ(s.page_sigs.size(), s.layout.pages.size());
    for (std::size_t p = 0; p < s.page_sigs.size(); ++p) ASSERT_EQ(s.page_sigs[p], s.layout.pages[p].hash()) << p;
  });
}

}  // namespace
