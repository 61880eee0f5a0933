/*
 * Puts one-character objects such as pictures and barcodes into the document, and resizes, borders
 * or wraps pictures already there. The insert functions only prepare an attribute map;
 * insert_media_paragraph does the editing for them. An object is a placeholder character in the
 * text plus an inline of length 1 in the tree, so each text splice is followed by an equal shift
 * of the inline starts before the new inlines are added. Edits take a snapshot first and end by
 * clearing typing_run and setting dirty.
 */
#include "editor_core/media.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/number_text.h"
#include "udf_model/paper.h"

namespace editor_core {
namespace {

using udf_model::AttrMap;
using udf_model::Element;
using udf_model::Inline;
using udf_model::Paragraph;

constexpr float kMinImageSide = 8.0f;

// Puts the object into a paragraph with runs, at q, after the text and the
// tree starts have been shifted by the new placeholder: the run that held q
// is split around it.
void place_object(Paragraph& p, Offset q, Inline object) {
  // A run keeps its old length through the shift, so one that starts before q can still reach past
  // it. With q = 12, a run at 10 of length 5 becomes a head at 10 of length 2, the object at 12
  // and a tail at 13 of length 3.
  std::vector<Inline> out;
  out.reserve(p.inlines.size() + 2);
  bool placed = false;
  for (Inline& in : p.inlines) {
    if (!placed && in.start() >= q + 1) {
      out.push_back(object);
      placed = true;
    }
    Inline::Run* run = in.run();
    if (!placed && run != nullptr && run->start < q && run->start + run->length > q) {
      Inline tail = in;
      // The tail's span must be computed before the head is shortened, since both need the run's
      // old length.
      tail.set_span(q + 1, run->start + run->length - q);
      run->length = q - run->start;
      out.push_back(std::move(in));
      out.push_back(object);
      out.push_back(std::move(tail));
      placed = true;
      continue;
    }
    out.push_back(std::move(in));
  }
  if (!placed) out.push_back(std::move(object));
  p.inlines = std::move(out);
}

Inline object_at(std::string_view name, Offset q, AttrMap attrs) {
  Inline::Element e;
  e.name = std::string(name);
  e.start = q;
  e.length = 1;
  e.attrs = std::move(attrs);
  return Inline{std::move(e)};
}

// The last paragraph of the whole tree starting at or before the offset.
std::optional<ParaSpan> paragraph_at(const Editor& editor, Offset offset) {
  std::optional<ParaSpan> found;
  for (const ParaSpan& s : editor.paragraph_spans())
    if (s.start <= offset) found = s;
  return found;
}

// Runs fn on the attributes of an image inline that starts exactly at offset. With no paragraph at
// or before the offset it returns before the snapshot.
template <class F>
void change_images_at(Editor& editor, Offset offset, F&& fn) {
  const auto span = paragraph_at(editor, offset);
  if (!span) return;
  editor.snapshot();
  editor.change_paragraph(*span, [&](Paragraph& p) {
    for (Inline& in : p.inlines)
      if (auto* e = in.element(); e != nullptr && e->name == "image" && e->start == offset) fn(e->attrs);
  });
  editor.typing_run = false;
  editor.dirty = true;
}

}  // namespace

std::string one_decimal(float value) { return base::format_fixed(static_cast<double>(value), 1); }

// The caller must see to it that the text holds both characters: the placeholder at offset and a
// newline at offset + 1.
std::vector<Inline> media_inlines(std::string_view name, Offset offset, AttrMap attrs) {
  std::vector<Inline> out;
  out.push_back(object_at(name, offset, std::move(attrs)));
  Inline::Run newline;
  newline.start = offset + 1;
  newline.length = 1;
  out.push_back(Inline{std::move(newline)});
  return out;
}

// Three cases, by the paragraph that receives the object: none in the region (one is built), one
// with runs (the object is placed among them), one without runs (it is filled with object and
// newline). The caret ends just after the placeholder.
void insert_media_paragraph(Editor& editor, std::string_view name, AttrMap attrs) {
  const std::u32string placeholder(1, kObjectPlaceholder);
  const std::u32string with_newline = placeholder + U"\n";
  const auto& region = editor.region_spans();
  // With no paragraph in the region the object gets a paragraph of its own:
  // in the body before the first footer (else at the end), in a header or
  // footer at the end of its container (none there: nothing happens).
  std::optional<std::size_t> box;
  bool into_box = false;
  if (region.empty()) {
    const bool hf = editor.region == Editor::kRegionHeader || editor.region == Editor::kRegionFooter;
    const std::string_view wanted = editor.region == Editor::kRegionHeader ? Element::Container::kHeader
                                                                           : Element::Container::kFooter;
    for (std::size_t i = 0; i < editor.doc.elements.size(); ++i)
      if (editor.doc.elements[i].is_container(wanted)) {
        box = i;
        break;
      }
    if (hf && !box) return;
    into_box = hf;
  }
  editor.snapshot();
  const Offset p = editor.escape_page_break_slot(editor.snap_off_terminator(editor.caret));
  const Offset n = editor.doc.text.size();
  std::optional<ParaSpan> owner = editor.region_owner(p);
  if (!owner && !editor.region_spans().empty()) owner = editor.region_spans().front();

  Offset caret = 0;
  if (!owner) {
    Offset at = n;
    std::size_t index = editor.doc.elements.size();
    if (box) {
      // Where the container's text would start: the next element's text.
      index = *box;
      // A new body paragraph goes in front of the footer, so the footer's own text counts (>=). A
      // paragraph added inside the box follows the box's text, so only later elements count (>).
      for (const TopSpan& t : editor.top_level_spans())
        if (into_box ? t.index > index : t.index >= index) {
          at = std::min(t.start, n);
          break;
        }
    }
    editor.splice_buffer(at, at, with_newline);
    // The shift comes before the paragraph is built: its starts are already final and must not
    // move with the rest.
    editor.shift_starts(at, 2);
    Paragraph para;
    para.inlines = media_inlines(name, at, std::move(attrs));
    if (into_box) {
      editor.change_element(index, [&](Element& e) { e.container()->children.push_back(Element{std::move(para)}); });
    } else {
      std::vector<Element> one;
      one.push_back(Element{std::move(para)});
      editor.insert_elements(index, std::move(one));
    }
    caret = std::min<Offset>(at + 1, editor.doc.text.size());
  } else if (!owner->no_runs) {
    // The object has to stay in front of the paragraph's closing newline. For [10, 15) with a
    // newline at 14, a caret at 15 gives q = 14. The inner max keeps clamp's upper bound from
    // falling below its lower one.
    Offset e = std::min(owner->end, n);
    if (e > owner->start && editor.doc.text[e - 1] == U'\n') --e;
    const Offset q = std::clamp(p, owner->start, std::max(owner->start, e));
    editor.splice_buffer(q, q, placeholder);
    editor.shift_starts(q, 1);
    editor.change_paragraph(*owner, [&](Paragraph& para) { place_object(para, q, object_at(name, q, std::move(attrs))); });
    caret = q + 1;
  } else {
    // If the paragraph's end lies past the text, its newline is missing there and is spliced in
    // with the placeholder. Otherwise the newline already in the text is taken over by the run
    // from media_inlines.
    const Offset q = std::min(owner->start, n);
    const bool past_end = owner->end > n;
    editor.splice_buffer(q, q, past_end ? std::u32string_view(with_newline) : std::u32string_view(placeholder));
    editor.shift_starts(q, past_end ? 2 : 1);
    editor.change_paragraph(*owner, [&](Paragraph& para) { para.inlines = media_inlines(name, q, std::move(attrs)); });
    if (owner->kind == ParaSpan::kTopLevel) {
      const std::size_t next = owner->element + 1;
      // An object paragraph that would be last, or stand before a table or container, gets an
      // empty paragraph after it, with its own newline at q + 2.
      if (next >= editor.doc.elements.size() || editor.doc.elements[next].paragraph() == nullptr) {
        editor.splice_buffer(q + 2, q + 2, U"\n");
        editor.shift_starts(q + 2, 1);
        std::vector<Element> one;
        one.push_back(Element{Paragraph{}});
        editor.insert_elements(next, std::move(one));
      }
    }
    caret = std::min<Offset>(q + 1, editor.doc.text.size());
  }
  editor.anchor = editor.caret = caret;
  editor.typing_run = false;
  editor.dirty = true;
}

// In landscape the paper's height serves as the width. Nothing bounds the result: wide margins can
// make it negative and NaN margins make it NaN, so callers apply their own floor.
double page_content_width(const udf_model::PageFormat& page) {
  const udf_model::PageSize paper = udf_model::paper_size(page.media_size);
  const double width = page.orientation == udf_model::PageFormat::kLandscape ? paper.height : paper.width;
  return width - page.left_margin - page.right_margin;
}

void insert_image_exact(Editor& editor, std::string_view data, float width, float height) {
  AttrMap attrs;
  attrs.emplace("imageData", std::string(data));
  if (std::isfinite(width)) attrs.emplace("width", one_decimal(width));
  if (std::isfinite(height)) attrs.emplace("height", one_decimal(height));
  insert_media_paragraph(editor, "image", std::move(attrs));
}

// Only ever shrinks. A 600 by 300 picture on a page with 450 of content width and a limit of 0
// becomes 450 wide and 300 * 450 / 600 = 225 high.
void insert_image_max(Editor& editor, std::string_view data, float width, float height, float limit) {
  double cw = page_content_width(editor.doc.page);
  if (!(cw >= 8.0)) cw = 8.0;  // NaN margins too
  // Zero, negative and NaN widths go through unscaled, which also keeps a zero out of the division
  // below.
  if (!(width > 0.0f)) return insert_image_exact(editor, data, width, height);
  // A limit of 8 or less, or NaN, counts as no limit.
  const double m = limit > 8.0f ? std::min(cw, static_cast<double>(limit)) : cw;
  if (width <= m) return insert_image_exact(editor, data, width, height);
  insert_image_exact(editor, data, static_cast<float>(m), static_cast<float>(height * m / width));
}

void insert_barcode(Editor& editor, std::string_view text) {
  AttrMap attrs;
  attrs.emplace("barcodeData", std::string(text));
  insert_media_paragraph(editor, "barcode", std::move(attrs));
}

void resize_image(Editor& editor, Offset offset, float width, float height) {
  // NaN is not above 8 either; infinity becomes the largest float.
  auto side = [](float v) {
    return std::min(v > kMinImageSide ? v : kMinImageSide, std::numeric_limits<float>::max());
  };
  const std::string w = one_decimal(side(width));
  const std::string h = one_decimal(side(height));
  change_images_at(editor, offset, [&](AttrMap& attrs) {
    attrs.insert_or_assign("width", w);
    attrs.insert_or_assign("height", h);
  });
}

void toggle_image_border(Editor& editor, Offset offset) {
  change_images_at(editor, offset, [](AttrMap& attrs) {
    // Off is normally a missing attribute; a value other than true counts as off and is
    // overwritten.
    auto it = attrs.find("imageBorder");
    if (it != attrs.end() && it->second == "true")
      attrs.erase(it);
    else
      attrs.insert_or_assign("imageBorder", "true");
  });
}

// Replaces a top-level picture paragraph with a one-row table: the picture in one cell, an empty
// text paragraph in the other. Pictures inside tables, headers or footers are not searched for.
void wrap_image_in_table(Editor& editor, Offset offset, bool image_first) {
  std::optional<std::size_t> found;
  const Inline::Element* image = nullptr;
  for (std::size_t i = 0; i < editor.doc.elements.size() && !found; ++i) {
    const Paragraph* p = editor.doc.elements[i].paragraph();
    if (p == nullptr) continue;
    for (const Inline& in : p->inlines)
      if (const auto* e = in.element(); e != nullptr && e->name == "image" && e->start == offset) {
        found = i;
        image = e;
        break;
      }
  }
  if (!found) return;
  const Paragraph& para = *editor.doc.elements[*found].paragraph();
  std::size_t objects = 0;
  Offset run_chars = 0;
  Offset low = kMaxOffset, high = 0;
  for (const Inline& in : para.inlines) {
    if (in.element() != nullptr) ++objects;
    else run_chars += in.length();
    low = std::min(low, in.start());
    high = std::max(high, in.end());
  }
  // The picture must be the paragraph's only object; the one run character allowed leaves room for
  // its newline.
  if (objects != 1 || run_chars > 1) return;

  double iw = 120.0;
  if (auto it = image->attrs.find("width"); it != image->attrs.end())
    if (auto v = base::parse_f64(it->second); v && std::isfinite(*v)) iw = std::max(*v, 24.0);
  double content = page_content_width(editor.doc.page);
  if (std::isnan(content)) content = 0.0;
  // With a picture 120 wide and 450 of content, the picture column gets 126 and the text column
  // 324. With only 100 of content, cw becomes 168 and the columns 126 and 42.
  const double cw = std::max(content, iw + 48.0);
  const double c1 = std::min(iw + 6.0, cw - 24.0);
  const double c2 = std::max(cw - c1, 24.0);

  editor.snapshot();
  // The new newline goes after or before the picture paragraph, matching the cell order. What is
  // needed from image and para has been read by now, before the tree is edited.
  const Offset at = image_first ? high : low;
  editor.insert_newlines(at, 1);
  Paragraph text_para;
  Inline::Run newline;
  newline.start = at;
  newline.length = 1;
  text_para.inlines.push_back(Inline{std::move(newline)});

  const std::size_t index = *found;
  const bool needs_follower =
      index + 1 >= editor.doc.elements.size() || editor.doc.elements[index + 1].container() != nullptr;
  udf_model::Table table;
  table.column_count = 2;
  table.attrs.emplace("border", "borderNone");
  std::string spans = base::format_fixed(image_first ? c1 : c2, 0);
  spans += ',';
  spans += base::format_fixed(image_first ? c2 : c1, 0);
  table.attrs.emplace("columnSpans", std::move(spans));
  udf_model::TableRow row;
  udf_model::TableCell picture_cell, text_cell;
  // Copied only after insert_newlines, so the copy holds the starts as they stand after that edit.
  picture_cell.children.push_back(editor.doc.elements[index]);
  text_cell.children.push_back(Element{std::move(text_para)});
  if (image_first) {
    row.cells.push_back(std::move(picture_cell));
    row.cells.push_back(std::move(text_cell));
  } else {
    row.cells.push_back(std::move(text_cell));
    row.cells.push_back(std::move(picture_cell));
  }
  table.rows.push_back(std::move(row));
  std::vector<Element> replacement;
  replacement.push_back(Element{std::move(table)});
  if (needs_follower) {
    // The table's text now ends one past the picture paragraph's old end;
    // the paragraph after it takes a newline of its own there.
    const Offset end = high + 1;
    // For a picture paragraph over [10, 12) the table covers [10, 13) and the new paragraph starts
    // at 13.
    editor.insert_newlines(end, 1);
    Paragraph after;
    Inline::Run run;
    run.start = end;
    run.length = 1;
    after.inlines.push_back(Inline{std::move(run)});
    replacement.push_back(Element{std::move(after)});
  }
  editor.replace_elements(index, 1, std::move(replacement));
  editor.anchor = editor.caret = at;
  editor.typing_run = false;
  editor.dirty = true;
}

}  // namespace editor_core
