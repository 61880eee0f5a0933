// Pictures, Code 39 barcodes and QR codes: inserting them at the caret,
// their boxes on the pages, and the pictures the barcode and QR dialogs
// preview.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "editor_core/media.h"
#include "editor_wasm/engine.h"
#include "editor_wasm/json_out.h"
#include "layout/code39.h"
#include "layout/qr.h"
#include "snapshot/barcode.h"
#include "snapshot/qr_image.h"

namespace editor_wasm {

namespace {

using editor_core::Editor;
using editor_core::Offset;

// Room at the caret below this many points does not limit a picture outside
// a table; in a cell the cell's own width does.
constexpr float kMinImageRoom = 40.0f;
constexpr float kImageGap = 2.0f;
constexpr float kCellPadding = 4.0f;
constexpr float kMinCellLimit = 8.0f;
constexpr float kMinQrSide = 11.0f;
constexpr float kMaxQrSide = 300.0f;
constexpr std::uint32_t kQrInsertModulePixels = 8;
constexpr std::uint32_t kQrPreviewModulePixels = 6;

Offset offset_arg(const Editor& editor, std::int32_t value) {
  if (value < 0) return 0;
  return std::min<Offset>(static_cast<Offset>(value), editor.doc.text.size());
}

// The widest a picture inserted at the caret may be, in points; 0 for no
// limit of the caret's own (the editor still keeps it within the page).
float image_width_limit(const EngineState& state) {
  const auto place = state.caret_index.caret(state.editor.caret);
  if (!place) return 0.0f;
  // Half a point into the caret's line, a point above its bottom: inside the
  // cell the caret stands in, never on its edge.
  const auto cell = state.caret_index.cell_bounds_at(place->page, place->x + 0.5f, place->top + place->height - 1.0f);
  if (cell) {
    const float room = cell->second - place->x - kImageGap;
    if (room >= kMinImageRoom) return room;
    return std::max(cell->second - cell->first - kCellPadding, kMinCellLimit);
  }
  const float room = state.layout.page_width - state.layout.margin_right - place->x - kImageGap;
  return room >= kMinImageRoom ? room : 0.0f;
}

}  // namespace

void Engine::insert_image(std::string_view data, float width, float height) {
  edit([&](EngineState& s) {
    editor_core::insert_image_max(s.editor, data, width, height, image_width_limit(s));
    return true;
  });
}

std::string Engine::image_box(std::int32_t offset) {
  auto doc = document_.borrow();
  if (!doc->has_value()) return {};
  const EngineState& state = **doc;
  const Offset at = offset_arg(state.editor, offset);
  for (std::size_t page = 0; page < state.layout.pages.size(); ++page) {
    for (const auto& box : state.layout.pages[page].images) {
      if (box.offset != at) continue;
      JsonOut json;
      json.begin_object();
      json.key("x").number(box.x, 2);
      json.key("y").number(box.y, 2);
      json.key("w").number(box.w, 2);
      json.key("h").number(box.h, 2);
      json.key("page").integer(static_cast<std::int64_t>(page));
      json.end_object();
      return json.take();
    }
  }
  return {};
}

void Engine::image_border(std::int32_t offset) {
  edit([&](EngineState& s) {
    editor_core::toggle_image_border(s.editor, offset_arg(s.editor, offset));
    return true;
  });
}

void Engine::resize_image(std::int32_t offset, float width, float height) {
  edit([&](EngineState& s) {
    editor_core::resize_image(s.editor, offset_arg(s.editor, offset), width, height);
    return true;
  });
}

void Engine::wrap_image(std::int32_t offset, std::int32_t side) {
  edit([&](EngineState& s) {
    editor_core::wrap_image_in_table(s.editor, offset_arg(s.editor, offset), side == 0);
    return true;
  });
}

void Engine::insert_barcode(std::string_view text) {
  edit([&](EngineState& s) {
    editor_core::insert_barcode(s.editor, text);
    return true;
  });
}

std::int32_t Engine::barcode_ok(std::string_view text) { return layout::code39::is_encodable(text) ? 1 : 0; }

std::string Engine::barcode_preview(std::string_view text) {
  auto fonts = fonts_.borrow();
  if (!fonts->has_value()) return {};
  auto picture = snapshot::barcode_png_base64(text, **fonts);
  return picture ? std::move(picture->png_base64) : std::string();
}

void Engine::insert_qr(std::string_view text, float side) {
  // A clamped NaN is still NaN: a picture of no size. Nothing is inserted.
  if (std::isnan(side)) return;
  const float points = std::clamp(side, kMinQrSide, kMaxQrSide);
  {
    auto fonts = fonts_.borrow();
    auto doc = document_.borrow();
    if (!fonts->has_value() || !doc->has_value()) return;
  }
  const auto picture = snapshot::qr_png_base64(text, kQrInsertModulePixels);
  if (!picture) return;
  edit([&](EngineState& s) {
    editor_core::insert_image_exact(s.editor, *picture, points, points);
    return true;
  });
}

std::int32_t Engine::qr_ok(std::string_view text) {
  auto doc = document_.borrow();
  if (!doc->has_value()) return 0;
  return layout::qr::encode(text) ? 1 : 0;
}

std::string Engine::qr_preview(std::string_view text) {
  return snapshot::qr_png_base64(text, kQrPreviewModulePixels).value_or(std::string());
}

}  // namespace editor_wasm
