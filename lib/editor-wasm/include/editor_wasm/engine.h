// The engine module's state and the bodies of its exports, as plain engine
// code: the module's `extern "C"` functions only decode their arguments and
// call these, so that the same calls run natively (tests, the script runner)
// and inside the module, and give the same answers.
//
// Three state cells live for the module's life: the faces the page handed
// over and not yet built into a set, the font set, and the open document.
// Each is borrowed for the span of one call; finding a cell already borrowed
// means an export was entered from inside another, which the single-threaded
// page never does, so it is a broken invariant (panic).
//
// Without a document (or, for what lays out, without a font set) every call
// does nothing and answers its neutral value. Answers that carry bytes or
// JSON are returned as owned buffers; the module copies them out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor_core/editor.h"
#include "layout/caret_index.h"
#include "layout/options.h"
#include "layout/page.h"
#include "snapshot/fontset.h"
#include "snapshot/glyph_cache.h"

namespace editor_wasm {

// The strip height of the page's canvases, in pixels.
inline constexpr std::int32_t kStripHeight = 64;
// Render resolution limits, pixels per point.
inline constexpr float kMinScale = 0.3f;
inline constexpr float kMaxScale = 6.0f;

// The layout options a document opens with: module opacity of the registry
// number whatever the build, verification footer on, standard rendering.
layout::LayoutOptions opening_options(bool optimized = false);

// The open document and everything derived from it.
struct EngineState {
  explicit EngineState(udf_model::Document document) : editor(std::move(document)) {}

  editor_core::Editor editor;
  layout::LayoutOptions options = opening_options();
  layout::LayoutResult layout;
  layout::CaretIndex caret_index;
  // One list of 64-row strip signatures per page: what the page was last
  // told it has; an empty list means every strip of the page is dirty.
  std::vector<std::vector<std::uint64_t>> strip_signatures;
  float scale = 1.0f;
  bool show_marks = false;
  snapshot::GlyphCache glyph_cache;
};

// Reports an export entered from inside another (a broken invariant).
[[noreturn]] void state_cell_reentered();

// A value guarded against re-entry.
template <class T>
class Cell {
 public:
  class Borrow {
   public:
    explicit Borrow(Cell& cell) : cell_(cell) {
      if (cell_.busy_) state_cell_reentered();
      cell_.busy_ = true;
    }
    ~Borrow() { cell_.busy_ = false; }
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    T& operator*() const { return cell_.value_; }
    T* operator->() const { return &cell_.value_; }

   private:
    Cell& cell_;
  };
  Borrow borrow() { return Borrow(*this); }
  bool busy() const { return busy_; }

 private:
  T value_{};
  bool busy_ = false;
};

// Page geometry read from the current layout (points).
enum class Geometry { page_w, page_h, margin_left, margin_right, margin_top, margin_bottom, body_top, body_bottom };

class Engine {
 public:
  // ---- Document ----
  // 0 opened; -1 when the bytes are not a UDF file or there is no font set
  // (the state is then untouched).
  std::int32_t open(std::span<const std::uint8_t> udf);
  std::int32_t new_document();
  // The document as a UDF file; empty on failure or without a document.
  // Table-cell indents and old page-number settings are repaired in the
  // document itself first (no undo entry, no relayout, the dirty flag kept).
  std::vector<std::uint8_t> save();
  // The document written with the fastest compression; empty on failure or
  // without a document. Changes nothing.
  std::vector<std::uint8_t> save_fast();
  void mark_saved();
  std::int32_t is_dirty();
  std::int32_t can_undo();
  std::int32_t can_redo();
  // -1 without a document.
  std::int32_t n_pages();
  void set_mode(std::int32_t optimized);
  void toggle_marks();
  std::int32_t state_marks();
  void undo_group(std::int32_t begin);

  // ---- Fonts ----
  void add_font(std::string family, bool bold, bool italic, std::span<const std::uint8_t> bytes);
  std::int32_t build_fonts();
  // The pending faces joined to the set (a set built when there is none);
  // with a document, relayout and every strip dirty. Answers the number of
  // face keys the set gained.
  std::int32_t load_more_fonts();
  std::string font_families();
  std::string document_families();
  // 1 when the face the selection's family and style resolve to (the set's
  // default face for a mixed family) has a glyph for the code point; 0 for
  // surrogates, values past U+10FFFF, and without fonts or a document.
  std::int32_t font_covers(std::int32_t code_point);

  // ---- Backgrounds ----
  // 1 registered; 0 for an id that names no built-in module, or one already
  // registered (the renderer keeps the first bytes it was given).
  std::int32_t add_bg_module(std::string_view id, std::vector<std::uint8_t> bytes);
  std::string document_bg_module();
  std::string bg_state();
  // The page background from its setting text ("left|right|top|bottom|
  // source|data"); an empty text removes it. One undo entry; relayout.
  void set_bg_image(std::string_view spec);

  // ---- Rendering ----
  void set_scale(float px_per_pt);
  float scale();
  // Packed u32 little-endian indices of the strips of `page` whose content
  // changed since they were last reported.
  std::vector<std::uint8_t> dirty_strips(std::int32_t page);
  // u32 LE width, u32 LE height, then RGBA rows; empty for a page or strip
  // that does not exist.
  std::vector<std::uint8_t> render_strip(std::int32_t page, std::int32_t strip);
  void invalidate();

  // ---- Geometry ----
  float geometry(Geometry which);
  // The page format as JSON; empty without a document.
  std::string page_format();
  // Paper size, orientation, margins and header and footer offsets (points).
  // A code that does not fit a byte keeps the current one; a length that is
  // not a finite number above 0 becomes 0. One undo entry; relayout.
  void set_page(std::int32_t media, std::int32_t orientation, float left, float right, float top, float bottom,
                float header_offset, float footer_offset);

  // Test access: whether a document is open and its state (no other call
  // may run while the reference is used).
  bool has_document();
  EngineState* state_for_tests();
  const snapshot::fontset::FontSet* font_set_for_tests();

 private:
  // Lays the open document out again and resizes the signature lists.
  void relayout(EngineState& state, const snapshot::fontset::FontSet& fonts);
  std::int32_t install(udf_model::Document document);

  Cell<std::vector<snapshot::fontset::FaceBytes>> pending_;
  Cell<std::optional<snapshot::fontset::FontSet>> fonts_;
  Cell<std::optional<EngineState>> document_;
};

}  // namespace editor_wasm
