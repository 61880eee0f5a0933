// Built only for wasm32: the page renderer inside the engine module's
// toolchain, driven from Node. Node hands over font files and a UDF file,
// the module lays the document out with them and renders pages or strips on
// request, so that a test can compare the module's pixels with the native
// program's and a benchmark can time the module. (The document comes as a
// file written natively rather than from the generator, so that both sides
// surely lay out the same document.)
//
// Exports (all numbers; text and bytes through memory from render_alloc):
//   render_alloc(len) -> address
//   render_add_face(family, family_len, bold, italic, bytes, bytes_len)
//   render_register_module(reference, reference_len, bytes, bytes_len) -> 1
//       when the module is registered (the page registers the background
//       module its document names, as the module carries none built in)
//   render_open(udf, udf_len) -> page count of the laid-out document, 0 when
//       the file does not open
//   render_region(page, scale, first_row, end_row, times) -> FNV-1a 64 of the
//       last canvas's pixels, rendered `times` times with one glyph cache
//   render_paint(page, scale, first_row, end_row, times) -> rows of the last
//       canvas, which is kept; rendered as render_region does, not hashed
//   render_last_hash() -> FNV-1a 64 of the canvas render_paint kept
//   render_page_rows(scale) -> pixel rows of a whole page
//   render_signatures(page, scale, times) -> number of strips
//   render_clear_glyphs()
//   render_clear_pictures() empties the background and picture caches
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "layout/document.h"
#include "snapshot/background.h"
#include "snapshot/fontset.h"
#include "snapshot/image_scale.h"
#include "snapshot/page_render.h"
#include "snapshot/strip_signatures.h"
#include "udf_io/read.h"
#include "wasm_module.h"

namespace {

struct State {
  std::vector<snapshot::fontset::FaceBytes> faces;
  snapshot::fontset::FontSet fonts;
  std::optional<layout::LayoutResult> layout;
  snapshot::GlyphCache cache;
  std::optional<snapshot::Canvas> last;
};

State& state() { return wasm_module::state<State>(); }

std::uint64_t fnv1a(const snapshot::Canvas& canvas) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const std::uint8_t b : canvas.pixels()) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

using wasm_module::at;

}  // namespace

extern "C" {

__attribute__((export_name("render_alloc"))) std::uint32_t render_alloc(std::uint32_t len) {
  state();
  return wasm_module::alloc(len);
}

__attribute__((export_name("render_add_face"))) void render_add_face(std::uint32_t family, std::uint32_t family_len,
                                                                      std::int32_t bold, std::int32_t italic,
                                                                      std::uint32_t bytes, std::uint32_t bytes_len) {
  state().faces.push_back(wasm_module::take_face(family, family_len, bold != 0, italic != 0, bytes, bytes_len));
}

__attribute__((export_name("render_register_module"))) std::uint32_t render_register_module(
    std::uint32_t reference, std::uint32_t reference_len, std::uint32_t bytes, std::uint32_t bytes_len) {
  state();
  const bool registered =
      snapshot::register_bg_module(std::string_view(reinterpret_cast<const char*>(at(reference)), reference_len),
                                   std::vector<std::uint8_t>(at(bytes), at(bytes) + bytes_len));
  std::free(reinterpret_cast<void*>(reference));
  std::free(reinterpret_cast<void*>(bytes));
  return registered ? 1 : 0;
}

__attribute__((export_name("render_open"))) std::uint32_t render_open(std::uint32_t udf, std::uint32_t udf_len) {
  State& s = state();
  s.fonts = snapshot::fontset::FontSet::from_bytes(std::move(s.faces));
  s.faces.clear();
  const auto doc = udf_io::parse_udf(std::span(at(udf), udf_len));
  std::free(reinterpret_cast<void*>(udf));
  if (!doc) return 0;
  layout::LayoutOptions options;
  options.sicil_alpha = layout::kModuleSicilAlpha;
  s.layout = layout::layout_document_with(*doc, s.fonts, options);
  return static_cast<std::uint32_t>(s.layout->pages.size());
}

__attribute__((export_name("render_region"))) std::uint64_t render_region(std::uint32_t page, float scale,
                                                                           std::int32_t first_row,
                                                                           std::int32_t end_row,
                                                                           std::uint32_t times) {
  State& s = state();
  if (!s.layout || page >= s.layout->pages.size()) return 0;
  std::uint64_t hash = 0;
  for (std::uint32_t i = 0; i < times; ++i) {
    const snapshot::Canvas canvas =
        snapshot::render_page_region(s.layout->pages[page], *s.layout, s.fonts, scale, s.cache, first_row, end_row);
    if (i + 1 == times) hash = fnv1a(canvas);
  }
  return hash;
}

__attribute__((export_name("render_paint"))) std::uint32_t render_paint(std::uint32_t page, float scale,
                                                                         std::int32_t first_row,
                                                                         std::int32_t end_row,
                                                                         std::uint32_t times) {
  State& s = state();
  if (!s.layout || page >= s.layout->pages.size()) return 0;
  for (std::uint32_t i = 0; i < times; ++i) {
    s.last.reset();
    s.last = snapshot::render_page_region(s.layout->pages[page], *s.layout, s.fonts, scale, s.cache, first_row, end_row);
  }
  return s.last ? s.last->height() : 0;
}

__attribute__((export_name("render_last_hash"))) std::uint64_t render_last_hash() {
  State& s = state();
  return s.last ? fnv1a(*s.last) : 0;
}

__attribute__((export_name("render_page_rows"))) std::uint32_t render_page_rows(float scale) {
  State& s = state();
  return s.layout ? snapshot::page_rows(*s.layout, scale) : 0;
}

__attribute__((export_name("render_signatures"))) std::uint32_t render_signatures(std::uint32_t page, float scale,
                                                                                   std::uint32_t times) {
  State& s = state();
  if (!s.layout || page >= s.layout->pages.size()) return 0;
  std::size_t strips = 0;
  for (std::uint32_t i = 0; i < times; ++i) {
    strips = snapshot::strip_signatures(s.layout->pages[page], *s.layout, scale).size();
  }
  return static_cast<std::uint32_t>(strips);
}

__attribute__((export_name("render_clear_glyphs"))) void render_clear_glyphs() { state().cache.clear(); }

__attribute__((export_name("render_clear_pictures"))) void render_clear_pictures() {
  snapshot::clear_bg_caches();
  snapshot::clear_image_caches();
}

}  // extern "C"
