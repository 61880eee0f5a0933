// Bullets and numbering kept in the paragraph's attributes: the flags, the
// number style and the level. No marker text is written; the layout counts
// and draws the markers.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor_core/editor.h"
#include "editor_core/iteration.h"

namespace editor_core {

namespace {

constexpr float kListHanging = 18.0f;
constexpr float kLevelIndent = 36.0f;
constexpr std::int64_t kMaxLevel = 6;

// A hanging indent of 18, give or take 0.01, is the only mark that the indents came from a list
// command.
bool has_list_geometry(const udf_model::Paragraph& p) { return std::fabs(p.hanging - kListHanging) < 0.01f; }

void give_list_geometry(udf_model::Paragraph& p) {
  // The negated comparisons also catch NaN, which counts as no indent. A paragraph with a hanging
  // indent of its own keeps both values; otherwise a left indent of 10 becomes 36 and one of 50
  // stays.
  if (!(p.hanging > 0.0f)) {
    p.hanging = kListHanging;
    if (!(p.left_indent >= kLevelIndent)) p.left_indent = kLevelIndent;
  }
}

void drop_list_geometry(udf_model::Paragraph& p) {
  if (has_list_geometry(p)) {
    p.left_indent = 0.0f;
    p.hanging = 0.0f;
  }
}

// ListLevel as a signed 32-bit decimal with an optional sign; missing, not a
// number, out of range or below 1 count as 1.
std::int64_t read_level(const udf_model::Paragraph& p) {
  const auto it = p.attrs.find("ListLevel");
  if (it == p.attrs.end()) return 1;
  std::string_view text = it->second;
  // from_chars accepts a minus sign but not a plus, so the plus is taken off first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check rejects trailing characters: "3a" counts as 1, not 3.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 1;
  return std::max<std::int64_t>(value, 1);
}

}  // namespace

// The caret's paragraph, or every paragraph of the region the selection
// overlaps.
static std::vector<ParaSpan> list_targets(const Editor& ed) {
  const auto [low, high] = ed.selection_bounds();
  if (low == high) {
    if (auto owner = ed.region_owner(ed.caret)) return {*owner};
    return {};
  }
  std::vector<ParaSpan> spans = ed.region_spans();
  const std::pair<Offset, Offset> range{low, high};
  retain_overlapping(spans, {&range, 1});
  return spans;
}

// Each paragraph is toggled by its own flag, so a selection of one bulleted and one plain
// paragraph swaps the two. Turning one flag on clears the other, as a paragraph is either bulleted
// or numbered.
static void toggle_flag(Editor& ed, bool udf_model::Paragraph::*flag, bool udf_model::Paragraph::*other) {
  ed.snapshot();
  for (const ParaSpan& span : list_targets(ed)) {
    ed.change_paragraph(span, [&](udf_model::Paragraph& p) {
      if (!(p.*flag)) {
        give_list_geometry(p);
        p.*flag = true;
        p.*other = false;
      } else {
        p.*flag = false;
        drop_list_geometry(p);
      }
    });
  }
  ed.typing_run = false;
  ed.dirty = true;
}

void Editor::toggle_bullet() { toggle_flag(*this, &udf_model::Paragraph::bulleted, &udf_model::Paragraph::numbered); }

void Editor::toggle_numbered() { toggle_flag(*this, &udf_model::Paragraph::numbered, &udf_model::Paragraph::bulleted); }

void Editor::set_list_number_type(std::string_view number_type) {
  snapshot();
  for (const ParaSpan& span : list_targets(*this)) {
    change_paragraph(span, [&](udf_model::Paragraph& p) {
      p.bulleted = false;
      p.numbered = true;
      // An empty type removes the attribute instead of storing an empty string;
      // current_number_type returns an empty string from then on.
      if (number_type.empty()) {
        if (auto it = p.attrs.find("NumberType"); it != p.attrs.end()) p.attrs.erase(it);
      } else {
        p.attrs.insert_or_assign(std::string("NumberType"), std::string(number_type));
      }
    });
  }
  typing_run = false;
  dirty = true;
}

std::string Editor::current_number_type() const {
  const auto owner = region_owner(caret);
  if (!owner) return {};
  const udf_model::Paragraph* p = paragraph_ref(doc.elements, *owner);
  if (p == nullptr) return {};
  const auto it = p->attrs.find("NumberType");
  return it == p->attrs.end() ? std::string() : it->second;
}

// True means the request was handled, even if the level stayed the same. False means the caret is
// not at the very start of a list paragraph, and nothing was changed.
bool Editor::change_list_level(std::int32_t delta) {
  const auto owner = region_owner(caret);
  if (!owner || caret != owner->start) return false;
  const udf_model::Paragraph* p = paragraph_ref(doc.elements, *owner);
  if (p == nullptr || !(p->bulleted || p->numbered)) return false;
  const std::int64_t level = read_level(*p);
  // In 64 bits: a level of 2147483647 plus any 32-bit delta cannot overflow.
  const std::int64_t next = std::clamp<std::int64_t>(level + delta, 1, kMaxLevel);
  // At level 1 a delta of -1 is clamped back to 1: this returns before the snapshot, so no undo
  // entry is made for nothing.
  if (next == level) return true;
  snapshot();
  change_paragraph(*owner, [&](udf_model::Paragraph& q) {
    // The left indent is set from the level, not adjusted by a step: level 3 gives 108 whatever it
    // was before. A positive hanging indent is kept.
    q.left_indent = kLevelIndent * static_cast<float>(next);
    if (!(q.hanging > 0.0f)) q.hanging = kListHanging;
    q.attrs.insert_or_assign(std::string("ListLevel"), std::to_string(next));
  });
  typing_run = false;
  dirty = true;
  return true;
}

}  // namespace editor_core
