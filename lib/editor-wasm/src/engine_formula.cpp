// The formula calls of the engine: the formula box's structural editor and
// its view, the formula settings, and formulas in the open document.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "math/atom.h"
#include "snapshot/formula_image.h"
#include "editor_wasm/engine.h"

namespace editor_wasm {

namespace {

using math::edit::MathEditor;

// Drives the formula box and places formulas in the document, both from plain numbers and text.
// Edits in the box go through with_math, which hands over the editor, the fonts and a copy of the
// settings, so they do nothing until math_begin has opened an editor. Calls that put a formula in
// the document render its text to an image first and touch the document only once that image
// exists, then lay out again or mark the layout as pending. The two halves share fonts and
// settings but no content: the caller carries the LaTeX from math_latex to insert_formula or
// set_formula.
constexpr float kMinFormulaSize = 4.0f;
constexpr float kMaxFormulaSize = 200.0f;
constexpr float kMissingFormulaSize = 12.0f;

// Surrogates (0xD800 to 0xDFFF) lie inside the numeric range but are not characters, so they are
// refused along with negatives and values past 0x10FFFF. 0xD800 gives nothing, 0xE000 passes.
std::optional<char32_t> scalar(std::int32_t code_point) {
  if (code_point < 0 || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(code_point);
}

// Clamping comes before the narrowing cast, so 300 with a high of 5 gives 5 rather than its low
// byte, 44. `high` must lie in 0 to 255 for the cast to keep the value.
std::uint8_t clamp_byte(std::int32_t value, std::int32_t high) {
  return static_cast<std::uint8_t>(std::clamp<std::int32_t>(value, 0, high));
}

// Empty text counts as blank too, since all_of holds for an empty range.
bool blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  });
}

// Negative positions become 0, because a cast to an unsigned offset would turn them into huge
// ones.
editor_core::Offset position_arg(std::int32_t value) { return static_cast<editor_core::Offset>(std::max(value, 0)); }

// A formula's image with the settings; none for a text that draws nothing
// or an image too large to stand for it.
std::optional<snapshot::FormulaImageBase64> render(std::string_view text, const snapshot::fontset::FontSet& set,
                                                   const snapshot::FormulaSettings& settings) {
  // The result is nested: the outer and the inner value must both be present before the double
  // dereference below.
  auto image = snapshot::formula_png_base64(text, set, settings);
  if (!image || !*image) return std::nullopt;
  return std::move(**image);
}

}  // namespace

// Runs `op` (editor, font set or null, settings) on the open formula editor;
// without one, answers the default value of op's result.
template <class Op>
auto Engine::with_math(Op&& op) {
  // The three borrows last until op has returned, so the editor and font set it receives stay held
  // throughout the call.
  auto editor = math_editor_.borrow();
  auto fonts = fonts_.borrow();
  auto config = formula_config_.borrow();
  using Answer = decltype(op(std::declval<MathEditor&>(), nullptr, std::declval<const snapshot::FormulaSettings&>()));
  if (!editor->has_value()) return Answer{};
  const snapshot::FormulaSettings settings{config->family, config->size, config->italic, config->bold};
  // A missing font set does not stop op; it arrives as null, and each op that measures or draws
  // has to test for it.
  const snapshot::fontset::FontSet* set = fonts->has_value() ? &**fonts : nullptr;
  return op(**editor, set, settings);
}

// ---- The formula editor -------------------------------------------------------

void Engine::math_begin(std::string_view text) {
  auto editor = math_editor_.borrow();
  editor->reset();
  // Blank text starts an empty editor without going through the LaTeX parser.
  if (blank(text)) {
    editor->emplace();
  } else {
    editor->emplace(MathEditor::from_latex(text));
  }
}

void Engine::math_end() {
  auto editor = math_editor_.borrow();
  editor->reset();
}

// An empty string stands for no editor, no font set or nothing rendered; all three become "{}", so
// the caller still gets a JSON object to parse.
std::string Engine::math_render() {
  std::string out = with_math([](MathEditor& ed, const snapshot::fontset::FontSet* set,
                                 const snapshot::FormulaSettings& settings) {
    return set == nullptr ? std::string() : snapshot::math_edit_render(ed, *set, settings);
  });
  return out.empty() ? std::string("{}") : out;
}

std::string Engine::math_latex() {
  return with_math([](MathEditor& ed, auto, const auto&) { return ed.to_latex(); });
}

std::string Engine::math_selected_latex() {
  return with_math([](MathEditor& ed, auto, const auto&) { return ed.selected_latex(); });
}

void Engine::math_char(std::int32_t code_point) {
  const auto c = scalar(code_point);
  if (!c) return;
  with_math([&](MathEditor& ed, auto, const auto&) { return ed.insert_char(*c); });
}

// An unknown kind inserts nothing; it is not pulled to the nearest known one as math_accent does.
void Engine::math_insert(std::int32_t kind) {
  with_math([&](MathEditor& ed, auto, const auto&) {
    switch (kind) {
      case 0: return ed.insert_frac();
      case 1: return ed.insert_sqrt();
      case 2: return ed.insert_script(true);
      case 3: return ed.insert_script(false);
      case 4: return ed.insert_root();
      default: return false;
    }
  });
}

void Engine::math_insert_latex(std::string_view text) {
  with_math([&](MathEditor& ed, auto, const auto&) { return ed.insert_latex(text); });
}

void Engine::math_func(std::string_view name) {
  with_math([&](MathEditor& ed, auto, const auto&) { return ed.insert_func(name); });
}

void Engine::math_bigop(std::int32_t code_point) {
  const auto c = scalar(code_point);
  if (!c) return;
  with_math([&](MathEditor& ed, auto, const auto&) { return ed.insert_bigop(*c); });
}

void Engine::math_accent(std::int32_t kind) {
  with_math([&](MathEditor& ed, auto, const auto&) { return ed.insert_accent(clamp_byte(kind, 5)); });
}

// A code point that is no character does not cancel the call, unlike in math_char; that side takes
// the null delimiter. An open of 40 with a close of -1 gives a left parenthesis and a null right
// side.
void Engine::math_fenced(std::int32_t open, std::int32_t close) {
  const char32_t left = scalar(open).value_or(math::kNullDelim);
  const char32_t right = scalar(close).value_or(math::kNullDelim);
  with_math([&](MathEditor& ed, auto, const auto&) { return ed.insert_fenced(left, right); });
}

// Out-of-range sizes are pulled in, not refused: 0 rows by 12 columns inserts a 1 by 8 matrix. The
// clamp also makes the casts to unsigned free of negative values.
void Engine::math_matrix(std::int32_t rows, std::int32_t columns, std::int32_t kind) {
  const auto r = static_cast<std::uint32_t>(std::clamp(rows, 1, 8));
  const auto c = static_cast<std::uint32_t>(std::clamp(columns, 1, 8));
  with_math([&](MathEditor& ed, auto, const auto&) { return ed.insert_matrix(r, c, clamp_byte(kind, 5)); });
}

// Answers 0 for an unknown op and without an open editor, as well as when the editor reports no
// change.
std::int32_t Engine::math_matrix_op(std::int32_t op) {
  const bool changed = with_math([&](MathEditor& ed, auto, const auto&) {
    switch (op) {
      case 0: return ed.matrix_add_row();
      case 1: return ed.matrix_del_row();
      case 2: return ed.matrix_add_col();
      case 3: return ed.matrix_del_col();
      default: return false;
    }
  });
  return changed ? 1 : 0;
}

// Zero counts as forward, here and in math_vnav and math_select.
void Engine::math_nav(std::int32_t direction) {
  with_math([&](MathEditor& ed, auto, const auto&) { return direction >= 0 ? ed.move_right() : ed.move_left(); });
}

// Moving up or down depends on where things are drawn, so it needs the fonts and settings that
// math_nav can ignore; without a font set the caret stays put.
void Engine::math_vnav(std::int32_t direction) {
  with_math([&](MathEditor& ed, const snapshot::fontset::FontSet* set, const snapshot::FormulaSettings& settings) {
    return set != nullptr && snapshot::math_edit_vnav(ed, *set, settings, direction >= 0);
  });
}

void Engine::math_select(std::int32_t direction) {
  with_math([&](MathEditor& ed, auto, const auto&) { return direction >= 0 ? ed.select_right() : ed.select_left(); });
}

void Engine::math_select_all() {
  with_math([](MathEditor& ed, auto, const auto&) {
    ed.select_all();
    return true;
  });
}

std::int32_t Engine::math_has_selection() {
  return with_math([](MathEditor& ed, auto, const auto&) { return ed.has_selection(); }) ? 1 : 0;
}

// The null test must come first: && then keeps `*set` from being evaluated without fonts.
// math_extend relies on the same order.
void Engine::math_click(float x, float y) {
  with_math([&](MathEditor& ed, const snapshot::fontset::FontSet* set, const snapshot::FormulaSettings& settings) {
    return set != nullptr && snapshot::math_edit_hit(ed, *set, settings, x, y);
  });
}

void Engine::math_extend(float x, float y) {
  with_math([&](MathEditor& ed, const snapshot::fontset::FontSet* set, const snapshot::FormulaSettings& settings) {
    return set != nullptr && snapshot::math_edit_extend(ed, *set, settings, x, y);
  });
}

void Engine::math_backspace() {
  with_math([](MathEditor& ed, auto, const auto&) { return ed.backspace(); });
}

void Engine::math_delete() {
  with_math([](MathEditor& ed, auto, const auto&) { return ed.delete_fwd(); });
}

void Engine::math_delete_selection() {
  with_math([](MathEditor& ed, auto, const auto&) { return ed.delete_selection(); });
}

std::int32_t Engine::math_undo() {
  return with_math([](MathEditor& ed, auto, const auto&) { return ed.undo(); }) ? 1 : 0;
}

std::int32_t Engine::math_redo() {
  return with_math([](MathEditor& ed, auto, const auto&) { return ed.redo(); }) ? 1 : 0;
}

std::int32_t Engine::math_bold_selection() {
  return with_math([](MathEditor& ed, auto, const auto&) { return ed.toggle_selection_bold(); }) ? 1 : 0;
}

std::int32_t Engine::math_italic_selection() {
  return with_math([](MathEditor& ed, auto, const auto&) { return ed.toggle_selection_italic(); }) ? 1 : 0;
}

std::int32_t Engine::math_font_selection(std::int32_t font) {
  const std::uint8_t byte = clamp_byte(font, 8);
  return with_math([&](MathEditor& ed, auto, const auto&) { return ed.set_selection_font(byte); }) ? 1 : 0;
}

// ---- Formula settings ----------------------------------------------------------

void Engine::set_formula_font(std::string_view family) {
  auto config = formula_config_.borrow();
  config->family = std::string(family);
}

void Engine::set_formula_size(float points) {
  // A clamp would let NaN through into every later image.
  if (std::isnan(points)) return;
  auto config = formula_config_.borrow();
  // Infinities are handled here, ending at 4 or 200 points.
  config->size = std::clamp(points, kMinFormulaSize, kMaxFormulaSize);
}

void Engine::set_formula_bold(std::int32_t flag) {
  auto config = formula_config_.borrow();
  config->bold = flag != 0 ? 1 : 0;
}

void Engine::set_formula_italic(std::int32_t value) {
  auto config = formula_config_.borrow();
  // Keeps the low byte instead of clamping: 256 becomes 0 and -1 becomes 255.
  config->italic = static_cast<std::uint8_t>(value & 0xFF);
}

// Returns a copy, so the config borrow ends here and callers can go on to borrow fonts and
// document while working with one fixed set of values.
snapshot::FormulaSettings Engine::formula_settings() {
  auto config = formula_config_.borrow();
  return snapshot::FormulaSettings{config->family, config->size, config->italic, config->bold};
}

// ---- Formulas in the document ----------------------------------------------------

void Engine::insert_formula(std::string_view text) {
  const snapshot::FormulaSettings settings = formula_settings();
  auto fonts = fonts_.borrow();
  auto doc = document_.borrow();
  if (!fonts->has_value() || !doc->has_value()) return;
  // Rendering comes before any edit, so a text without a usable image leaves the document as it
  // was.
  const auto image = render(text, **fonts, settings);
  if (!image) return;
  EngineState& state = **doc;
  // The stored size is the one the image was drawn with, both taken from the same settings copy.
  state.editor.insert_formula(image->png, image->width, image->height, text, settings.size, image->descent);
  // While layout is deferred only the flag is set, and the pages keep their old layout.
  if (relayout_deferred_) {
    relayout_pending_ = true;
  } else {
    relayout(state, **fonts);
  }
}

void Engine::set_formula(std::int32_t position, std::string_view text) {
  const snapshot::FormulaSettings settings = formula_settings();
  auto fonts = fonts_.borrow();
  auto doc = document_.borrow();
  if (!fonts->has_value() || !doc->has_value()) return;
  const auto image = render(text, **fonts, settings);
  if (!image) return;
  EngineState& state = **doc;
  // When the editor refuses the change, nothing is laid out or marked as pending.
  if (!state.editor.set_formula(position_arg(position), image->png, image->width, image->height, text,
                                settings.size, image->descent))
    return;
  if (relayout_deferred_) {
    relayout_pending_ = true;
  } else {
    relayout(state, **fonts);
  }
}

// An empty answer means either no document or no formula at the position.
std::string Engine::formula_latex(std::int32_t position) {
  auto doc = document_.borrow();
  if (!doc->has_value()) return {};
  return (*doc)->editor.formula_latex_at(position_arg(position)).value_or(std::string());
}

float Engine::formula_size(std::int32_t position) {
  auto doc = document_.borrow();
  if (!doc->has_value()) return kMissingFormulaSize;
  return (*doc)->editor.formula_size_at(position_arg(position)).value_or(kMissingFormulaSize);
}

// Answers how many spans became formulas. The fonts are tested only after the spans are gathered,
// but a lack of either gives 0 before any edit.
std::int32_t Engine::convert_dollar_math(std::int32_t grid) {
  const snapshot::FormulaSettings settings = formula_settings();
  auto fonts = fonts_.borrow();
  auto doc = document_.borrow();
  if (!doc->has_value()) return 0;
  EngineState& state = **doc;
  editor_core::Editor& editor = state.editor;
  const auto spans = editor.convertible_dollar_spans();
  if (spans.empty() || !fonts->has_value()) return 0;
  // One span at a time from the last, so that earlier positions stay valid
  // and only one image is held; the undo group opens at the first image.
  std::int32_t converted = 0;
  bool opened = false;
  // With spans at 2 to 6 and 10 to 14, the later one is replaced first; whatever length its
  // replacement has, 2 to 6 still marks the first.
  for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
    const auto image = render(span->latex, **fonts, settings);
    // A span that cannot be drawn keeps its dollar text and is not counted.
    if (!image) continue;
    if (!opened) {
      // Opening past the deepest count would wrap the depth back to 0.
      if (editor.group_depth() == std::numeric_limits<std::uint32_t>::max()) return 0;
      editor.open_group();
      opened = true;
    }
    // Selecting the span and deleting it leaves the caret at its start, where the tab and the
    // formula then go in.
    editor.set_selection(span->start, span->end);
    editor.backspace();
    // The tab must precede the formula, and the grid, when asked for, is applied before the tab
    // goes in.
    if (span->alone) {
      if (grid != 0) editor.apply_word_tab_grid();
      editor.insert(U"\t");
    }
    editor.insert_formula(image->png, image->width, image->height, span->latex, settings.size, image->descent);
    if (converted < std::numeric_limits<std::int32_t>::max()) ++converted;
  }
  // Without a single image no group was opened, so there is none to close and no change to lay
  // out.
  if (!opened) return 0;
  editor.close_group();
  if (relayout_deferred_) {
    relayout_pending_ = true;
  } else {
    relayout(state, **fonts);
  }
  return converted;
}

}  // namespace editor_wasm
