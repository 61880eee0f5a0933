// The list commands of the engine, run natively: they edit the caret's
// region through the editor, lay the document out again when it changed,
// and refuse bad codes and ranges without a change.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "editor_wasm/engine.h"
#include "engine_support.h"

namespace editor_wasm {
namespace {

// Fixture whose engine has its fonts built but holds no document, so each test opens its own
// before it uses the helpers below.
class EngineListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::add_render_faces(engine);
    ASSERT_EQ(engine.build_fonts(), 1);
  }
  editor_core::Editor& editor() { return engine.state_for_tests()->editor; }
  // The index counts paragraphs of the caret's region, and at() throws past the last one. The
  // reference points into the live document, so it is fetched again after each edit.
  const udf_model::Paragraph& para(std::size_t i) {
    return *editor_core::paragraph_ref(editor().doc.elements, editor().region_spans().at(i));
  }
  // A missing attribute reads as "-", which keeps it distinct from one that is present but empty.
  std::string attr(std::size_t i, const char* key) {
    const auto it = para(i).attrs.find(key);
    return it == para(i).attrs.end() ? std::string("-") : it->second;
  }

  Engine engine;
};

// Uses a bare engine instead of the fixture, so neither fonts nor a document exist when the calls
// run.
TEST(EngineListsNeutral, WithoutADocumentNothingHappens) {
  Engine engine;
  EXPECT_EQ(engine.text_list(1), 0);
  EXPECT_EQ(engine.text_list_clear(), 0);
  EXPECT_EQ(engine.text_list_fmt("1."), 0);
  EXPECT_EQ(engine.text_list_code(), "");
  EXPECT_EQ(engine.text_list_kind(), 0);
  EXPECT_EQ(engine.change_list_level(1), 0);
  engine.set_number_type("NUMBER_TYPE_ROMAN_BIG_DOT");
  EXPECT_EQ(engine.autocorrect_list(), 0);
  EXPECT_EQ(engine.convert_lists(1), 0);
  EXPECT_EQ(engine.convert_lists_in(0, 0, 100), 0);
  EXPECT_FALSE(engine.has_document());
}

TEST_F(EngineListsTest, CommandsEditTheRegionAndLayOutAgain) {
  ASSERT_EQ(engine.new_document(), 0);
  editor().insert(U"bir\niki\nüç");
  (void)engine.dirty_strips(0);
  editor().set_selection(0, editor().doc.text.size() - 1);

  EXPECT_EQ(engine.text_list(1), 3);
  EXPECT_TRUE(editor().doc.text.starts_with(U"1.\tbir\n2.\tiki\n3.\tüç"));
  EXPECT_FALSE(engine.dirty_strips(0).empty()) << "the list is laid out";
  // Offset 4 lies after the "b" of "1.\tbir", so the code is read from inside the paragraph, not
  // just at its marker.
  editor().set_caret(4);
  EXPECT_EQ(engine.text_list_code(), "1.");
  EXPECT_EQ(engine.text_list_kind(), 2);

  // A code that names no format changes nothing.
  const std::size_t entries = editor().undo_count();
  // The markers made the text longer, so the selection is taken again to reach the third
  // paragraph.
  editor().set_selection(0, editor().doc.text.size() - 1);
  for (const char* bad : {"", "x", "1.a)", "ab", "\xff"}) EXPECT_EQ(engine.text_list_fmt(bad), 0) << bad;
  EXPECT_EQ(editor().undo_count(), entries);
  // The new format replaces the old markers: "2.\tiki" becomes "II)\tiki", not "II)\t2.\tiki".
  EXPECT_EQ(engine.text_list_fmt("I)"), 3);
  EXPECT_TRUE(editor().doc.text.starts_with(U"I)\tbir\nII)\tiki\nIII)\tüç"));
  editor().set_caret(0);
  EXPECT_EQ(engine.text_list_code(), "I)");

  // To list paragraphs and their level and type.
  EXPECT_EQ(engine.convert_lists(0), 3);
  // The markers leave the text and the format lives on in the paragraph attributes, which is why
  // the kind below reads 0.
  EXPECT_TRUE(editor().doc.text.starts_with(U"bir\niki\nüç"));
  EXPECT_EQ(attr(0, "NumberType"), "NUMBER_TYPE_ROMAN_BIG_PARANTHESE");
  EXPECT_EQ(engine.text_list_kind(), 0);
  editor().set_caret(editor().region_spans()[1].start);
  EXPECT_EQ(engine.change_list_level(1), 1);
  EXPECT_EQ(attr(1, "ListLevel"), "2");
  // The largest step from level 2 must neither wrap nor fail; it stops at level 6.
  EXPECT_EQ(engine.change_list_level(std::numeric_limits<std::int32_t>::max()), 1);
  EXPECT_EQ(attr(1, "ListLevel"), "6");
  editor().set_caret(editor().region_spans()[1].start + 1);
  EXPECT_EQ(engine.change_list_level(1), 0) << "not at the paragraph's start";
  // The caret still stands one past the start: that blocks a level change but not a type change,
  // and an empty type removes the attribute.
  engine.set_number_type("");
  EXPECT_EQ(attr(1, "NumberType"), "-");

  // Ranges: negative offsets count as 0; an empty range converts nothing.
  EXPECT_EQ(engine.convert_lists_in(1, -5, -1), 0);
  // The smallest offset becomes 0, so the range 0 to 1 touches the first paragraph alone.
  EXPECT_EQ(engine.convert_lists_in(1, std::numeric_limits<std::int32_t>::min(), 1), 1);
  EXPECT_TRUE(editor().doc.text.starts_with(U"I)\tbir\n"));
  // The first paragraph already has a typed marker, so only the other two count.
  EXPECT_EQ(engine.convert_lists(1), 2);
  editor().set_caret(0);
  EXPECT_EQ(engine.text_list_clear(), 1) << "the caret's paragraph";
  // With the first marker gone, the remaining paragraphs count from I) again.
  EXPECT_TRUE(editor().doc.text.starts_with(U"bir\nI)\tiki\nII)\tüç")) << base::encode_utf8(editor().doc.text);
}

TEST_F(EngineListsTest, TypedListStart) {
  ASSERT_EQ(engine.new_document(), 0);
  editor().insert(U"- ");
  EXPECT_EQ(engine.autocorrect_list(), 1);
  EXPECT_TRUE(para(0).bulleted);
  EXPECT_FALSE(editor().doc.text.starts_with(U"-"));
  // The paragraph is already a bulleted item, so a typed number start is not taken up.
  editor().insert(U"1) ");
  EXPECT_EQ(engine.autocorrect_list(), 0);
}

}  // namespace
}  // namespace editor_wasm
