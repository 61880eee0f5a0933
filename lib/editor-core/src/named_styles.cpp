/*
 * Lists, adds, replaces and deletes the document's named styles, and links paragraphs to them
 * through the resolver attribute. Deleting a style also erases that attribute where it holds the
 * style's name. Styles and elements are changed through the editor's own functions after a
 * snapshot, and an edit ends by clearing typing_run and setting dirty.
 */
#include "editor_core/named_styles.h"

#include <algorithm>

namespace editor_core {
namespace {

using udf_model::AttrMap;
using udf_model::Element;
using udf_model::NamedStyle;
using udf_model::Paragraph;

constexpr std::string_view kResolver = "resolver";
constexpr std::string_view kDescription = "description";
constexpr std::string_view kFontKey = "FONT_ATTRIBUTE_KEY";

// Styles with these names cannot be deleted, nor created when absent; add_style may only replace
// their attributes, and it places new styles after them.
bool is_base_name(std::string_view name) { return name == "default" || name == "hvl-default"; }

// A fixed ASCII set, so no byte of a multi-byte UTF-8 character is trimmed.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// An ASCII XML name without a namespace prefix: what the writer can put
// down as an attribute name and the reader reads back as the same key.
bool is_plain_xml_name(std::string_view key) {
  if (key.empty()) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!letter(key[0])) return false;
  return std::all_of(key.begin() + 1, key.end(), [&](char c) {
    return letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
  });
}

bool has_resolver(const AttrMap& attrs, std::string_view name) {
  auto it = attrs.find(kResolver);
  return it != attrs.end() && it->second == name;
}

bool strip_paragraph(Paragraph& p, std::string_view name) {
  bool changed = false;
  if (has_resolver(p.attrs, name)) {
    p.attrs.erase(p.attrs.find(kResolver));
    changed = true;
  }
  for (auto& in : p.inlines) {
    if (auto* run = in.run(); run != nullptr && has_resolver(run->attrs, name)) {
      run->attrs.erase(run->attrs.find(kResolver));
      changed = true;
    }
  }
  return changed;
}

// Declared ahead because lists and elements recurse into each other through cells and containers.
bool strip_element(Element& e, std::string_view name);

bool strip_list(std::vector<Element>& elements, std::string_view name) {
  bool changed = false;
  // The call stands left of ||, so later elements are still stripped once one has changed.
  for (auto& e : elements) changed = strip_element(e, name) || changed;
  return changed;
}

bool strip_element(Element& e, std::string_view name) {
  if (auto* p = e.paragraph()) return strip_paragraph(*p, name);
  if (auto* t = e.table()) {
    bool changed = false;
    for (auto& row : t->rows)
      for (auto& cell : row.cells) changed = strip_list(cell.children, name) || changed;
    return changed;
  }
  // Relies on an element being a paragraph, a table or a container, with no fourth kind.
  return strip_list(e.container()->children, name);
}

// Points into the style vector, so the result must not be used once change_styles has altered it.
const NamedStyle* find_style(const Editor& editor, std::string_view name) {
  for (const auto& s : editor.doc.styles)
    if (s.name == name) return &s;
  return nullptr;
}

// Resets layout and character styles but leaves attributes alone, so the resolver just set by
// apply_paragraph_resolver survives.
void clear_direct_formatting(Paragraph& p) {
  p.alignment = Paragraph::kAlignLeft;
  p.left_indent = p.right_indent = p.first_line_indent = 0.0f;
  p.space_above = p.space_below = p.line_spacing = p.hanging = 0.0f;
  p.tab_stops.clear();
  p.bulleted = p.numbered = p.page_break_before = false;
  for (auto& in : p.inlines)
    if (auto* run = in.run()) run->style = udf_model::CharStyle{};
}

}  // namespace

std::vector<std::pair<std::string, std::string>> style_list(const Editor& editor) {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(editor.doc.styles.size());
  for (const auto& s : editor.doc.styles) {
    // The second string of a pair is a label: the description, or the name when that is missing or
    // empty.
    auto it = s.attrs.find(kDescription);
    const bool labelled = it != s.attrs.end() && !it->second.empty();
    out.emplace_back(s.name, labelled ? it->second : s.name);
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> style_attrs(const Editor& editor, std::string_view name) {
  const NamedStyle* s = find_style(editor, name);
  if (s == nullptr) return {};
  return {s->attrs.begin(), s->attrs.end()};
}

// Creates the style or replaces its attributes. A blank name, or a base name with no existing
// style, returns before the snapshot.
void add_style(Editor& editor, std::string_view name, std::optional<std::string_view> description, AttrMap attrs) {
  const std::string_view trimmed = trim(name);
  if (trimmed.empty()) return;
  const NamedStyle* existing = find_style(editor, trimmed);
  if (existing == nullptr && is_base_name(trimmed)) return;

  // The name and the resolver may not come in as attributes, nor may keys that are not plain XML
  // names.
  std::erase_if(attrs, [](const auto& kv) {
    return kv.first == "name" || kv.first == kResolver || !is_plain_xml_name(kv.first);
  });
  editor.snapshot();
  // An explicit description overrides one in attrs; a blank one is ignored, so the old description
  // can still be kept below.
  if (description) {
    const std::string_view d = trim(*description);
    if (!d.empty()) attrs.insert_or_assign(std::string(kDescription), std::string(d));
  }
  editor.change_styles([&](std::vector<NamedStyle>& styles) {
    for (auto& s : styles) {
      if (s.name != trimmed) continue;
      // The new set replaces the old one whole, except that a font key or description it lacks is
      // carried over. This has to happen before s.attrs is overwritten.
      for (std::string_view keep : {kFontKey, kDescription}) {
        auto old = s.attrs.find(keep);
        if (old != s.attrs.end() && attrs.find(keep) == attrs.end()) attrs.emplace(old->first, old->second);
      }
      s.attrs = std::move(attrs);
      return;
    }
    NamedStyle fresh;
    fresh.name = std::string(trimmed);
    fresh.attrs = std::move(attrs);
    // The walk back finds the last base style, and the new one goes right after it: with default,
    // hvl-default, A, a new B lands before A. Without a base style it goes at the end.
    auto at = styles.end();
    for (auto it = styles.end(); it != styles.begin();) {
      --it;
      if (is_base_name(it->name)) {
        at = it + 1;
        break;
      }
    }
    styles.insert(at, std::move(fresh));
  });
  editor.typing_run = false;
  editor.dirty = true;
}

// Matches the name exactly, without trimming; base and unknown names change nothing.
void delete_style(Editor& editor, std::string_view name) {
  if (is_base_name(name) || find_style(editor, name) == nullptr) return;
  editor.snapshot();
  editor.change_styles([&](std::vector<NamedStyle>& styles) {
    std::erase_if(styles, [&](const NamedStyle& s) { return s.name == name; });
  });
  // The undo entry keeps the erased references alone, not the elements.
  for (std::size_t i = 0; i < editor.doc.elements.size(); ++i) editor.erase_attribute(i, kResolver, name);
  editor.typing_run = false;
  editor.dirty = true;
}

bool strip_resolver_everywhere(std::vector<Element>& elements, std::string_view name) {
  return strip_list(elements, name);
}

// Without a name the link is removed, and direct formatting is reset in that case too.
void apply_paragraph_resolver(Editor& editor, std::optional<std::string_view> name) {
  editor.snapshot();
  // Spans are copied first, so the loop that changes paragraphs does not walk the editor's own
  // span list.
  std::vector<ParaSpan> targets;
  const auto [low, high] = editor.selection_bounds();
  if (low == high) {
    if (auto owner = editor.region_owner(editor.caret)) targets.push_back(*owner);
  } else {
    // The region's paragraphs are those of the tree that belong to the
    // current region, in the same order.
    for (const ParaSpan& s : editor.region_spans())
      if (s.start < high && s.end > low) targets.push_back(s);
  }
  for (const ParaSpan& span : targets) {
    editor.change_paragraph(span, [&](Paragraph& p) {
      if (name)
        p.attrs.insert_or_assign(std::string(kResolver), std::string(*name));
      else
        p.attrs.erase(std::string(kResolver));
      clear_direct_formatting(p);
    });
  }
  editor.typing_run = false;
  editor.dirty = true;
}

// Looks at the caret's paragraph alone, even when a selection spans several.
std::optional<std::string> current_paragraph_resolver(const Editor& editor) {
  auto owner = editor.region_owner(editor.caret);
  if (!owner) return std::nullopt;
  const Paragraph* p = paragraph_ref(editor.doc.elements, *owner);
  if (p == nullptr) return std::nullopt;
  auto it = p->attrs.find(kResolver);
  if (it == p->attrs.end()) return std::nullopt;
  return it->second;
}

}  // namespace editor_core
