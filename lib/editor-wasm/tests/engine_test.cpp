// The engine state behind the module's document, font, background, rendering
// and geometry exports, run natively with the faces the module test hands to
// the module.
#include "editor_wasm/engine.h"
#include "engine_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "snapshot/page_render.h"
#include "snapshot/strip_signatures.h"
#include "udf_io/read.h"
#include "udf_io/write.h"
#include "udf_model/background.h"

namespace editor_wasm {
namespace {

using test_support::add_render_faces;
using test_support::fixture;
using test_support::read_file;

// Reads the engine's byte answers as little-endian 32-bit numbers, lowest byte first, so 40 00 00
// 00 is 64. The division drops a tail shorter than four bytes.
std::vector<std::uint32_t> u32s(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint32_t> out(bytes.size() / 4);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // The top byte is widened to unsigned before its shift. As a promoted int, a value of 0x80 or
    // more would be shifted into the sign bit.
    out[i] = bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 | std::uint32_t{bytes[4 * i + 3]} << 24;
  }
  return out;
}

// The answer dirty_strips gives when a whole page is dirty: strip numbers 0 to count - 1,
// ascending, each once.
std::vector<std::uint32_t> all_strips(std::size_t count) {
  std::vector<std::uint32_t> out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint32_t>(i);
  return out;
}

// Gives each test its own engine with the fonts built and no document, so a test must open or
// create one before it looks at the state.
class EngineTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test goes on with an engine that
  // has no faces.
  void SetUp() override {
    add_render_faces(engine);
    ASSERT_EQ(engine.build_fonts(), 1);
  }
  // ASSERT_EQ returns from this helper only. After a failed open the calling test is marked failed
  // but still runs its next lines.
  void open(const std::string& name) { ASSERT_EQ(engine.open(fixture(name)), 0) << name; }
  // Dereferences the engine's state pointer without a check. The tests call it only once a
  // document is open.
  EngineState& state() { return *engine.state_for_tests(); }

  Engine engine;
};

// The order matters: the queries run before the first build_fonts, so the fixture that opens
// elsewhere is refused here for want of fonts.
TEST(EngineNeutral, WithoutFontsOrDocumentEveryCallAnswersItsNeutralValue) {
  Engine engine;
  EXPECT_EQ(engine.open(fixture("tables.udf")), -1);
  EXPECT_EQ(engine.new_document(), -1);
  EXPECT_FALSE(engine.has_document());
  EXPECT_EQ(engine.n_pages(), -1);
  EXPECT_EQ(engine.is_dirty(), 0);
  EXPECT_EQ(engine.can_undo(), 0);
  EXPECT_EQ(engine.state_marks(), 0);
  EXPECT_EQ(engine.geometry(Geometry::page_w), 0.0f);
  EXPECT_EQ(engine.font_families(), "[]");
  EXPECT_EQ(engine.document_families(), "[]");
  EXPECT_EQ(engine.page_format(), "");
  EXPECT_EQ(engine.bg_state(), R"({"has":0})");
  EXPECT_EQ(engine.document_bg_module(), "");
  EXPECT_TRUE(engine.save_fast().empty());
  EXPECT_TRUE(engine.dirty_strips(0).empty());
  EXPECT_TRUE(engine.render_strip(0, 0).empty());
  // These calls return nothing, so the test shows that they can be made without a document and
  // that none of them creates one.
  engine.set_scale(2.0f);
  engine.toggle_marks();
  engine.set_mode(1);
  engine.undo_group(1);
  engine.invalidate();
  engine.mark_saved();
  EXPECT_FALSE(engine.has_document());
  // No pending faces: an empty set, and still no document.
  EXPECT_EQ(engine.build_fonts(), 0);
  EXPECT_EQ(engine.font_families(), "[]");
  // A face that does not parse is skipped.
  engine.add_font("Bozuk", false, false, std::vector<std::uint8_t>{1, 2, 3});
  // One face was pending, yet the count is 0: the result tells of faces that were usable, not of
  // faces handed over.
  EXPECT_EQ(engine.build_fonts(), 0);
}

TEST_F(EngineTest, OpeningPutsTheCaretInTheBodyAndLaysOut) {
  open("header_footer_page_break.udf");
  EngineState& s = state();
  const auto body = s.editor.body_caret_bounds();
  ASSERT_TRUE(body.has_value());
  // Guards the checks that follow. If the body began at offset 0, a caret simply left at 0 would
  // pass them too.
  EXPECT_GT(body->first, 0u) << "the fixture's header must hold text before the body";
  EXPECT_EQ(s.editor.caret, body->first);
  EXPECT_EQ(s.editor.anchor, body->first);
  EXPECT_EQ(s.editor.region, 0);
  EXPECT_FALSE(s.editor.dirty);
  EXPECT_FALSE(s.editor.can_undo());
  EXPECT_EQ(s.scale, 1.0f);
  EXPECT_FALSE(s.show_marks);
  EXPECT_EQ(s.options.sicil_alpha, layout::kModuleSicilAlpha);
  EXPECT_GT(engine.n_pages(), 1);
  // The signatures are kept per page, one entry for each laid-out page, and dirty_strips has to
  // find an entry for the page it is asked about.
  EXPECT_EQ(s.strip_signatures.size(), static_cast<std::size_t>(engine.n_pages()));
  EXPECT_FLOAT_EQ(engine.geometry(Geometry::page_w), s.layout.page_width);
  EXPECT_FLOAT_EQ(engine.geometry(Geometry::body_top), s.layout.body_top);
}

// The new document is parsed before the old one is given up, as seen from outside: content, caret,
// undo history and dirty flag must all survive a refusal.
TEST_F(EngineTest, AFailedOpenLeavesTheOpenDocumentAsItWas) {
  open("tables.udf");
  // A moved caret, an undo step and a set dirty flag differ from what a fresh open leaves, so a
  // partial reset would show up below.
  state().editor.set_caret(5);
  state().editor.snapshot();
  state().editor.dirty = true;
  const auto before = state().editor.capture();
  // Three ways to fail: no bytes at all, a ZIP signature with almost nothing after it, and bytes
  // that are no archive.
  for (const auto& bad : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{'P', 'K', 3, 4, 0},
                          std::vector<std::uint8_t>(100, 0xFF)}) {
    EXPECT_EQ(engine.open(bad), -1);
    EXPECT_EQ(state().editor.capture(), before);
    EXPECT_TRUE(state().editor.can_undo());
    EXPECT_EQ(engine.is_dirty(), 1);
  }
  // A successful replacement does the opposite of the failed ones: the same dirty flag and undo
  // history are gone.
  EXPECT_EQ(engine.new_document(), 0);
  EXPECT_EQ(engine.is_dirty(), 0);
  EXPECT_EQ(engine.can_undo(), 0);
  EXPECT_EQ(engine.n_pages(), 1);
}

// Limits are 0.3 and 6.0. Whether strips become dirty depends on the stored scale after clamping,
// not on the number asked for.
TEST_F(EngineTest, ScaleIsClampedAndOnlyARealChangeDirtiesStrips) {
  ASSERT_EQ(engine.new_document(), 0);
  struct Case {
    float asked;
    float stored;
    bool dirties;
  };
  // The order of the cases matters, since each starts from the scale the one before it left. -4 is
  // clamped to 0.3, which 0.1 already stored, so nothing is dirtied; moved after 2.5 it would
  // dirty the strips.
  const Case cases[] = {
      {1.00005f, 1.0f, false}, {10.0f, 6.0f, true}, {0.1f, 0.3f, true}, {std::nanf(""), 0.3f, false},
      {-4.0f, 0.3f, false},    {2.5f, 2.5f, true},  {std::numeric_limits<float>::infinity(), 6.0f, true},
  };
  for (const auto& c : cases) {
    // Reading the list also clears it. Without this call the changes of the previous case would be
    // counted for this one.
    engine.dirty_strips(0);  // everything reported: clean
    engine.set_scale(c.asked);
    EXPECT_EQ(engine.scale(), c.stored) << c.asked;
    EXPECT_EQ(engine.dirty_strips(0).empty(), !c.dirties) << c.asked;
  }
}

// dirty_strips both reports and resets, so each change is followed by one read that expects
// strips, and a second read with no change between must be empty.
TEST_F(EngineTest, DirtyStripsReportEachChangeOnce) {
  open("header_footer_page_break.udf");
  const auto strips = [&](std::int32_t page) { return u32s(engine.dirty_strips(page)); };
  // Taken from the renderer's own signatures at scale 1, the scale a document opens with, so the
  // expected count follows the fixture's page height.
  const std::size_t count = snapshot::strip_signatures(state().layout.pages[0], state().layout, 1.0f).size();
  EXPECT_EQ(strips(0), all_strips(count));
  EXPECT_TRUE(strips(0).empty());
  // Pages that do not exist answer nothing.
  EXPECT_TRUE(strips(-1).empty());
  // Pages count from 0, so n_pages() is the first number past the end.
  EXPECT_TRUE(strips(engine.n_pages()).empty());
  EXPECT_TRUE(strips(std::numeric_limits<std::int32_t>::max()).empty());
  // Showing marks changes some strips but dirties all of them.
  engine.toggle_marks();
  EXPECT_EQ(engine.state_marks(), 1);
  EXPECT_EQ(strips(0), all_strips(count));
  engine.invalidate();
  EXPECT_EQ(strips(0), all_strips(count));
  // A relayout that changes nothing keeps every strip clean.
  engine.set_mode(0);
  // set_mode lays out again even when the mode stays the same. The strips are compared by
  // signature, so equal content leaves them clean.
  EXPECT_TRUE(strips(0).empty());
}

// Each strip is checked against the renderer for size and for every pixel, which proves that the
// strips cover the page with no gap and no overlap.
TEST_F(EngineTest, StripsStackUpToTheWholePage) {
  open("run_attributes.udf");
  // 6.0 is the largest scale the engine stores, and 4/3 has no exact float value, so the row count
  // has to come from the same rounding on both sides.
  for (const float scale : {1.0f, 4.0f / 3.0f, 2.5f, 6.0f}) {
    SCOPED_TRACE(scale);
    engine.set_scale(scale);
    const auto& s = state();
    const std::uint32_t rows = snapshot::page_rows(s.layout, scale);
    // Rounds up to whole strips of 64 rows. A page of 130 rows gives (130 + 63) / 64 = 3 strips.
    const std::uint32_t strips = (rows + 63) / 64;
    std::uint32_t width = 0;
    for (std::uint32_t k = 0; k < strips; ++k) {
      const auto strip = engine.render_strip(0, static_cast<std::int32_t>(k));
      // An empty answer would make the header read below run past the end, so this check has to
      // stop the test.
      ASSERT_GE(strip.size(), 8u);
      // The first eight bytes hold the width and the row count, and the pixels follow from byte 8.
      const auto head = u32s(std::vector<std::uint8_t>(strip.begin(), strip.begin() + 8));
      width = head[0];
      // The last strip holds only the rows that are left: with 130 rows, strip 2 has 130 - 128 =
      // 2.
      const std::uint32_t expected_rows = k + 1 < strips ? 64 : rows - 64 * k;
      ASSERT_EQ(head[1], expected_rows) << k;
      ASSERT_EQ(strip.size(), 8 + std::size_t{head[0]} * head[1] * 4);
      // Compare with the renderer's own band over the same rows.
      const auto band = snapshot::render_page_region(s.layout.pages[0], s.layout, *engine.font_set_for_tests(), scale,
                                                     state().glyph_cache, static_cast<std::int32_t>(64 * k),
                                                     static_cast<std::int32_t>(64 * k + expected_rows));
      ASSERT_EQ(band.width(), width);
      const auto rgb = band.pixels();
      for (std::size_t p = 0; p < std::size_t{width} * expected_rows; ++p) {
        // The strip has four bytes a pixel and the band three, so pixel 2 is at 8 + 8 = 16 in the
        // strip and at 6 in the band.
        ASSERT_EQ(strip[8 + 4 * p], rgb[3 * p]);
        ASSERT_EQ(strip[8 + 4 * p + 1], rgb[3 * p + 1]);
        ASSERT_EQ(strip[8 + 4 * p + 2], rgb[3 * p + 2]);
        // The band carries no alpha. The strip adds it, and it is opaque throughout.
        ASSERT_EQ(strip[8 + 4 * p + 3], 255);
      }
    }
    EXPECT_EQ(width, snapshot::page_columns(s.layout, scale));
    // Strips count from 0, so the number of strips is itself the first one that does not exist.
    EXPECT_TRUE(engine.render_strip(0, static_cast<std::int32_t>(strips)).empty());
  }
  // Strip numbers whose first row does not fit 32 bits, and negative ones.
  for (const std::int32_t strip : {-1, std::numeric_limits<std::int32_t>::min(), 1 << 26, 0x7FFFFFFF}) {
    // Strip 1 << 26 would begin at row 2^32. Cut to 32 bits that is row 0, and the first strip
    // would be drawn in its place.
    EXPECT_TRUE(engine.render_strip(0, strip).empty()) << strip;
  }
  EXPECT_TRUE(engine.render_strip(-1, 0).empty());
  EXPECT_TRUE(engine.render_strip(engine.n_pages(), 0).empty());
}

// A 1 opens a group and a 0 closes one. However deep the groups nest, the edits inside the
// outermost become a single undo step.
TEST_F(EngineTest, UndoGroupsNestAndAnExtraCloseIsHarmless) {
  ASSERT_EQ(engine.new_document(), 0);
  auto& editor = state().editor;
  engine.undo_group(1);
  engine.undo_group(1);
  EXPECT_EQ(editor.group_depth(), 2u);
  // Two snapshots are asked for inside the group, but only the first may record a step, hence the
  // undo count of 1 at the end.
  editor.snapshot();
  editor.splice_buffer(0, 0, U"ab");
  editor.snapshot();
  editor.splice_buffer(0, 0, U"cd");
  engine.undo_group(0);
  engine.undo_group(0);
  // The third close has no open group to match. The depth must stay at 0, or the next group would
  // start from a wrong count.
  engine.undo_group(0);
  EXPECT_EQ(editor.group_depth(), 0u);
  EXPECT_FALSE(editor.group_snapshotted());
  EXPECT_EQ(editor.undo_count(), 1u);
}

TEST_F(EngineTest, ModeResetsTheOptionsAndRelayoutFollowsTheEditorsRegion) {
  open("header_footer_page_break.udf");
  // The region is set on the editor alone. The layout options learn of it at the next relayout,
  // which set_mode brings about.
  state().editor.region = editor_core::Editor::kRegionHeader;
  engine.set_mode(1);
  // The whole options value is compared, so an option left over from the earlier mode would fail
  // here, not just a wrong region.
  EXPECT_EQ(state().options, [] {
    auto o = opening_options(true);
    o.active_region = layout::LayoutOptions::kRegionHeader;
    return o;
  }());
  state().editor.region = editor_core::Editor::kRegionBody;
  // Toggling the marks also lays out again. That picks up the body region and must leave the mode
  // chosen above alone.
  engine.toggle_marks();
  EXPECT_EQ(state().options.active_region, layout::LayoutOptions::kRegionBody);
  EXPECT_TRUE(state().options.optimized);
  engine.set_mode(0);
  EXPECT_EQ(state().options, opening_options(false));
}

TEST_F(EngineTest, DocumentFamiliesAreValidJsonWhateverTheNames) {
  open("escapes_and_unusual_text.udf");
  const std::string families = engine.document_families();
  // The quotation marks in the family name must arrive escaped; bare ones would end the JSON
  // string early.
  EXPECT_NE(families.find(R"("A & B \"C\"")"), std::string::npos) << families;
  open("run_attributes.udf");
  // Runs first, in order of first use, then the styles' families not yet seen.
  const std::string json = engine.document_families();
  EXPECT_EQ(json.front(), '[');
  EXPECT_NE(json.find(R"("Arial")"), std::string::npos) << json;
  // The font set lists its families in lower case, while the document's families keep the spelling
  // they have in the document.
  EXPECT_EQ(engine.font_families().find(R"("times new roman")") != std::string::npos, true);
}

// A saved blank document with the background attributes given.
std::vector<std::uint8_t> with_background(udf_model::AttrMap bg) {
  // The attributes go through the writer, so the tests read them back from file bytes as they
  // would from a saved document.
  auto doc = udf_model::Document::blank();
  doc.page.bg_image = std::move(bg);
  auto bytes = udf_io::write::write_udf(doc);
  EXPECT_TRUE(bytes.ok());
  return std::move(*bytes);
}

TEST_F(EngineTest, BackgroundStateAndModule) {
  namespace k = udf_model::bg_image;
  struct Case {
    udf_model::AttrMap attrs;
    std::string module;
    std::string state;
  };
  // The module is the path between "modules/" and the file name, with or without a leading slash.
  // Margins are stored in points and reported in centimetres: 56.7 / 28.346457 gives 2.00.
  const Case cases[] = {
      {{{std::string(k::kSource), "/resources/modules/adalet/solust/1.jpg"}},
       "adalet/solust",
       R"({"has":1,"source":"/resources/modules/adalet/solust/1.jpg","hasData":0,"l":0.00,"r":0.00,"u":0.00,"b":0.00})"},
      // Quotation marks are dropped from the source; margins that do not
      // read, or read as infinite, count as 0.
      {{{std::string(k::kSource), "\"resources/modules/yargitay/1.png\""},
        {std::string(k::kLeftMargin), "28.346457"},
        {std::string(k::kRightMargin), "abc"},
        {std::string(k::kUpMargin), "1e999"},
        {std::string(k::kBottomMargin), "56.7"}},
       "yargitay",
       R"({"has":1,"source":"resources/modules/yargitay/1.png","hasData":0,"l":1.00,"r":0.00,"u":0.00,"b":2.00})"},
      {{{std::string(k::kData), "iVBORw0KGgo="}},
       "",
       R"({"has":1,"source":"","hasData":1,"l":0.00,"r":0.00,"u":0.00,"b":0.00})"},
      {{{std::string(k::kSource), "a\\b"}}, "", R"({"has":1,"source":"a\\b","hasData":0,"l":0.00,"r":0.00,"u":0.00,"b":0.00})"},
  };
  for (const auto& c : cases) {
    // Each open replaces the document before, so the background of one case cannot carry over into
    // the next.
    ASSERT_EQ(engine.open(with_background(c.attrs)), 0);
    EXPECT_EQ(engine.document_bg_module(), c.module);
    EXPECT_EQ(engine.bg_state(), c.state);
  }
  ASSERT_EQ(engine.new_document(), 0);
  EXPECT_EQ(engine.bg_state(), R"({"has":0})");
  EXPECT_EQ(engine.add_bg_module("yok/boyle", {1, 2}), 0);
}

TEST_F(EngineTest, PageFormatAndFastSave) {
  open("page_format_background.udf");
  const auto& page = state().editor.doc.page;
  char expected[512];
  // The expected text is built from the model's own values, so this pins the key order and the
  // four decimals and not the fixture's numbers.
  std::snprintf(expected, sizeof expected,
                R"({"media":%d,"orient":%d,"left":%.4f,"right":%.4f,"top":%.4f,"bottom":%.4f,"headerOff":%.4f,"footerOff":%.4f})",
                page.media_size, page.orientation, page.left_margin, page.right_margin, page.top_margin,
                page.bottom_margin, page.header_offset, page.footer_offset);
  EXPECT_EQ(engine.page_format(), expected);
  // Set by hand because nothing was edited; otherwise the check that save_fast leaves the flag
  // alone would prove nothing.
  state().editor.dirty = true;
  const auto saved = engine.save_fast();
  ASSERT_FALSE(saved.empty());
  auto reread = udf_io::parse_udf(saved);
  ASSERT_TRUE(reread.ok());
  EXPECT_EQ(reread->elements, state().editor.doc.elements);
  EXPECT_EQ(reread->page, state().editor.doc.page);
  EXPECT_EQ(engine.is_dirty(), 1) << "a recovery copy is not a save";
  engine.mark_saved();
  EXPECT_EQ(engine.is_dirty(), 0);
}

TEST_F(EngineTest, MoreFontsRelayoutAndDirtyEveryStrip) {
  open("run_attributes.udf");
  engine.dirty_strips(0);
  // With no face waiting the count is 0, yet the call still dirties strips, as the next check
  // shows.
  EXPECT_EQ(engine.load_more_fonts(), 0);
  EXPECT_FALSE(engine.dirty_strips(0).empty());
  engine.dirty_strips(0);
  // A face under a new key is one gained; the same key again replaces it.
  const auto face = read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  engine.add_font("DejaVu Sans", false, false, face);
  engine.add_font("dejavu sans", false, false, face);
  // Keys ignore case, so both spellings name the same face and the two calls gain one.
  EXPECT_EQ(engine.load_more_fonts(), 1);
  EXPECT_NE(engine.font_families().find(R"("dejavu sans")"), std::string::npos);
  EXPECT_FALSE(engine.dirty_strips(0).empty());
}

// The page opens a document before the faces of its own families arrive:
// opening without layout, adding those faces and then settling must give
// the pages an engine with every face from the start lays out, and nothing
// before the settle may lay out.
TEST(EngineOpenUnlaid, FacesAddedBeforeTheFirstLayoutAreLaidOutOnce) {
  // The style flags come from the file name: "BoldItalic" contains both words and sets both flags,
  // "Regular" sets neither.
  const auto arial_faces = [](Engine& engine) {
    for (const char* file : {"Regular", "Bold", "Italic", "BoldItalic"}) {
      const std::string style = file;
      engine.add_font("arial", style.find("Bold") != std::string::npos, style.find("Italic") != std::string::npos,
                      read_file("/usr/share/fonts/truetype/liberation2/LiberationSans-" + style + ".ttf"));
    }
  };
  // The reference engine: it has every face before it opens the document, and its pages are what
  // the other one must arrive at.
  Engine all;
  add_render_faces(all);
  arial_faces(all);
  ASSERT_EQ(all.build_fonts(), 1);
  ASSERT_EQ(all.open(fixture("run_attributes.udf")), 0);

  Engine lazy;
  for (const char* file : {"Regular", "Bold", "Italic", "BoldItalic"}) {
    const std::string style = file;
    lazy.add_font("times new roman", style.find("Bold") != std::string::npos, style.find("Italic") != std::string::npos,
                  read_file("/usr/share/fonts/truetype/liberation2/LiberationSerif-" + style + ".ttf"));
  }
  ASSERT_EQ(lazy.build_fonts(), 1);
  ASSERT_EQ(lazy.open_unlaid(fixture("run_attributes.udf")), 0);
  // This reference is used until after settle(), so adding faces, a refused open and the settling
  // must all keep the same state object in place.
  const EngineState& s = *lazy.state_for_tests();
  EXPECT_TRUE(s.layout.pages.empty());
  // The families and the background module can be read before any layout, so a caller can learn
  // which faces to add while the document waits.
  EXPECT_NE(lazy.document_families().find("Arial"), std::string::npos);
  EXPECT_EQ(lazy.document_bg_module(), "");
  arial_faces(lazy);
  // Four styles of one family are four keys, and each counts as a face gained.
  EXPECT_EQ(lazy.load_more_fonts(), 4);
  EXPECT_TRUE(s.layout.pages.empty()) << "adding faces must not lay the document out";
  // A failed open keeps the waiting document as it was.
  EXPECT_EQ(lazy.open_unlaid(std::vector<std::uint8_t>{'P', 'K', 3, 4}), -1);
  EXPECT_TRUE(s.layout.pages.empty());

  // The first layout happens here, with the late faces already in the set.
  lazy.settle();
  // Fatal on purpose, because the loop below indexes both page lists with one counter.
  ASSERT_EQ(s.layout.pages.size(), all.state_for_tests()->layout.pages.size());
  for (std::size_t p = 0; p < s.layout.pages.size(); ++p) {
    EXPECT_EQ(s.layout.pages[p].hash(), all.state_for_tests()->layout.pages[p].hash()) << "page " << p;
  }
  EXPECT_EQ(s.strip_signatures.size(), s.layout.pages.size());
  // Equal hashes compare the layouts; this compares drawn pixels, so a face that measures right
  // but draws wrong would show.
  EXPECT_EQ(lazy.render_strip(0, 0), all.render_strip(0, 0));
  EXPECT_EQ(lazy.n_pages(), all.n_pages());

  // A new document is laid out at once, whatever waited before.
  ASSERT_EQ(lazy.open_unlaid(fixture("tables.udf")), 0);
  ASSERT_EQ(lazy.new_document(), 0);
  EXPECT_FALSE(lazy.state_for_tests()->layout.pages.empty());
}

TEST_F(EngineTest, SaveRepairsTheOpenDocumentButNeitherRelayoutsNorClearsDirty) {
  open("tables.udf");
  // The fixture's cell paragraphs have no side indents: saving gives them
  // those of new cells, in the file and in the open document alike.
  const auto& first_cell = state().editor.doc.elements[0].table()->rows[0].cells[0];
  // Shows that the fixture still needs the repair. The reference points into the open document, so
  // the same paragraph is read again after the save.
  ASSERT_EQ(first_cell.children[0].paragraph()->left_indent, 0.0f);
  const auto pages_before = state().layout.pages.size();
  // A copy, not a reference, since it must hold the runs as they were before saving.
  const auto runs_before = state().layout.pages[0].runs;
  const auto saved = engine.save();
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(first_cell.children[0].paragraph()->left_indent, 3.0f);
  EXPECT_EQ(first_cell.children[0].paragraph()->right_indent, 1.0f);
  auto reread = udf_io::parse_udf(saved);
  ASSERT_TRUE(reread.ok());
  // The bytes and the open document must carry the same repair, or reopening the file would give a
  // different document.
  EXPECT_EQ(reread->elements, state().editor.doc.elements);
  EXPECT_EQ(state().layout.pages.size(), pages_before);
  EXPECT_EQ(state().layout.pages[0].runs, runs_before) << "saving lays nothing out";
  // The repair is no edit: it neither marks the document dirty nor leaves an undo step.
  EXPECT_EQ(engine.is_dirty(), 0);
  EXPECT_EQ(engine.can_undo(), 0);

  // An old "auto" page-number setting never reaches the file.
  open("header_footer_page_break.udf");
  auto& editor = state().editor;
  // The footer is the last of the document's elements.
  const std::size_t footer = editor.doc.elements.size() - 1;
  editor.change_element(footer, [](udf_model::Element& e) { e.container()->attrs["pageNumber-spec"] = "auto"; });
  editor.dirty = true;
  const auto repaired = engine.save();
  ASSERT_FALSE(repaired.empty());
  EXPECT_NE(editor.doc.elements[footer].container()->attrs.find("pageNumber-spec")->second, "auto");
  // save() leaves the flag as it found it, here set by hand; mark_saved is the call that clears
  // it.
  EXPECT_EQ(engine.is_dirty(), 1) << "the page clears it once the file is written";
}

TEST_F(EngineTest, SetPageKeepsCodesThatDoNotFitAndZeroesLengthsThatAreNoNumbers) {
  open("tables.udf");
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The arguments run media, orientation, left, right, top, bottom, header offset, footer offset,
  // the order of the keys in the answer.
  engine.set_page(2, 0, 10, 20, 30, 40, 5, 6);
  EXPECT_EQ(engine.page_format(),
            R"({"media":2,"orient":0,"left":10.0000,"right":20.0000,"top":30.0000,"bottom":40.0000,"headerOff":5.0000,"footerOff":6.0000})");
  EXPECT_GT(engine.geometry(Geometry::page_w), engine.geometry(Geometry::page_h)) << "laid out in landscape";
  EXPECT_EQ(engine.is_dirty(), 1);
  // 257 cut to a byte would be A4; -1 would be 255.
  engine.set_page(257, -1, inf, -inf, nan, -5, 7, 0);
  EXPECT_EQ(engine.page_format(),
            R"({"media":2,"orient":0,"left":0.0000,"right":0.0000,"top":0.0000,"bottom":0.0000,"headerOff":7.0000,"footerOff":0.0000})");
  // Each set_page call is one undo step, so two undos lead back to the page the file was opened
  // with.
  state().editor.undo();
  state().editor.undo();
  EXPECT_EQ(engine.page_format(),
            R"({"media":1,"orient":1,"left":42.5200,"right":42.5200,"top":42.5200,"bottom":42.5200,"headerOff":20.0000,"footerOff":20.0000})");
}

TEST_F(EngineTest, SetBgImageFromItsSettingText) {
  namespace k = udf_model::bg_image;
  ASSERT_EQ(engine.open(with_background({{std::string(k::kData), "iVBORw0KGgo="}})), 0);
  // Margins in centimetres become whole points; "~keep~" keeps the picture.
  engine.set_bg_image("1|2|0|x||~keep~");
  EXPECT_EQ(engine.bg_state(), R"({"has":1,"source":"","hasData":1,"l":0.99,"r":1.98,"u":0.00,"b":0.00})");
  EXPECT_EQ(state().editor.doc.page.bg_image->find(k::kData)->second, "iVBORw0KGgo=");
  EXPECT_EQ(engine.is_dirty(), 1);
  // A built-in module takes the place of a picture.
  engine.set_bg_image("0|0|0|0|/resources/modules/adalet/1.png|~keep~");
  EXPECT_EQ(engine.bg_state(),
            R"({"has":1,"source":"/resources/modules/adalet/1.png","hasData":0,"l":0.00,"r":0.00,"u":0.00,"b":0.00})");
  EXPECT_EQ(engine.document_bg_module(), "adalet");
  engine.set_bg_image("");
  EXPECT_EQ(engine.bg_state(), R"({"has":0})");
  // Removing the background is an undo step like other changes, so one undo brings a background
  // back.
  state().editor.undo();
  EXPECT_NE(engine.bg_state(), R"({"has":0})");
}

TEST_F(EngineTest, FontCoversAsksTheFaceOfTheSelection) {
  // The fonts are built at this point, so the 0 comes from the missing document alone.
  EXPECT_EQ(engine.font_covers('A'), 0) << "no document";
  ASSERT_EQ(engine.new_document(), 0);
  // U+011F is an assigned letter and U+0378 is unassigned. The rest are no characters: both ends
  // of the surrogate range, the first value past U+10FFFF, and negative or extreme integers.
  const struct {
    std::int32_t code_point;
    std::int32_t covered;
  } cases[] = {{'A', 1}, {0x011F, 1}, {0x0378, 0}, {0xD800, 0}, {0xDFFF, 0}, {0x110000, 0}, {-1, 0},
               {std::numeric_limits<std::int32_t>::min(), 0}, {std::numeric_limits<std::int32_t>::max(), 0}};
  for (const auto& c : cases) EXPECT_EQ(engine.font_covers(c.code_point), c.covered) << c.code_point;
  // A family the set does not hold resolves to the default face.
  auto& editor = state().editor;
  // Starting from the caret's effective style changes the family alone, and the typing style then
  // stands in for it at the caret.
  auto style = editor.effective_caret_style();
  style.family = "Yok Böyle";
  editor.typing_style = style;
  EXPECT_EQ(engine.font_covers('A'), 1);
}

}  // namespace
}  // namespace editor_wasm
