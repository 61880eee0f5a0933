// Copy and paste: the selection as text, HTML and RTF for other programs,
// the module's internal copy of the selection's blocks, and the page's paste
// fragments.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "editor_core/paste.h"
#include "editor_wasm/engine.h"
#include "editor_wasm/fragment.h"

namespace editor_wasm {

namespace {

using editor_core::PasteBlock;
using editor_core::PastePara;

// Both paste calls let a mode other than these two through without an error. paste then inserts
// the kept blocks with their own formatting, and paste_fragment, which tests for merging alone,
// treats the plain mode like such a value.
constexpr std::int32_t kPastePlain = 0;
constexpr std::int32_t kPasteMerge = 2;

// Joins nothing and splits nothing: a run "a\nb" becomes "ab" in the same paragraph. A run left
// empty by this is dropped, so a paragraph of line breaks alone comes out with no segments but
// still counts as a paragraph.
PastePara paste_para(const FragPara& para) {
  PastePara out;
  for (const FragRun& run : para.runs) {
    std::u32string text = base::decode_utf8(run.text);
    // A paragraph's text holds no line break: paragraphs are blocks.
    std::erase(text, U'\n');
    if (text.empty()) continue;
    out.segments.push_back({std::move(text), run.style, {}});
  }
  // A paragraph without a style leaves props and list unset. The list is read only inside the
  // style and only with a list code, so a level without a code is ignored.
  if (para.style) {
    const FragParaStyle& s = *para.style;
    editor_core::PasteProps props;
    props.alignment = s.align;
    props.left_indent = s.left;
    props.right_indent = s.right;
    props.first_line_indent = s.first;
    props.space_above = s.space_above;
    props.space_below = s.space_below;
    props.line_spacing = s.line_spacing;
    props.hanging = s.hanging;
    props.bulleted = s.bulleted;
    props.numbered = s.numbered;
    out.props = std::move(props);
    if (s.list_code) out.list = editor_core::PasteList{base::decode_utf8(*s.list_code), s.level};
  }
  return out;
}

// Gives one block for each fragment block, in order. A node that is not a paragraph is taken to be
// a table, and the paragraphs of its cells go through the same conversion as top-level ones.
std::vector<PasteBlock> paste_blocks(const std::vector<FragBlock>& fragment) {
  std::vector<PasteBlock> out;
  out.reserve(fragment.size());
  for (const FragBlock& block : fragment) {
    if (const auto* para = std::get_if<FragPara>(&block.node)) {
      out.push_back({paste_para(*para)});
      continue;
    }
    const auto& table = std::get<FragTable>(block.node);
    PasteBlock::Table t;
    t.rows.reserve(table.rows.size());
    for (const auto& row : table.rows) {
      auto& cells = t.rows.emplace_back();
      cells.reserve(row.size());
      for (const auto& cell : row) {
        auto& paras = cells.emplace_back();
        paras.reserve(cell.size());
        for (const FragPara& para : cell) paras.push_back(paste_para(para));
      }
    }
    t.widths = table.weights;
    // An empty border leaves the attribute unset instead of setting it to an empty value.
    if (!table.border.empty()) t.border_attr = table.border;
    out.push_back({std::move(t)});
  }
  return out;
}

// Merge formatting: the paragraphs take the properties of where they land,
// the text the family, size and colours at the caret with its own bold,
// italic, underline, strikethrough and sub- and superscript.
void adapt_paragraph(PastePara& para, const udf_model::CharStyle& caret) {
  para.props.reset();
  para.list.reset();
  for (auto& segment : para.segments) {
    segment.style.family = caret.family;
    segment.style.size = caret.size;
    segment.style.foreground = caret.foreground;
    segment.style.background = caret.background;
  }
}

// Reaches the paragraphs inside table cells too, but leaves a table's rows, widths and border as
// they were copied.
std::vector<PasteBlock> adapted(std::vector<PasteBlock> blocks, const udf_model::CharStyle& caret) {
  for (PasteBlock& block : blocks) {
    if (auto* para = std::get_if<PastePara>(&block.node)) {
      adapt_paragraph(*para, caret);
      continue;
    }
    for (auto& row : std::get<PasteBlock::Table>(block.node).rows) {
      for (auto& cell : row) {
        for (auto& para : cell) adapt_paragraph(para, caret);
      }
    }
  }
  return blocks;
}

}  // namespace

// Keeps text and blocks of the same selection together, since paste later recognises the blocks by
// that text. An empty selection returns before the internal copy is touched, so the previous copy
// can still be pasted.
std::string Engine::copy() {
  auto doc = document_.borrow();
  if (!doc->has_value()) return {};
  const editor_core::Editor& editor = (*doc)->editor;
  std::string text = base::encode_utf8(editor.selected_text());
  if (text.empty()) return {};
  auto kept = internal_copy_.borrow();
  *kept = InternalCopy{text, editor.selected_blocks()};
  return text;
}

void Engine::paste(std::int32_t mode, std::string_view text) {
  std::optional<std::vector<PasteBlock>> blocks;
  {
    // The blocks are copied out, not moved, so the same copy can be pasted again. The inner scope
    // ends this borrow before the document is edited.
    auto kept = internal_copy_.borrow();
    if (mode != kPastePlain && kept->has_value() && (*kept)->text == text) blocks = (*kept)->blocks;
  }
  // Text that differs from the kept text in even one byte came from elsewhere or from a later
  // copy, and goes in as plain text.
  if (!blocks) {
    insert(text);
    return;
  }
  edit([&](EngineState& s) {
    // Moving out of blocks is sound because edit runs this callback at most once. The caret style
    // is read before the insertion.
    if (mode == kPasteMerge) blocks = adapted(std::move(*blocks), s.editor.effective_caret_style());
    s.editor.insert_fragment_blocks(*blocks);
    return true;
  });
}

void Engine::paste_fragment(std::int32_t mode, std::span<const std::uint8_t> fragment) {
  edit([&](EngineState& s) {
    PasteMode how;
    how.merge = mode == kPasteMerge;
    // Here the merge happens while the fragment is read, not through adapted, so the caret style
    // has to be known first.
    if (how.merge) how.caret_style = s.editor.effective_caret_style();
    const auto blocks = paste_blocks(read_fragment(fragment, how));
    // A fragment that yields no blocks leaves the document alone, and false spares the relayout.
    if (blocks.empty()) return false;
    s.editor.insert_fragment_blocks(blocks);
    return true;
  });
}

std::string Engine::selected_html() {
  auto doc = document_.borrow();
  return doc->has_value() ? (*doc)->editor.selected_html() : std::string();
}

std::string Engine::selected_rtf() {
  auto doc = document_.borrow();
  if (!doc->has_value()) return {};
  // A selection without RTF answers the empty string, the same as no document.
  return (*doc)->editor.selected_rtf().value_or(std::string());
}

std::string Engine::selected_text() {
  auto doc = document_.borrow();
  return doc->has_value() ? base::encode_utf8((*doc)->editor.selected_text()) : std::string();
}

}  // namespace editor_wasm
