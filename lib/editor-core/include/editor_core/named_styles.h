// The document's named styles as the user manages them: listing, reading,
// creating or updating, deleting, and applying one to the selected
// paragraphs. Free functions over the Editor; each change is one undo entry
// and goes through the rule for changing `doc` (editor.h).
//
// "default" and "hvl-default" are the base styles: they are never created
// or deleted here, though an existing one can be updated.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor_core/editor.h"
#include "udf_model/document.h"

namespace editor_core {

// (name, label) per named style in document order; the label is the
// style's non-empty "description", else its name.
std::vector<std::pair<std::string, std::string>> style_list(const Editor& editor);

// The first style of that name's attributes in ascending key order (the
// parent is not among them); empty when no style has the name.
std::vector<std::pair<std::string, std::string>> style_attrs(const Editor& editor, std::string_view name);

// Creates the style (right after the last base style, else at the end) or
// replaces the first one of that name's attributes, keeping its old
// "description" and "FONT_ATTRIBUTE_KEY" unless new ones are given. The name
// and description are trimmed; an empty name, or a base name no style has,
// changes nothing and takes no undo entry. Only keys that are XML names other
// than "name" and "resolver" are kept: they become attribute names in the
// saved file, where any other key would make it unreadable or reopen as the
// style's own name or parent.
void add_style(Editor& editor, std::string_view name, std::optional<std::string_view> description,
               udf_model::AttrMap attrs);

// Removes every style of that name and the paragraphs' and runs' references
// to it. The base names and names no style has are refused without an undo
// entry. Child styles keep their (now dangling) parent.
void delete_style(Editor& editor, std::string_view name);

// Sets (or, with none, removes) the `resolver` of the caret's paragraph, or
// of every region paragraph overlapping the selection, and clears their
// direct paragraph and character formatting so that the style shows. Always
// one undo entry, also when no paragraph is found.
void apply_paragraph_resolver(Editor& editor, std::optional<std::string_view> name);

// The caret paragraph's own `resolver`; none without one (the document's
// style is not reported).
std::optional<std::string> current_paragraph_resolver(const Editor& editor);

// Drops `resolver` = name from every paragraph in the elements (recursively)
// and from every text run of such a paragraph. True when anything changed.
bool strip_resolver_everywhere(std::vector<udf_model::Element>& elements, std::string_view name);

}  // namespace editor_core
