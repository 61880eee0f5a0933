/*
 * Holds one open document with its layout, caret index and strip signatures, and answers the
 * page's calls on it. Faces are queued first and built into a font set, without which no document
 * can be installed. Changes to options, background, page format or later fonts go through
 * relayout, which renews the layout and resets or carries over the page signatures. dirty_strips
 * then compares those with what it last reported, and render_strip draws a strip as RGBA. Methods
 * borrow the font and document cells while they run, fonts before document where both are needed.
 */
#include "editor_wasm/engine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/number_text.h"
#include "base/panic.h"
#include "editor_core/page_setup.h"
#include "editor_core/table_selection.h"
#include "editor_wasm/setting_texts.h"
#include "editor_wasm/json_out.h"
#include "layout/document.h"
#include "snapshot/background.h"
#include "snapshot/page_render.h"
#include "snapshot/strip_signatures.h"
#include "udf_io/read.h"
#include "udf_io/write.h"
#include "udf_model/background.h"

namespace editor_wasm {

// Panics when a state cell is already in use. A method that still holds a borrow must therefore
// end it before calling another one that takes the same cell.
void state_cell_reentered() { base::panic("motor durumu başka bir çağrıda kullanılıyor"); }

namespace {

// 72 points to the inch divided by 2.54 cm to the inch.
constexpr double kPointsPerCm = 28.346457;

// Lowest byte first, built by shifts so that the host's byte order plays no part: 258 gives 2, 1,
// 0, 0.
void put_u32_le(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Drops quotation marks wherever they stand, not just a surrounding pair, so "a"b" becomes ab.
std::string without_quotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '"') out.push_back(c);
  }
  return out;
}

// An attribute as a length: what does not read, or reads as a value that is
// not finite, counts as 0.
double attr_number(const udf_model::AttrMap& attrs, std::string_view key) {
  const auto it = attrs.find(key);
  if (it == attrs.end()) return 0.0;
  const auto value = base::parse_f64(it->second);
  return value && std::isfinite(*value) ? *value : 0.0;
}

// Keeps the order of first appearance. Names are compared exactly, so two spellings that differ in
// case both stay.
void add_family(std::vector<std::string>& out, std::string_view family) {
  if (std::find(out.begin(), out.end(), family) == out.end()) out.emplace_back(family);
}

// Walks the elements in document order and recurses into table cells and containers, so a run is
// found at whatever depth it is nested.
void collect_families(const std::vector<udf_model::Element>& elements, std::vector<std::string>& out) {
  for (const auto& element : elements) {
    if (const auto* para = element.paragraph()) {
      for (const auto& item : para->inlines) {
        if (const auto* run = item.run()) add_family(out, run->style.family);
      }
    } else if (const auto* table = element.table()) {
      for (const auto& row : table->rows) {
        for (const auto& cell : row.cells) collect_families(cell.children, out);
      }
    } else if (const auto* box = element.container()) {
      collect_families(box->children, out);
    }
  }
}

}  // namespace

layout::LayoutOptions opening_options(bool optimized) {
  layout::LayoutOptions options;
  options.space_extra = 0.0f;
  options.line_height_scale = 1.0f;
  options.sicil_alpha = layout::kModuleSicilAlpha;
  // Only a starting value: relayout overwrites the region with the editor's before it lays
  // anything out.
  options.active_region = layout::LayoutOptions::kRegionBody;
  options.verification_footer = true;
  options.optimized = optimized;
  return options;
}

// ---- Document ----------------------------------------------------------------

void Engine::relayout(EngineState& state, const snapshot::fontset::FontSet& fonts, Pass pass) {
  // The region is taken from the editor on every pass: undo and redo can
  // change it without the interface knowing.
  state.options.active_region = state.editor.region;
  const auto& doc = state.editor.doc;
  if (pass == Pass::whole) {
    // Everything is laid out again, so the recorded touch has no more use. Left in place, it would
    // be applied by the next partial pass to a layout that already contains it.
    state.editor.clear_layout_touch();
    state.layout = layout::layout_document_memo(doc, fonts, state.options, state.show_marks, state.layout_memo);
    state.caret_index = layout::CaretIndex::in_place(state.layout);
    // The page signatures describe the old layout and are emptied. The strip signatures record
    // what the page was last told, so they are only resized, and dirty_strips can still pass over
    // strips that came out the same.
    state.page_signatures.assign(state.layout.pages.size(), {});
    state.strip_signatures.resize(state.layout.pages.size());
    return;
  }
  // The change is worked out before the touch is cleared, since touch is a reference and may point
  // at the editor's own record.
  const editor_core::LayoutTouch& touch = state.editor.layout_touch();
  const layout::LayoutChange change = layout::layout_change_of(touch);
  state.editor.clear_layout_touch();
  layout::RelayoutReport report;
  // The relayout adds the formatting marks to the pages it makes; the
  // reused ones keep theirs.
  state.layout = layout::relayout_document(std::move(state.layout), state.layout_memo, doc, fonts, state.options,
                                           state.show_marks, change, &report);
  // The old index is handed over and updated from the report, so this has to come after the
  // relayout that fills the report in.
  state.caret_index = layout::CaretIndex(state.layout, std::move(state.caret_index), report);

  // Signatures of reused pages stay (offsets, which moved, are not drawn);
  // pages made anew, and every page whose number run was redone, are
  // signed again when asked.
  const std::size_t count = state.layout.pages.size();
  auto& signed_pages = state.page_signatures;
  if (report.full || report.numbers_redone || signed_pages.empty()) {
    signed_pages.assign(count, {});
  } else if (report.first_page < report.end_page || report.page_shift != 0) {
    // Pages before first_page keep their place, and a page p from end_page on was page p -
    // page_shift. With 5 old pages, first_page 1, end_page 3 and page_shift 1, the 6 new pages
    // take signatures as follows: 0 from 0, and 3, 4, 5 from 2, 3, 4. Pages 1 and 2 stay empty and
    // are signed on demand.
    std::vector<std::vector<std::uint64_t>> moved(count);
    for (std::size_t p = 0; p < std::min(report.first_page, signed_pages.size()); ++p) {
      moved[p] = std::move(signed_pages[p]);
    }
    for (std::size_t p = report.end_page; p < count; ++p) {
      // Signed arithmetic, so that a shift larger than p gives a negative number the next test can
      // reject, not a huge index.
      const auto was = static_cast<std::ptrdiff_t>(p) - report.page_shift;
      if (was >= 0 && static_cast<std::size_t>(was) < signed_pages.size()) {
        moved[p] = std::move(signed_pages[static_cast<std::size_t>(was)]);
      }
    }
    signed_pages = std::move(moved);
  }
  // Both lists must end with one entry per page: dirty_strips checks its index against the page
  // count alone before using them.
  signed_pages.resize(count);
  // These are not shifted along with the pages. They belong to a page number, so content that
  // moved from page 2 to page 3 is compared with what was last reported for page 3.
  state.strip_signatures.resize(count);
}

// Returns -1 and leaves the open document as it is when no font set has been built. Otherwise the
// previous state is dropped before the new one is constructed, undo history and signatures
// included.
std::int32_t Engine::install(udf_model::Document document, bool lay_out) {
  auto fonts = fonts_.borrow();
  if (!fonts->has_value()) return -1;
  auto doc = document_.borrow();
  doc->reset();
  EngineState& state = doc->emplace(std::move(document));
  // The editor starts at offset 0, which in a document with a header lies
  // in the header's text; the caret belongs at the body's first place.
  state.editor.set_caret(0);
  // Set on each install, so a flag left by an earlier document that never settled does not carry
  // over to this one.
  first_layout_pending_ = !lay_out;
  if (lay_out) relayout(state, **fonts, Pass::whole);
  return 0;
}

std::int32_t Engine::open_file(std::span<const std::uint8_t> udf, bool lay_out) {
  {
    // This borrow ends with its block because install takes the same cell again. Checking here
    // also avoids parsing a file that could not be installed.
    auto fonts = fonts_.borrow();
    if (!fonts->has_value()) return -1;
  }
  auto parsed = udf_io::parse_udf(udf);
  // A file that does not parse returns before install, so the document already open survives.
  if (!parsed) return -1;
  return install(std::move(*parsed), lay_out);
}

std::int32_t Engine::open(std::span<const std::uint8_t> udf) { return open_file(udf, true); }

std::int32_t Engine::open_unlaid(std::span<const std::uint8_t> udf) { return open_file(udf, false); }

// Runs the first layout that open_unlaid put off. Further calls return at the flag, so it can be
// called repeatedly at no cost.
void Engine::settle() {
  if (!first_layout_pending_) return;
  auto fonts = fonts_.borrow();
  auto doc = document_.borrow();
  first_layout_pending_ = false;
  if (fonts->has_value() && doc->has_value()) relayout(**doc, **fonts, Pass::whole);
}

std::int32_t Engine::new_document() { return install(udf_model::Document::blank()); }

// Empty bytes mean no document or a failed write. The dirty flag is not touched here or in
// save_fast; mark_saved clears it, so a save whose bytes never reach storage still counts as
// unsaved.
std::vector<std::uint8_t> Engine::save() {
  auto doc = document_.borrow();
  if (!doc->has_value()) return {};
  editor_core::Editor& editor = (*doc)->editor;
  // Repairs written into the open document, so that what is on screen and
  // what was saved agree; the next edit lays them out.
  editor_core::tables::normalize_table_cells(editor);
  editor_core::repair_page_number_spec(editor);
  auto bytes = udf_io::write::write_udf(editor.doc);
  if (!bytes) return {};
  return std::move(*bytes);
}

// Writes the document as it stands, without the repairs save makes, and so does not alter what is
// open.
std::vector<std::uint8_t> Engine::save_fast() {
  auto doc = document_.borrow();
  if (!doc->has_value()) return {};
  auto bytes = udf_io::write::write_udf_fast((*doc)->editor.doc);
  if (!bytes) return {};
  return std::move(*bytes);
}

void Engine::mark_saved() {
  auto doc = document_.borrow();
  if (doc->has_value()) (*doc)->editor.dirty = false;
}

std::int32_t Engine::is_dirty() {
  auto doc = document_.borrow();
  return doc->has_value() && (*doc)->editor.dirty ? 1 : 0;
}

std::int32_t Engine::can_undo() {
  auto doc = document_.borrow();
  return doc->has_value() && (*doc)->editor.can_undo() ? 1 : 0;
}

std::int32_t Engine::can_redo() {
  auto doc = document_.borrow();
  return doc->has_value() && (*doc)->editor.can_redo() ? 1 : 0;
}

std::int32_t Engine::n_pages() {
  auto doc = document_.borrow();
  // -1 means no document, which leaves 0 free for an open one that has no pages laid out yet.
  if (!doc->has_value()) return -1;
  return static_cast<std::int32_t>(
      std::min<std::size_t>((*doc)->layout.pages.size(), std::numeric_limits<std::int32_t>::max()));
}

void Engine::set_mode(std::int32_t optimized) {
  auto fonts = fonts_.borrow();
  auto doc = document_.borrow();
  if (!fonts->has_value() || !doc->has_value()) return;
  (*doc)->options = opening_options(optimized != 0);
  // No edit took place, so the editor holds no touch from which a partial pass could learn of the
  // new options.
  relayout(**doc, **fonts, Pass::whole);
}

void Engine::toggle_marks() {
  auto fonts = fonts_.borrow();
  auto doc = document_.borrow();
  if (!fonts->has_value() || !doc->has_value()) return;
  EngineState& state = **doc;
  state.show_marks = !state.show_marks;
  relayout(state, **fonts, Pass::whole);
  // With the reported lists empty, dirty_strips names all strips of a page at its next call,
  // whether or not their signatures differ.
  for (auto& list : state.strip_signatures) list.clear();
}

std::int32_t Engine::state_marks() {
  auto doc = document_.borrow();
  return doc->has_value() && (*doc)->show_marks ? 1 : 0;
}

// Groups nest by depth, so a caller has to match each non-zero call with a later call passing 0.
void Engine::undo_group(std::int32_t begin) {
  auto doc = document_.borrow();
  if (!doc->has_value()) return;
  if (begin != 0) {
    // Opening past the deepest count would wrap the depth back to 0.
    if ((*doc)->editor.group_depth() == std::numeric_limits<std::uint32_t>::max()) return;
    (*doc)->editor.open_group();
  } else {
    (*doc)->editor.close_group();
  }
}

// ---- Fonts -------------------------------------------------------------------

void Engine::add_font(std::string family, bool bold, bool italic, std::span<const std::uint8_t> bytes) {
  auto pending = pending_.borrow();
  // The bytes are copied because the span may view a buffer the caller frees after the call. They
  // wait in the queue until build_fonts or load_more_fonts takes them.
  pending->push_back({std::move(family), bold, italic, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
}

std::int32_t Engine::build_fonts() {
  auto pending = pending_.borrow();
  auto fonts = fonts_.borrow();
  // The exchange leaves the queue empty, so a face is not loaded a second time by a later call.
  auto set = snapshot::fontset::FontSet::from_bytes(std::exchange(*pending, {}));
  const bool any = !set.empty();
  // The set replaces the previous one even when it is empty, in which case the answer is 0. An
  // open document is not laid out again here, unlike in load_more_fonts.
  fonts->emplace(std::move(set));
  return any ? 1 : 0;
}

std::int32_t Engine::load_more_fonts() {
  std::size_t gained = 0;
  {
    auto pending = pending_.borrow();
    auto fonts = fonts_.borrow();
    auto faces = std::exchange(*pending, {});
    if (fonts->has_value()) {
      // The answer is the growth of the set, not the length of the queue: if 3 faces were queued
      // and the set grew by 2, it is 2.
      const std::size_t before = (*fonts)->size();
      (*fonts)->add_from_bytes(std::move(faces));
      gained = (*fonts)->size() - before;
    } else {
      fonts->emplace(snapshot::fontset::FontSet::from_bytes(std::move(faces)));
      gained = (*fonts)->size();
    }
    auto doc = document_.borrow();
    // A document still waiting for its first layout gets it with these
    // faces when it settles.
    if (doc->has_value() && !first_layout_pending_) {
      // A new face can change the text's widths anywhere, so the whole document is laid out again
      // and the cleared lists below make all strips count as changed.
      relayout(**doc, **fonts, Pass::whole);
      for (auto& list : (*doc)->strip_signatures) list.clear();
    }
  }
  return static_cast<std::int32_t>(std::min<std::size_t>(gained, std::numeric_limits<std::int32_t>::max()));
}

std::string Engine::font_families() {
  auto fonts = fonts_.borrow();
  JsonOut json;
  json.begin_array();
  if (fonts->has_value()) {
    for (const auto& family : (*fonts)->families()) json.string(family);
  }
  json.end_array();
  return json.take();
}

std::string Engine::document_families() {
  auto doc = document_.borrow();
  JsonOut json;
  json.begin_array();
  if (doc->has_value()) {
    const auto& document = (*doc)->editor.doc;
    std::vector<std::string> families;
    // Families used by runs come first, in document order. Those named only by a style follow, and
    // a family found in both places is listed once.
    collect_families(document.elements, families);
    for (const auto& style : document.styles) {
      const auto it = style.attrs.find(std::string_view("family"));
      if (it != style.attrs.end()) add_family(families, it->second);
    }
    for (const auto& family : families) json.string(family);
  }
  json.end_array();
  return json.take();
}

std::int32_t Engine::font_covers(std::int32_t code_point) {
  auto fonts = fonts_.borrow();
  auto doc = document_.borrow();
  if (!fonts->has_value() || !doc->has_value()) return 0;
  // Surrogates and numbers beyond 0x10FFFF are not characters, so they are answered before the
  // cast to char32_t.
  if (code_point < 0 || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return 0;
  const snapshot::fontset::FontSet& set = **fonts;
  const editor_core::Editor& editor = (*doc)->editor;
  const auto family = editor.selection_family();
  // When the selection gives no family, the font set's default face is asked instead.
  const font::Font& face = family ? set.select(*family, editor.selection_all_bold(), editor.selection_all_italic())
                                  : set.select(set.default_key().family, set.default_key().bold,
                                               set.default_key().italic);
  const auto glyph = face.glyph_for_char(static_cast<char32_t>(code_point));
  // Glyph 0 is the missing-glyph shape in OpenType fonts, so a character mapped to it counts as
  // not covered.
  return glyph && *glyph != 0 ? 1 : 0;
}

// ---- Backgrounds -------------------------------------------------------------

std::int32_t Engine::add_bg_module(std::string_view id, std::vector<std::uint8_t> bytes) {
  return snapshot::register_bg_module(id, std::move(bytes)) ? 1 : 0;
}

// Gives an empty text alike for no document, no background, no source and a source that is not a
// built-in module.
std::string Engine::document_bg_module() {
  auto doc = document_.borrow();
  if (!doc->has_value()) return {};
  const auto& bg = (*doc)->editor.doc.page.bg_image;
  if (!bg) return {};
  const auto it = bg->find(udf_model::bg_image::kSource);
  if (it == bg->end()) return {};
  // The attribute can carry quotation marks as part of its value, so they are removed before the
  // lookup.
  const auto id = snapshot::bg_module_id(without_quotes(it->second));
  return id ? std::string(*id) : std::string();
}

std::string Engine::bg_state() {
  auto doc = document_.borrow();
  JsonOut json;
  json.begin_object();
  const udf_model::AttrMap* bg = nullptr;
  if (doc->has_value() && (*doc)->editor.doc.page.bg_image) bg = &*(*doc)->editor.doc.page.bg_image;
  if (bg == nullptr) {
    // Without a background the object is just {"has":0}; the other keys are left out, and a reader
    // has to look at this one first.
    json.key("has").integer(0).end_object();
    return json.take();
  }
  const auto source = bg->find(udf_model::bg_image::kSource);
  json.key("has").integer(1);
  json.key("source").string(source == bg->end() ? std::string() : without_quotes(source->second));
  // Tells only whether the data attribute is present, which keeps the picture itself out of the
  // answer.
  json.key("hasData").integer(bg->contains(udf_model::bg_image::kData) ? 1 : 0);
  // The margins are stored in points and reported in centimetres: 56.692914 is written as 2.00. An
  // unreadable one comes out as 0.00.
  json.key("l").number(attr_number(*bg, udf_model::bg_image::kLeftMargin) / kPointsPerCm, 2);
  json.key("r").number(attr_number(*bg, udf_model::bg_image::kRightMargin) / kPointsPerCm, 2);
  json.key("u").number(attr_number(*bg, udf_model::bg_image::kUpMargin) / kPointsPerCm, 2);
  json.key("b").number(attr_number(*bg, udf_model::bg_image::kBottomMargin) / kPointsPerCm, 2);
  json.end_object();
  return json.take();
}

void Engine::set_bg_image(std::string_view text) {
  auto fonts = fonts_.borrow();
  auto doc = document_.borrow();
  if (!fonts->has_value() || !doc->has_value()) return;
  EngineState& state = **doc;
  // Remains none for an empty text, and becomes none when source and data are both empty. Either
  // way the background is taken off the page.
  std::optional<udf_model::AttrMap> image;
  if (const auto spec = parse_bg_spec(text)) {
    // This views text inside the document's present background, so the new attributes have to be
    // built from it before set_bg_image replaces that background.
    std::string_view current;
    if (const auto& bg = state.editor.doc.page.bg_image) {
      const auto it = bg->find(udf_model::bg_image::kData);
      if (it != bg->end()) current = it->second;
    }
    image = bg_spec_attrs(*spec, current);
  }
  editor_core::set_bg_image(state.editor, std::move(image));
  relayout(state, **fonts);
}

// ---- Rendering ---------------------------------------------------------------

void Engine::set_scale(float px_per_pt) {
  auto doc = document_.borrow();
  // NaN is turned away here because every comparison with it is false, so the clamp could not
  // bring it into range.
  if (!doc->has_value() || std::isnan(px_per_pt)) return;
  const float scale = std::clamp(px_per_pt, kMinScale, kMaxScale);
  EngineState& state = **doc;
  // Compared after clamping: asking for more than the maximum while already at it changes nothing
  // and keeps the signatures.
  if (std::fabs(scale - state.scale) <= 0.0001f) return;
  state.scale = scale;
  // Signatures are computed for a scale, so both lists go. The layout stays, as relayout does not
  // use the scale.
  for (auto& list : state.strip_signatures) list.clear();
  for (auto& list : state.page_signatures) list.clear();
}

float Engine::scale() {
  auto doc = document_.borrow();
  return doc->has_value() ? (*doc)->scale : 0.0f;
}

// Returns strip indices as little-endian u32 values and records them as reported at once. A second
// call with no change between returns nothing, so the caller has to draw what it was told or call
// invalidate.
std::vector<std::uint8_t> Engine::dirty_strips(std::int32_t page) {
  auto doc = document_.borrow();
  if (!doc->has_value() || page < 0) return {};
  EngineState& state = **doc;
  const auto index = static_cast<std::size_t>(page);
  if (index >= state.layout.pages.size()) return {};
  auto& current = state.page_signatures[index];
  // Signed only when asked for, so a relayout costs nothing here for pages that nobody looks at.
  if (current.empty()) {
    current = snapshot::strip_signatures(state.layout.pages[index], state.layout, state.scale,
                                         static_cast<std::uint32_t>(kStripHeight));
  }
  auto& stored = state.strip_signatures[index];
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < current.size(); ++i) {
    // A strip beyond the end of the stored list counts as changed: stored {a, b} against current
    // {a, c, d} gives 1 and 2. Strips the page no longer has are not named.
    if (i >= stored.size() || stored[i] != current[i]) {
      put_u32_le(out, static_cast<std::uint32_t>(std::min<std::size_t>(i, std::numeric_limits<std::uint32_t>::max())));
    }
  }
  stored = current;
  return out;
}

std::vector<std::uint8_t> Engine::render_strip(std::int32_t page, std::int32_t strip) {
  auto fonts = fonts_.borrow();
  auto doc = document_.borrow();
  if (!fonts->has_value() || !doc->has_value() || page < 0 || strip < 0) return {};
  EngineState& state = **doc;
  const auto index = static_cast<std::size_t>(page);
  if (index >= state.layout.pages.size()) return {};
  // 64-bit row arithmetic: a large strip index times 64 must not wrap back
  // onto the page.
  const std::int64_t rows = snapshot::page_rows(state.layout, state.scale);
  const std::int64_t y0 = std::int64_t{strip} * kStripHeight;
  if (y0 >= rows) return {};
  // The last strip may be shorter. With 1000 rows, strip 15 covers rows 960 to 999 and has 40 of
  // them, while strip 16 would start at 1024 and gives no bytes.
  const std::int64_t y1 = std::min(y0 + kStripHeight, rows);
  constexpr std::int64_t kRowLimit = std::numeric_limits<std::int32_t>::max();
  // The renderer takes 32-bit rows, so a strip ending beyond that range is refused before the
  // casts below.
  if (y1 > kRowLimit) return {};
  const snapshot::Canvas canvas =
      snapshot::render_page_region(state.layout.pages[index], state.layout, **fonts, state.scale, state.glyph_cache,
                                   static_cast<std::int32_t>(y0), static_cast<std::int32_t>(y1));
  // Widened before multiplying, so that the product is not cut to 32 bits.
  const std::uint64_t pixels = std::uint64_t{canvas.width()} * canvas.height();
  std::vector<std::uint8_t> out;
  // Eight bytes for width and height, then four per pixel.
  out.reserve(8 + pixels * 4);
  put_u32_le(out, canvas.width());
  put_u32_le(out, canvas.height());
  const auto rgb = canvas.pixels();
  // The canvas holds three bytes per pixel and the page gets four, the last being an opaque alpha
  // of 255.
  for (std::uint64_t p = 0; p < pixels; ++p) {
    out.push_back(rgb[p * 3]);
    out.push_back(rgb[p * 3 + 1]);
    out.push_back(rgb[p * 3 + 2]);
    out.push_back(255);
  }
  return out;
}

void Engine::invalidate() {
  auto doc = document_.borrow();
  if (!doc->has_value()) return;
  // Only the reported lists are cleared. The page signatures still hold, so dirty_strips can name
  // everything again without signing the pages anew.
  for (auto& list : (*doc)->strip_signatures) list.clear();
}

// ---- Geometry ----------------------------------------------------------------

float Engine::geometry(Geometry which) {
  auto doc = document_.borrow();
  if (!doc->has_value()) return 0.0f;
  // These values come from the layout, not the document, so after open_unlaid they do not describe
  // the new file until settle has run.
  const auto& l = (*doc)->layout;
  switch (which) {
    case Geometry::page_w: return l.page_width;
    case Geometry::page_h: return l.page_height;
    case Geometry::margin_left: return l.margin_left;
    case Geometry::margin_right: return l.margin_right;
    case Geometry::margin_top: return l.margin_top;
    case Geometry::margin_bottom: return l.margin_bottom;
    case Geometry::body_top: return l.body_top;
    case Geometry::body_bottom: return l.body_bottom;
  }
  // Reached when the argument is a number outside the enumeration, such as one cast from an
  // integer.
  return 0.0f;
}

std::string Engine::page_format() {
  auto doc = document_.borrow();
  if (!doc->has_value()) return {};
  // Read from the document itself, so unlike geometry this is right even before the first layout.
  const auto& page = (*doc)->editor.doc.page;
  JsonOut json;
  json.begin_object();
  json.key("media").integer(page.media_size);
  json.key("orient").integer(page.orientation);
  json.key("left").number(page.left_margin, 4);
  json.key("right").number(page.right_margin, 4);
  json.key("top").number(page.top_margin, 4);
  json.key("bottom").number(page.bottom_margin, 4);
  json.key("headerOff").number(page.header_offset, 4);
  json.key("footerOff").number(page.footer_offset, 4);
  json.end_object();
  return json.take();
}

void Engine::set_page(std::int32_t media, std::int32_t orientation, float left, float right, float top,
                      float bottom, float header_offset, float footer_offset) {
  auto fonts = fonts_.borrow();
  auto doc = document_.borrow();
  if (!fonts->has_value() || !doc->has_value()) return;
  EngineState& state = **doc;
  const auto& page = state.editor.doc.page;
  // A code cut to a byte would name another paper (257 would be A4).
  const auto code = [](std::int32_t value, std::uint8_t current) {
    // A code outside 0 to 255 keeps the current one, so passing -1 changes the margins alone.
    return value >= 0 && value <= 255 ? static_cast<std::uint8_t>(value) : current;
  };
  // Infinity is no length either: like NaN and negative lengths it is 0.
  const auto length = [](float value) { return std::isfinite(value) ? static_cast<double>(value) : 0.0; };
  editor_core::set_page_format(state.editor, code(media, page.media_size), code(orientation, page.orientation),
                               length(left), length(right), length(top), length(bottom), length(header_offset),
                               length(footer_offset));
  relayout(state, **fonts);
}

bool Engine::has_document() {
  auto doc = document_.borrow();
  return doc->has_value();
}

EngineState* Engine::state_for_tests() {
  // The borrow ends on return while the pointer lives on, so it must not be used after another
  // document is installed.
  auto doc = document_.borrow();
  return doc->has_value() ? &**doc : nullptr;
}

const snapshot::fontset::FontSet* Engine::font_set_for_tests() {
  // Likewise valid only until build_fonts puts another set in place.
  auto fonts = fonts_.borrow();
  return fonts->has_value() ? &**fonts : nullptr;
}

}  // namespace editor_wasm
