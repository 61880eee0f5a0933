// The ribbon's questions about the selection and the caret paragraph, and
// the format painter's description of a style.
#include "editor_core/char_queries.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "base/numeric.h"
#include "editor_core/editor.h"
#include "editor_core/runs.h"
#include "run_walk.h"

namespace editor_core {

namespace {

// Whether every text run overlapping the non-empty selection has the flag,
// and at least one does.
bool all_selected_runs(const Editor& ed, bool udf_model::CharStyle::*flag) {
  const auto [lo, hi] = ed.selection_bounds();
  if (hi <= lo) return ed.effective_caret_style().*flag;
  bool any = false;
  bool all = true;
  detail::runs_overlapping(ed, lo, hi, [&](const udf_model::Inline::Run& run) {
    any = true;
    if (!(run.style.*flag)) all = false;
  });
  return any && all;
}

// The body paragraph owning the caret when the element extents alone decide
// it: the last top-level element whose extent holds the caret is a paragraph
// and no element after it starts before its end, so no later paragraph span
// starts at or before the caret. Saves the whole-tree span walk an edit
// would otherwise cost the next question; none when undecided.
const udf_model::Paragraph* body_paragraph_at_caret(const Editor& ed) {
  if (ed.region == Editor::kRegionHeader || ed.region == Editor::kRegionFooter) return nullptr;
  std::optional<std::size_t> found;
  Offset found_end = 0;
  for (std::size_t i = 0; i < ed.doc.elements.size(); ++i) {
    const auto extent = ed.element_extent(i);
    if (!extent) continue;
    if (extent->first <= ed.caret && ed.caret < extent->second) {
      found = i;
      found_end = extent->second;
    } else if (found && extent->first < found_end) {
      found.reset();
    }
  }
  return found ? ed.doc.elements[*found].paragraph() : nullptr;
}

}  // namespace

udf_model::CharStyle Editor::effective_caret_style() const {
  if (typing_style) return *typing_style;
  // The last run covering the character before the caret.
  const Offset at = caret == 0 ? 0 : caret - 1;
  const udf_model::CharStyle* style = nullptr;
  detail::runs_overlapping(*this, at, at + 1, [&](const udf_model::Inline::Run& run) { style = &run.style; });
  return style != nullptr ? *style : udf_model::CharStyle::default_style();
}

bool Editor::selection_all_bold() const { return all_selected_runs(*this, &udf_model::CharStyle::bold); }
bool Editor::selection_all_italic() const { return all_selected_runs(*this, &udf_model::CharStyle::italic); }
bool Editor::selection_all_underline() const { return all_selected_runs(*this, &udf_model::CharStyle::underline); }
bool Editor::selection_all_strike() const { return all_selected_runs(*this, &udf_model::CharStyle::strikethrough); }
bool Editor::selection_all_superscript() const {
  return all_selected_runs(*this, &udf_model::CharStyle::superscript);
}
bool Editor::selection_all_subscript() const { return all_selected_runs(*this, &udf_model::CharStyle::subscript); }

std::optional<float> Editor::selection_size_pt() const {
  const auto [lo, hi] = selection_bounds();
  if (hi <= lo) return effective_caret_style().size;
  std::optional<float> first;
  bool mixed = false;
  detail::runs_overlapping(*this, lo, hi, [&](const udf_model::Inline::Run& run) {
    if (!first) {
      first = run.style.size;
    } else if (!(std::fabs(run.style.size - *first) <= 0.01f)) {
      // NaN sizes compare as different from everything.
      mixed = true;
    }
  });
  if (mixed) return std::nullopt;
  return first;
}

udf_model::Paragraph Editor::current_paragraph_style() const {
  udf_model::Paragraph out;
  const udf_model::Paragraph* para = body_paragraph_at_caret(*this);
  if (para == nullptr) {
    const auto owner = region_owner(caret);
    if (!owner) return out;
    para = paragraph_ref(doc.elements, *owner);
    if (para == nullptr) return out;
  }
  out.alignment = para->alignment;
  out.left_indent = para->left_indent;
  out.right_indent = para->right_indent;
  out.first_line_indent = para->first_line_indent;
  out.space_above = para->space_above;
  out.space_below = para->space_below;
  out.line_spacing = para->line_spacing;
  out.hanging = para->hanging;
  out.tab_stops = para->tab_stops;
  out.bulleted = para->bulleted;
  out.numbered = para->numbered;
  out.page_break_before = para->page_break_before;
  return out;
}

std::uint8_t Editor::current_alignment() const { return current_paragraph_style().alignment; }

std::string describe_char_style(const udf_model::CharStyle& style) {
  std::string out = style.family;
  const auto part = [&out](std::string_view text) {
    out += " \u00B7 ";
    out += text;
  };
  part(std::to_string(base::saturate_cast<std::int32_t>(style.size)) + " pt");
  if (style.bold) part("Kal\u0131n");
  if (style.italic) part("\u0130talik");
  if (style.underline) part("Alt\u0131 \u00E7izili");
  if (style.strikethrough) part("\u00DCst\u00FC \u00E7izili");
  const std::uint32_t rgb = style.foreground.rgb();
  if (rgb != 0) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string colour = "renk #";
    for (int shift = 20; shift >= 0; shift -= 4) colour.push_back(kHex[(rgb >> shift) & 0xF]);
    part(colour);
  }
  return out;
}

}  // namespace editor_core
