// Formulas in the document: pictures whose attributes also carry the formula
// text, size and baseline, so that they print everywhere as pictures and can
// still be edited as formulas; and the `$...$` passages typed text may hold.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/number_text.h"
#include "base/utf8.h"
#include "editor_core/editor.h"
#include "editor_core/media.h"

namespace editor_core {
namespace {

using udf_model::AttrMap;
using udf_model::Inline;
using udf_model::Paragraph;

// Floor for each side of a picture that set_formula replaces: a width of 3 is stored as 8.0.
// insert_formula does not apply it.
constexpr float kMinReplacedSide = 8.0f;
// How far ahead of the content's start a closing delimiter may stand.
constexpr Offset kClosingReach = 301;

bool is_blank(char32_t c) { return c == U' ' || c == U'\t'; }

// Unicode White_Space.
bool is_white(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::u32string_view trim(std::u32string_view text) {
  while (!text.empty() && is_white(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_white(text.back())) text.remove_suffix(1);
  return text;
}

// The "$" at `at` is not escaped by a backslash before it.
bool unescaped(std::u32string_view text, Offset at) { return at == 0 || text[at - 1] != U'\\'; }

// Blanks between the span and the line's ends do not count as company, and the start and end of
// the text serve as line ends like U'\n'. So "  $x$ " is alone, while "a $x$" is not.
bool alone_on_line(std::u32string_view text, Offset start, Offset end) {
  Offset back = start;
  while (back > 0 && is_blank(text[back - 1])) --back;
  if (back > 0 && text[back - 1] != U'\n') return false;
  Offset ahead = end;
  while (ahead < text.size() && is_blank(text[ahead])) ++ahead;
  return ahead == text.size() || text[ahead] == U'\n';
}

// The span opening at `at` (a "$"), or none.
std::optional<DollarSpan> span_at(std::u32string_view text, Offset at) {
  const Offset n = text.size();
  // A doubled "$" makes a two-character delimiter, which must then be closed by a doubled one. A
  // "$" that is the last character gets delimiter 1, and the content check below turns it down.
  const Offset delimiter = at + 1 < n && text[at + 1] == U'$' ? 2 : 1;
  const Offset content = at + delimiter;
  // An opening delimiter must touch its content, so a "$" with a space after it, as in "5 $ or",
  // opens nothing.
  if (content >= n || text[content] == U'\t' || text[content] == U'\n' || text[content] == U' ') return std::nullopt;
  // The bound is exclusive, so the last place looked at is 300 characters past the content's
  // start, or the end of the text if that is nearer.
  const Offset reach = std::min(n, content + kClosingReach);
  for (Offset j = content; j < reach; ++j) {
    const char32_t c = text[j];
    if (c == U'\n') return std::nullopt;
    // A "$" after a blank is passed over and the search goes on, so "$a $b$" closes at the last
    // "$". Reading text[j - 1] is in range because at least the opening "$" stands before j.
    if (c != U'$' || !unescaped(text, j) || is_blank(text[j - 1])) continue;
    if (delimiter == 2 && (j + 1 >= n || text[j + 1] != U'$')) continue;
    const Offset end = j + delimiter;
    const std::u32string_view inside = trim(text.substr(content, j - content));
    // The first delimiter that could close settles the matter: the search stops here instead of
    // trying later ones. The digit rule keeps prices apart, so in "$5-$6" the second "$" is
    // followed by 6 and there is no span. The content can be empty for "$$$$", or when it holds
    // only white space that is_blank does not know, such as a no-break space.
    if (inside.empty() || (end < n && text[end] >= U'0' && text[end] <= U'9')) return std::nullopt;
    DollarSpan span;
    span.latex = base::encode_utf8(inside);
    span.start = at;
    span.end = end;
    span.alone = alone_on_line(text, at, end);
    return span;
  }
  return std::nullopt;
}

// Insertion and replacement both build their attributes here, so they write the same set of keys.
// latexSource and formulaSize are the ones formula_latex_at and formula_size_at read back. Numbers
// are stored as text, the descent with two decimals and the others with one, so a size read back
// may differ slightly from the one passed in.
AttrMap formula_attrs(std::string_view png_base64, float width, float height, std::string_view latex, float size,
                      float descent) {
  AttrMap attrs;
  attrs.insert_or_assign("imageData", std::string(png_base64));
  attrs.insert_or_assign("width", one_decimal(width));
  attrs.insert_or_assign("height", one_decimal(height));
  attrs.insert_or_assign("latexSource", std::string(latex));
  attrs.insert_or_assign("formulaSize", one_decimal(size));
  attrs.insert_or_assign("formulaDescent", base::format_fixed(static_cast<double>(descent), 2));
  return attrs;
}

// The last paragraph of the whole tree starting at or before the offset.
std::optional<ParaSpan> paragraph_at(const Editor& editor, Offset offset) {
  std::optional<ParaSpan> found;
  // The loop does not stop at a match, as a later span may start at or before the offset too. An
  // offset behind the last paragraph still finds a paragraph, so callers must check for themselves
  // that something stands at the offset.
  for (const ParaSpan& s : editor.paragraph_spans())
    if (s.start <= offset) found = s;
  return found;
}

// The picture must start exactly at the offset; a run or another kind of element there does not
// count.
bool is_image_at(const Inline& in, Offset offset) {
  const auto* e = in.element();
  return e != nullptr && e->name == "image" && e->start == offset;
}

// The attribute `key` of the first picture at the offset.
const std::string* image_attr(const Editor& editor, Offset offset, std::string_view key) {
  const auto span = paragraph_at(editor, offset);
  if (!span) return nullptr;
  const Paragraph* p = paragraph_ref(editor.doc.elements, *span);
  if (p == nullptr) return nullptr;
  for (const Inline& in : p->inlines) {
    if (!is_image_at(in, offset)) continue;
    const auto it = in.element()->attrs.find(key);
    // The pointer leads into the document's own attribute map, so it must be copied or parsed
    // before the paragraph is edited. The first picture at the offset decides, even when it lacks
    // the key.
    return it == in.element()->attrs.end() ? nullptr : &it->second;
  }
  return nullptr;
}

}  // namespace

// Goes from left to right and returns spans that do not overlap, in text order. After a failed
// opening it advances by one character only, so the second "$" of a pair gets its own try: "$$x$"
// fails as a double at 0 and then yields the single span from 1 to 4.
std::vector<DollarSpan> find_dollar_spans(std::u32string_view text) {
  std::vector<DollarSpan> out;
  Offset i = 0;
  while (i < text.size()) {
    if (text[i] != U'$' || !unescaped(text, i)) {
      ++i;
      continue;
    }
    auto span = span_at(text, i);
    if (!span) {
      ++i;
      continue;
    }
    // Going on behind the closing delimiter keeps it from being taken as the opening of the next
    // span.
    i = span->end;
    out.push_back(std::move(*span));
  }
  return out;
}

void Editor::insert_formula(std::string_view png_base64, float width, float height, std::string_view latex,
                            float size, float descent) {
  insert_media_paragraph(*this, "image", formula_attrs(png_base64, width, height, latex, size, descent));
}

bool Editor::set_formula(Offset position, std::string_view png_base64, float width, float height,
                         std::string_view latex, float size, float descent) {
  const auto span = paragraph_at(*this, position);
  if (!span) return false;
  const Paragraph* p = paragraph_ref(doc.elements, *span);
  // The picture is looked for before snapshot() and the change, so a call that returns false
  // leaves the document as it was.
  if (p == nullptr || std::none_of(p->inlines.begin(), p->inlines.end(),
                                   [&](const Inline& in) { return is_image_at(in, position); }))
    return false;
  // NaN is not above the floor either; infinity becomes the largest float.
  const auto side = [](float v) {
    return std::min(v > kMinReplacedSide ? v : kMinReplacedSide, std::numeric_limits<float>::max());
  };
  const AttrMap attrs = formula_attrs(png_base64, side(width), side(height), latex, size, descent);
  snapshot();
  change_paragraph(*span, [&](Paragraph& para) {
    for (Inline& in : para.inlines) {
      if (!is_image_at(in, position)) continue;
      // Only the formula keys are overwritten; other attributes the picture carries stay.
      for (const auto& [key, value] : attrs) in.element()->attrs.insert_or_assign(key, value);
    }
  });
  typing_run = false;
  dirty = true;
  return true;
}

std::optional<std::string> Editor::formula_latex_at(Offset position) const {
  const std::string* value = image_attr(*this, position, "latexSource");
  if (value == nullptr) return std::nullopt;
  return *value;
}

// Gives none for a picture without the attribute as well as for text that does not parse or parses
// to NaN or infinity, so a caller gets only finite sizes.
std::optional<float> Editor::formula_size_at(Offset position) const {
  const std::string* value = image_attr(*this, position, "formulaSize");
  if (value == nullptr) return std::nullopt;
  const auto size = base::parse_f32(*value);
  if (!size || !std::isfinite(*size)) return std::nullopt;
  return *size;
}

std::vector<DollarSpan> Editor::dollar_math_spans() const { return find_dollar_spans(doc.text); }

// Narrows the spans found in the plain text to those that lie within one paragraph and cover no
// element. The search sees only characters, so the document tree has to be asked about both.
std::vector<DollarSpan> Editor::convertible_dollar_spans() const {
  std::vector<DollarSpan> spans = dollar_math_spans();
  std::erase_if(spans, [&](const DollarSpan& span) {
    const auto owner = region_owner(span.start);
    if (!owner || owner->no_runs || span.end > owner->end) return true;
    const Paragraph* p = paragraph_ref(doc.elements, *owner);
    if (p == nullptr) return true;
    return std::any_of(p->inlines.begin(), p->inlines.end(), [&](const Inline& in) {
      // Both ranges are half-open: a picture at 5 blocks a span from 2 to 6, but not one from 2 to
      // 5, which it merely touches. Text runs are no elements and never block.
      return in.element() != nullptr && in.start() < span.end && in.start() + in.length() > span.start;
    });
  });
  return spans;
}

}  // namespace editor_core
