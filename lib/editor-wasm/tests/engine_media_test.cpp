// Pictures, barcodes and QR codes through the engine, run natively: the room
// a picture gets at the caret, the QR side and its picture, the offsets the
// page passes, and the dialogs' previews read back by zbarimg.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

#include "base/number_text.h"
#include "editor_core/tables.h"
#include "editor_wasm/engine.h"
#include "engine_support.h"
#include "layout/qr.h"
#include "snapshot/base64.h"
#include "snapshot/canvas.h"
#include "snapshot/image_decode.h"
#include "snapshot/image_encoding.h"

namespace editor_wasm {
namespace {

constexpr std::int32_t kMinI32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMaxI32 = std::numeric_limits<std::int32_t>::max();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// A 4 × 2 picture as the page sends it.
std::string small_png() {
  return snapshot::base64_encode(snapshot::encode_png_rgb(snapshot::Canvas(4, 2)));
}

const udf_model::Inline::Element* find_object(const std::vector<udf_model::Element>& elements, std::string_view name) {
  for (const auto& element : elements) {
    if (const auto* p = element.paragraph()) {
      for (const auto& item : p->inlines) {
        if (const auto* e = item.element(); e != nullptr && e->name == name) return e;
      }
    } else if (const auto* table = element.table()) {
      for (const auto& row : table->rows) {
        for (const auto& cell : row.cells) {
          if (const auto* e = find_object(cell.children, name)) return e;
        }
      }
    }
  }
  return nullptr;
}

double attr_number(const udf_model::Inline::Element& e, const char* key) {
  const auto it = e.attrs.find(std::string_view(key));
  if (it == e.attrs.end()) return -1;
  return base::parse_f64(it->second).value_or(-1);
}

// Standard output of a shell command; none when it fails.
std::optional<std::string> capture(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return std::nullopt;
  std::string out;
  char buf[4096];
  while (const std::size_t n = std::fread(buf, 1, sizeof buf, pipe.get())) out.append(buf, n);
  if (::pclose(pipe.release()) != 0) return std::nullopt;
  return out;
}

// What zbarimg reads in the Base64 PNG, surrounded by a white border (a
// barcode picture has no quiet zone of its own).
std::optional<std::string> zbar_read(const std::string& png_base64) {
  const auto path =
      std::filesystem::temp_directory_path() / ("tavrin-engine-media-" + std::to_string(::getpid()) + ".png");
  const auto bytes = snapshot::base64_decode(png_base64);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  auto read = capture("convert '" + path.string() + "' -bordercolor white -border 40 png:- | zbarimg --raw -q - 2>/dev/null");
  std::filesystem::remove(path);
  return read;
}

class EngineMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::add_render_faces(engine);
    ASSERT_EQ(engine.build_fonts(), 1);
  }
  EngineState& state() { return *engine.state_for_tests(); }
  editor_core::Editor& editor() { return state().editor; }
  const udf_model::Inline::Element* object(std::string_view name = "image") {
    return find_object(editor().doc.elements, name);
  }
  float content_width() { return state().layout.page_width - state().layout.margin_left - state().layout.margin_right; }

  Engine engine;
};

TEST(EngineMediaNeutral, WithoutADocument) {
  Engine engine;
  EXPECT_EQ(engine.image_box(0), "");
  EXPECT_EQ(engine.qr_ok("a"), 0);
  EXPECT_EQ(engine.barcode_preview("ABC"), "") << "no font set";
  engine.insert_image(small_png(), 10, 10);
  engine.insert_qr("a", 50);
  engine.insert_barcode("ABC");
  EXPECT_FALSE(engine.has_document());
  // The dialogs' checks and the QR preview need no document.
  EXPECT_EQ(engine.barcode_ok("abc-12"), 1);
  for (const char* bad : {"", "A*B", "ç", "\xff"}) EXPECT_EQ(engine.barcode_ok(bad), 0) << bad;
  EXPECT_NE(engine.qr_preview("a"), "");
  EXPECT_EQ(engine.qr_preview(""), "");
  EXPECT_EQ(engine.qr_preview(std::string(layout::qr::kMaxTextBytes + 1, 'x')), "");
}

// Outside a table the picture is held to the room left on the line when
// that is at least 40 points, and otherwise only to the page.
TEST_F(EngineMediaTest, PictureWidthOutsideATable) {
  struct Case {
    float before_margin;  // where the caret stands: points before the right margin
    float width;
    float expected;  // < 0: the room at the caret
  } cases[] = {
      {30, 100, 100},  // 28 points of room limit nothing
      {60, 100, -1},   // 58 points do
      {60, 50, 50},    // a smaller picture keeps its size
      {0, 100, 100},   // the caret on the margin
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before_margin);
    ASSERT_EQ(engine.new_document(), 0);
    // The caret at the end of a right-aligned line stands at its right indent.
    engine.insert("abc");
    engine.format(12);
    engine.set_indents(kNaN, c.before_margin, kNaN);
    const auto place = state().caret_index.caret(editor().caret);
    ASSERT_TRUE(place);
    const float room = state().layout.page_width - state().layout.margin_right - place->x - 2;
    ASSERT_NEAR(room, c.before_margin - 2, 0.5) << "the fixture puts the caret there";
    engine.insert_image(small_png(), c.width, c.width / 2);
    const auto* image = object();
    ASSERT_NE(image, nullptr);
    const float expected = c.expected < 0 ? room : c.expected;
    EXPECT_NEAR(attr_number(*image, "width"), expected, 0.051);
    EXPECT_NEAR(attr_number(*image, "height"), expected / 2, 0.051) << "proportions kept";
  }
  // At the left margin the room is the content width less 2.
  ASSERT_EQ(engine.new_document(), 0);
  engine.insert_image(small_png(), 5000, 100);
  EXPECT_NEAR(attr_number(*object(), "width"), content_width() - 2, 0.051);
}

// In a cell: the room to the cell's right edge when it is at least 40
// points, else the cell's width less 4.
TEST_F(EngineMediaTest, PictureWidthInATableCell) {
  for (const std::uint64_t columns : {2u, 12u}) {
    SCOPED_TRACE(columns);
    ASSERT_EQ(engine.new_document(), 0);
    editor_core::tables::insert_table(editor(), 1, columns);
    engine.set_caret(static_cast<std::int32_t>(editor().caret));
    engine.insert(" ");
    engine.backspace();  // a relayout with the caret in the first cell
    const auto place = state().caret_index.caret(editor().caret);
    ASSERT_TRUE(place);
    const auto cell = state().caret_index.cell_bounds_at(place->page, place->x + 0.5f, place->top + place->height - 1);
    ASSERT_TRUE(cell) << "the caret stands in the first cell";
    const float room = cell->second - place->x - 2;
    const float expected = room >= 40 ? room : cell->second - cell->first - 4;
    EXPECT_EQ(room >= 40, columns == 2);
    engine.insert_image(small_png(), 400, 200);
    const auto* image = object();
    ASSERT_NE(image, nullptr);
    EXPECT_NEAR(attr_number(*image, "width"), expected, 0.051);
    EXPECT_NEAR(attr_number(*image, "height"), expected / 2, 0.051);
  }
}

TEST_F(EngineMediaTest, QrSideIsClampedAndItsPictureHoldsTheSymbol) {
  const struct {
    float side;
    double expected;  // < 0: nothing inserted
  } cases[] = {{5, 11}, {500, 300}, {120, 120}, {-kInf, 11}, {kInf, 300}, {kNaN, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    ASSERT_EQ(engine.new_document(), 0);
    const auto entries = editor().undo_count();
    engine.insert_qr("https://www.uyap.gov.tr", c.side);
    const auto* image = object();
    if (c.expected < 0) {
      EXPECT_EQ(image, nullptr);
      EXPECT_EQ(editor().undo_count(), entries);
      continue;
    }
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(attr_number(*image, "width"), c.expected);
    EXPECT_EQ(attr_number(*image, "height"), c.expected);
    const auto picture = snapshot::decode_base64_image(image->attrs.find(std::string_view("imageData"))->second);
    ASSERT_TRUE(picture.ok());
    EXPECT_EQ(picture->width, (layout::qr::encode("https://www.uyap.gov.tr")->size + 8) * 8) << "8 pixels a module";
  }
  // Texts the code cannot hold insert nothing.
  ASSERT_EQ(engine.new_document(), 0);
  EXPECT_EQ(engine.qr_ok(""), 0);
  EXPECT_EQ(engine.qr_ok(std::string(layout::qr::kMaxTextBytes + 1, 'x')), 0);
  EXPECT_EQ(engine.qr_ok("Çağrı"), 1);
  engine.insert_qr("", 50);
  engine.insert_qr(std::string(layout::qr::kMaxTextBytes + 1, 'x'), 50);
  EXPECT_EQ(object(), nullptr);
  EXPECT_EQ(editor().undo_count(), 0u);
}

TEST_F(EngineMediaTest, PreviewsReadBackWithZbar) {
  ASSERT_EQ(engine.new_document(), 0);
  const auto barcode = engine.barcode_preview("tr-2024");
  ASSERT_NE(barcode, "");
  const auto read = zbar_read(barcode);
  ASSERT_TRUE(read) << "zbarimg found no symbol (are zbar-tools and imagemagick installed?)";
  EXPECT_EQ(read->substr(0, 7), "TR-2024") << *read;  // then the check character
  EXPECT_EQ(engine.barcode_preview("a*b"), "");

  for (const std::string& text : {std::string("Tavrin"), std::string("Esas No: 2024/15 — ğüşıöç")}) {
    const auto qr = engine.qr_preview(text);
    const auto picture = snapshot::decode_base64_image(qr);
    ASSERT_TRUE(picture.ok());
    EXPECT_EQ(picture->width, (layout::qr::encode(text)->size + 8) * 6) << "6 pixels a module";
    EXPECT_EQ(zbar_read(qr).value_or("?"), text + "\n");
  }
}

TEST_F(EngineMediaTest, PictureOffsetsFromThePage) {
  ASSERT_EQ(engine.new_document(), 0);
  engine.insert_image(small_png(), 80, 40);
  ASSERT_NE(object(), nullptr);
  const auto at = static_cast<std::int32_t>(object()->start);
  ASSERT_EQ(at, 0);
  // The box: the layout's, two decimals; a negative offset is 0; any other
  // offset has no box.
  const auto& box = state().layout.pages[0].images.at(0);
  char expected[160];
  std::snprintf(expected, sizeof expected, R"({"x":%.2f,"y":%.2f,"w":%.2f,"h":%.2f,"page":0})", box.x, box.y, box.w, box.h);
  EXPECT_EQ(engine.image_box(0), expected);
  EXPECT_EQ(engine.image_box(-7), expected);
  EXPECT_EQ(engine.image_box(kMinI32), expected);
  EXPECT_EQ(engine.image_box(1), "");
  EXPECT_EQ(engine.image_box(kMaxI32), "");

  engine.image_border(kMinI32);
  EXPECT_EQ(object()->attrs.find(std::string_view("imageBorder"))->second, "true");
  engine.image_border(-1);
  EXPECT_FALSE(object()->attrs.contains(std::string_view("imageBorder")));
  engine.resize_image(-3, 50, kNaN);
  EXPECT_EQ(attr_number(*object(), "width"), 50);
  EXPECT_EQ(attr_number(*object(), "height"), 8) << "the editor's least side";
  // Past the text: no picture there, nothing changes.
  const auto before = editor().doc;
  engine.resize_image(kMaxI32, 10, 10);
  engine.image_border(kMaxI32);
  engine.wrap_image(kMaxI32, 0);
  EXPECT_EQ(editor().doc, before);
  // Side 0 puts the picture in the left cell, any other side in the right.
  for (const std::int32_t side : {0, 1, -5}) {
    SCOPED_TRACE(side);
    ASSERT_EQ(engine.new_document(), 0);
    engine.insert_image(small_png(), 80, 40);
    engine.wrap_image(-1, side);
    ASSERT_EQ(editor().doc.elements.size(), 2u);
    const auto* table = editor().doc.elements[0].table();
    ASSERT_NE(table, nullptr);
    const std::size_t picture_cell = side == 0 ? 0 : 1;
    EXPECT_NE(find_object(table->rows.at(0).cells.at(picture_cell).children, "image"), nullptr);
    EXPECT_EQ(find_object(table->rows.at(0).cells.at(1 - picture_cell).children, "image"), nullptr);
  }
}

TEST_F(EngineMediaTest, BarcodeGoesInAsItsText) {
  ASSERT_EQ(engine.new_document(), 0);
  engine.insert_barcode("abc-1");
  const auto* barcode = object("barcode");
  ASSERT_NE(barcode, nullptr);
  EXPECT_EQ(barcode->attrs.find(std::string_view("barcodeData"))->second, "abc-1");
  EXPECT_EQ(state().layout.pages[0].images.size(), 1u) << "laid out";
}

}  // namespace
}  // namespace editor_wasm
