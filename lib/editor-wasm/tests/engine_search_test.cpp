// Find and replace through the engine, run natively: counting and stepping
// through matches, their rectangles on the pages, replacing, and the
// answers without a document or a match.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "editor_wasm/engine.h"
#include "editor_wasm/json_out.h"
#include "engine_support.h"

namespace editor_wasm {
namespace {

struct Rect {
  long page;
  double x, y, w, h;
};

// The rectangles of an answer, read with the exact key order and the three
// decimals every number must carry.
std::vector<Rect> parse_rects(const std::string& json) {
  static const std::regex one(
      R"(\{"page":(\d+),"x":(-?\d+\.\d{3}),"y":(-?\d+\.\d{3}),"w":(-?\d+\.\d{3}),"h":(-?\d+\.\d{3})\})");
  std::vector<Rect> out;
  std::string rebuilt = "[";
  for (auto it = std::sregex_iterator(json.begin(), json.end(), one); it != std::sregex_iterator(); ++it) {
    const auto& m = *it;
    out.push_back({std::stol(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), std::stod(m[5])});
    rebuilt += (out.size() > 1 ? "," : "") + m.str();
  }
  EXPECT_EQ(rebuilt + "]", json) << "nothing but rectangles";
  return out;
}

TEST(EngineSearchNeutral, WithoutADocument) {
  Engine engine;
  EXPECT_EQ(engine.search_set("a", 0), 0);
  EXPECT_EQ(engine.search_next(), -1);
  EXPECT_EQ(engine.search_prev(), -1);
  EXPECT_EQ(engine.search_current(), -1);
  EXPECT_EQ(engine.search_count(), 0);
  EXPECT_EQ(engine.search_rects(), "[]");
  engine.search_refresh();
  engine.search_clear();
  EXPECT_EQ(engine.replace_current("b"), 0);
  EXPECT_EQ(engine.replace_all("b"), 0);
}

class EngineSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::add_render_faces(engine);
    ASSERT_EQ(engine.build_fonts(), 1);
    ASSERT_EQ(engine.new_document(), 0);
  }
  EngineState& state() { return *engine.state_for_tests(); }
  std::string text() { return base::encode_utf8(state().editor.doc.text); }

  Engine engine;
};

TEST_F(EngineSearchTest, MatchesAreCountedAndSteppedThroughBothWays) {
  engine.insert("Işık ışık ISIK\nışık");
  engine.set_caret(0);
  // Turkish folding: "Işık" matches "ışık", "ISIK" (a plain s) does not.
  EXPECT_EQ(engine.search_set("ışık", 0), 3);
  EXPECT_EQ(engine.search_current(), -1) << "no match is current before a step";
  EXPECT_EQ(engine.search_count(), 3);
  EXPECT_EQ(engine.search_set("ışık", 1), 2);
  const struct {
    bool next;
    std::int32_t index;
    std::int32_t start;
  } steps[] = {{true, 0, 5}, {true, 1, 15}, {true, 0, 5}, {false, 1, 15}, {false, 0, 5}};
  for (const auto& s : steps) {
    EXPECT_EQ(s.next ? engine.search_next() : engine.search_prev(), s.index);
    EXPECT_EQ(engine.search_current(), s.index);
    EXPECT_EQ(engine.sel_start(), s.start);
    EXPECT_EQ(engine.caret_off(), s.start + 4);
  }
  // No match: -1 everywhere, and stepping selects nothing.
  EXPECT_EQ(engine.search_set("elma", 0), 0);
  EXPECT_EQ(engine.search_current(), -1);
  EXPECT_EQ(engine.search_next(), -1);
  EXPECT_EQ(engine.search_rects(), "[]");
  EXPECT_EQ(engine.search_set("", 0), 0);
  engine.search_set("ışık", 0);
  engine.search_clear();
  EXPECT_EQ(engine.search_count(), 0);
  EXPECT_EQ(engine.search_current(), -1);
}

// Each rectangle lies on its page over the match's characters: from the
// caret x of its first character to that of the one after its last, on the
// caret's line.
TEST_F(EngineSearchTest, RectanglesCoverEachMatchOnItsPage) {
  std::string body;
  for (int i = 0; i < 120; ++i) body += "satır " + std::to_string(i) + " dava dosyası\n";
  engine.insert(body);
  ASSERT_GE(engine.n_pages(), 2);
  const std::int32_t count = engine.search_set("dava", 0);
  ASSERT_EQ(count, 120);
  const auto rects = parse_rects(engine.search_rects());
  ASSERT_EQ(rects.size(), 120u) << "one line each";
  std::size_t on_later_pages = 0;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const auto [from, to] = state().editor.search_matches[i];
    const auto start = state().caret_index.caret(from);
    const auto end = state().caret_index.caret(to);
    ASSERT_TRUE(start && end);
    EXPECT_EQ(rects[i].page, static_cast<long>(start->page)) << i;
    EXPECT_NEAR(rects[i].x, start->x, 0.0006) << i;
    EXPECT_NEAR(rects[i].x + rects[i].w, end->x, 0.0011) << i;
    EXPECT_NEAR(rects[i].y, start->top, 0.0006) << i;
    EXPECT_NEAR(rects[i].h, start->height, 0.0006) << i;
    EXPECT_GT(rects[i].w, 10) << i;
    if (start->page > 0) ++on_later_pages;
  }
  EXPECT_GT(on_later_pages, 0u);
  // A match broken over two lines gives a rectangle on each.
  engine.search_set("dosyası\nsatır", 0);
  EXPECT_EQ(parse_rects(engine.search_rects()).size(), 2u * 119u);
}

TEST(RectsJson, AnAnswerPastTheLimitIsEmpty) {
  const layout::HighlightRect r{3, 1.23456f, 2.0f, 10.5f, 12.0f};
  const std::string one = R"({"page":3,"x":1.235,"y":2.000,"w":10.500,"h":12.000})";
  {
    RectsJson json(2 + one.size());
    EXPECT_TRUE(json.add({&r, 1}));
    EXPECT_EQ(json.take(), "[" + one + "]") << "exactly at the limit";
  }
  {
    RectsJson json(2 + 2 * one.size());
    EXPECT_TRUE(json.add({&r, 1}));
    EXPECT_FALSE(json.add({&r, 1})) << "the comma does not fit";
    EXPECT_FALSE(json.add({&r, 1}));
    EXPECT_EQ(json.take(), "[]");
  }
  EXPECT_EQ(RectsJson(100).take(), "[]");
}

TEST_F(EngineSearchTest, ReplacingOneAndAll) {
  engine.insert("elma armut elma\nelma");
  engine.set_caret(0);
  ASSERT_EQ(engine.search_set("elma", 0), 3);
  // Nothing selected is a match yet: the call selects the first one.
  EXPECT_EQ(engine.replace_current("ayva"), 0);
  EXPECT_EQ(text(), "elma armut elma\nelma");
  EXPECT_EQ(engine.search_current(), 0);
  EXPECT_EQ(engine.replace_current("ayva\nçilek"), 1);
  EXPECT_EQ(text(), "ayva çilek armut elma\nelma") << "a line break in the replacement becomes a space";
  EXPECT_EQ(engine.search_current(), 0) << "the next match is selected";
  EXPECT_EQ(engine.search_count(), 2);
  EXPECT_EQ(engine.replace_all("\xff"), 2);
  EXPECT_EQ(text(), "ayva çilek armut \xEF\xBF\xBD\n\xEF\xBF\xBD");
  EXPECT_EQ(engine.search_count(), 0);
  // Replace-all is one undo step; the matches follow the text only when
  // refreshed (replacing refreshes them itself).
  engine.undo();
  EXPECT_EQ(text(), "ayva çilek armut elma\nelma");
  EXPECT_EQ(engine.search_count(), 0);
  engine.search_refresh();
  EXPECT_EQ(engine.search_count(), 2);
  engine.set_caret(0);
  engine.insert("elma ");
  EXPECT_EQ(engine.search_count(), 2);
  EXPECT_EQ(engine.replace_all("x"), 3);
  EXPECT_EQ(text(), "x ayva çilek armut x\nx");
  // The layout follows the replacement.
  const auto rects = parse_rects((engine.search_set("x", 1), engine.search_rects()));
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_LT(rects[0].w, 20);
}

}  // namespace
}  // namespace editor_wasm
