// Copy and paste through the engine, run natively: the internal copy and
// when paste uses it, merge formatting, the page's fragments (whole, cut
// short, hostile), and copy-paste round trips.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "editor_wasm/engine.h"
#include "engine_support.h"

namespace editor_wasm {
namespace {

// Fragments as the page writes them.
class Frag {
 public:
  Frag& u8(std::uint8_t v) {
    out.push_back(v);
    return *this;
  }
  Frag& u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  Frag& f32(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return u32(bits);
  }
  Frag& str(std::string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
    return *this;
  }
  // A paragraph record without a style (a block when preceded by type 0),
  // or with one carrying a list code.
  Frag& para(std::initializer_list<std::string_view> runs, std::uint8_t flags = 0, std::string_view family = "",
             std::uint32_t fg = 0) {
    u8(0).u32(static_cast<std::uint32_t>(runs.size()));
    for (const auto text : runs) str(text).str(family).f32(0).u8(flags).u32(fg).u32(0xFFFFFF);
    return *this;
  }
  Frag& list_para(std::string_view code, std::string_view text) {
    u8(0).u8(1).u8(0);
    for (int i = 0; i < 7; ++i) f32(0);
    u8(0).u8(0).str(code).u8(1).u32(1);
    return str(text).str("").f32(0).u8(0).u32(0).u32(0xFFFFFF);
  }
  std::vector<std::uint8_t> out;
};

TEST(EngineClipboardNeutral, WithoutADocument) {
  Engine engine;
  EXPECT_EQ(engine.copy(), "");
  EXPECT_EQ(engine.selected_html(), "");
  EXPECT_EQ(engine.selected_rtf(), "");
  EXPECT_EQ(engine.selected_text(), "");
  engine.paste(1, "a");
  engine.paste_fragment(1, Frag().u32(1).u8(0).para({"a"}).out);
  EXPECT_FALSE(engine.has_document());
}

class EngineClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::add_render_faces(engine);
    ASSERT_EQ(engine.build_fonts(), 1);
    ASSERT_EQ(engine.new_document(), 0);
  }
  editor_core::Editor& editor() { return engine.state_for_tests()->editor; }
  std::string text() { return base::encode_utf8(editor().doc.text); }
  // The style of the character at the offset.
  udf_model::CharStyle style_at(std::int32_t offset) {
    engine.set_caret(offset + 1);
    return editor().effective_caret_style();
  }
  // "Kalın düz": the first word bold, red, in Arial.
  void styled_line() {
    engine.insert("Kalın düz");
    engine.set_selection(0, 5);
    engine.format(0);
    engine.char_color(0xFF0000, -1);
    engine.font_family("Arial");
  }

  Engine engine;
};

TEST_F(EngineClipboardTest, PasteUsesTheInternalCopyOnlyForItsExactText) {
  styled_line();
  EXPECT_EQ(engine.copy(), "Kalın");
  EXPECT_EQ(engine.selected_text(), "Kalın");
  // An empty selection copies nothing and keeps the internal copy.
  engine.set_caret(9);
  EXPECT_EQ(engine.copy(), "");
  struct Case {
    std::int32_t mode;
    const char* pasted;
    bool bold;  // the blocks came, with their formatting
  } cases[] = {
      {1, "Kalın", true}, {7, "Kalın", true}, {1, "Kalin", false}, {1, "Kalın ", false}, {0, "Kalın", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.pasted);
    engine.undo_group(1);
    engine.set_caret(9);
    engine.insert(" ");
    engine.paste(c.mode, c.pasted);
    engine.undo_group(0);
    EXPECT_EQ(text(), std::string("Kalın düz ") + c.pasted);
    const auto style = style_at(11);
    EXPECT_EQ(style.bold, c.bold);
    EXPECT_EQ(style.family == "Arial", c.bold);
    engine.undo();
    ASSERT_EQ(text(), "Kalın düz");
  }
  // The copy outlives the document.
  ASSERT_EQ(engine.new_document(), 0);
  engine.paste(1, "Kalın");
  EXPECT_EQ(text(), "Kalın");
  EXPECT_TRUE(style_at(0).bold);
  // Merge formatting: the family and colour of the caret, the copy's bold.
  ASSERT_EQ(engine.new_document(), 0);
  engine.insert("x");
  engine.paste(2, "Kalın");
  EXPECT_EQ(text(), "xKalın");
  const auto merged = style_at(2);
  EXPECT_TRUE(merged.bold);
  EXPECT_EQ(merged.family, style_at(0).family);
  EXPECT_EQ(merged.foreground, style_at(0).foreground);
  // Empty text with no copy of it pastes nothing.
  const auto entries = editor().undo_count();
  engine.paste(1, "");
  EXPECT_EQ(editor().undo_count(), entries);
}

TEST_F(EngineClipboardTest, CopyPasteRoundTripsSettle) {
  ASSERT_EQ(engine.open(test_support::fixture("run_attributes.udf")), 0);
  engine.select_all();
  const std::string first = engine.selected_html();
  ASSERT_NE(first, "");
  std::string pasted = engine.copy();
  std::vector<std::string> html;
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(engine.new_document(), 0);
    engine.paste(1, pasted);
    engine.select_all();
    html.push_back(engine.selected_html());
    pasted = engine.copy();
  }
  EXPECT_EQ(html[1], html[2]);
  EXPECT_NE(html[0].find("<b"), std::string::npos) << html[0];
}

TEST_F(EngineClipboardTest, FragmentsPasteTheirTextInOrder) {
  const auto fragment = Frag().u32(3).u8(0).para({"bir ", "iki"}).u8(0).para({"üç"}, 1, "Arial", 0x0000FF).u8(0).para({"dört"}).out;
  engine.paste_fragment(1, fragment);
  EXPECT_EQ(text(), "bir iki\nüç\ndört");
  EXPECT_TRUE(style_at(8).bold);
  EXPECT_EQ(style_at(8).family, "Arial");
  EXPECT_EQ(style_at(8).foreground, udf_model::Color(0x0000FF));
  EXPECT_EQ(editor().undo_count(), 1u) << "one change";

  // Merge mode: the caret's family and colour, the run's own flags.
  ASSERT_EQ(engine.new_document(), 0);
  engine.insert("x");
  engine.paste_fragment(2, Frag().u32(1).u8(0).para({"üç"}, 1, "Arial", 0xFF0000).out);
  EXPECT_EQ(text(), "xüç");
  EXPECT_TRUE(style_at(1).bold);
  EXPECT_EQ(style_at(1).family, style_at(0).family);
  EXPECT_EQ(style_at(1).foreground, style_at(0).foreground);

  // Cut in the middle of the second run: the first paragraph's first run
  // and what the cut leaves of the second.
  ASSERT_EQ(engine.new_document(), 0);
  auto cut = Frag().u32(2).u8(0).para({"önce ", "sonra"}).u8(0).para({"hiç"}).out;
  // Count, type, no style, run count, the first run (text, family, size,
  // flags, colours), the second's length and three of its bytes.
  cut.resize(4 + 1 + 1 + 4 + (4 + 6 + 4 + 4 + 1 + 4 + 4) + 4 + 3);
  engine.paste_fragment(1, cut);
  EXPECT_EQ(text(), "önce son");

  // An empty fragment or one of no blocks: nothing, no undo entry.
  ASSERT_EQ(engine.new_document(), 0);
  engine.paste_fragment(1, {});
  engine.paste_fragment(1, Frag().u32(0).out);
  EXPECT_EQ(editor().undo_count(), 0u);
  // Garbage reads as what its bytes say, one undo step each.
  for (const auto& bad : {std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x01}, std::vector<std::uint8_t>(64, 0xEE)}) {
    engine.paste_fragment(1, bad);
    engine.undo();
    EXPECT_EQ(text(), "");
  }
}

TEST_F(EngineClipboardTest, FragmentListCodesAndTables) {
  // A code of three characters is no list; four make a list paragraph.
  engine.paste_fragment(1, Frag().u32(3).list_para("1.a", "üç").list_para("1.a)", "dört").list_para("•", "beş").out);
  ASSERT_EQ(text(), "üç\ndört\nbeş");
  ASSERT_EQ(editor().doc.elements.size(), 3u);
  EXPECT_FALSE(editor().doc.elements[0].paragraph()->numbered);
  EXPECT_TRUE(editor().doc.elements[1].paragraph()->numbered);
  EXPECT_FALSE(editor().doc.elements[2].paragraph()->numbered || editor().doc.elements[2].paragraph()->bulleted);

  // Rows of 2 and 3 cells make three columns; weights of another count than
  // the columns leave them equal, as many as the columns are kept.
  for (const std::uint32_t weights : {3u, 2u}) {
    SCOPED_TRACE(weights);
    ASSERT_EQ(engine.new_document(), 0);
    Frag f;
    f.u32(1).u8(1).u32(2).u32(3).u32(weights);
    for (std::uint32_t i = 0; i < weights; ++i) f.f32(static_cast<float>(i + 1));
    f.str("");
    for (const char* cell : std::initializer_list<const char*>{"a", "b", nullptr, "c", "d", "e"}) {
      if (cell == nullptr) {
        f.u32(0);
      } else {
        f.u32(1).para({cell});
      }
    }
    engine.paste_fragment(1, f.out);
    const udf_model::Table* table = nullptr;
    for (const auto& element : editor().doc.elements) {
      if (element.table() != nullptr) table = element.table();
    }
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rows.size(), 2u);
    EXPECT_EQ(table->rows[0].cells.size(), 3u);
    EXPECT_EQ(table->attrs.contains(std::string_view("columnSpans")), weights == 3);
    EXPECT_NE(text().find("a\nb\n\nc\nd\ne"), std::string::npos) << text();
  }
  // A table selection has no RTF form; its text does.
  engine.select_all();
  EXPECT_EQ(engine.selected_rtf(), "");
  EXPECT_NE(engine.selected_text().find('a'), std::string::npos);
}

}  // namespace
}  // namespace editor_wasm
