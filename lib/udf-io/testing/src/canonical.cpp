// Included by its own path so that the forwarding file in tests/ can build
// it too.
#include "../include/udf_io/testing/canonical.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "base/utf8.h"
#include "udf_model/text.h"
#include "udf_model/value_text.h"

namespace udf_io::testing {
namespace {

using namespace udf_model;

// Accepts the same characters as the writer's is_xml_char. The two must stay in step, or
// round-trip comparisons fail for the characters on which they differ.
bool writable(char32_t c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  if (c >= 0xD800 && c < 0xE000) return false;
  return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

std::string clean(const std::string& text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = base::next_scalar(text, pos);
    // next_scalar gives U+FFFD both for broken bytes and for a real U+FFFD in the text; only the
    // source bytes between start and pos tell them apart. A control character takes the same path
    // as broken bytes: "a", 0x01, "b" becomes "a", U+FFFD, "b" and grows from three bytes to five.
    const bool invalid = c == base::kReplacementChar && text.compare(start, pos - start, "\xEF\xBF\xBD") != 0;
    if (invalid || !writable(c)) base::append_utf8(out, base::kReplacementChar);
    else out.append(text, start, pos - start);
  }
  return out;
}

// Drops the attributes named in `written`, whose values come from typed fields, and cleans the
// values of the others. Names are left as they are.
void clean_attrs(AttrMap& attrs, std::initializer_list<std::string_view> written = {}) {
  for (auto it = attrs.begin(); it != attrs.end();) {
    if (std::find(written.begin(), written.end(), it->first) != written.end()) {
      it = attrs.erase(it);
    } else {
      it->second = clean(it->second);
      ++it;
    }
  }
}

// Values that do not round to zero are returned unrounded. Later checks against 0 rely on this to
// tell whether the writer emits the attribute.
float length(float value) { return thousandths(value) == 0 ? 0.0f : value; }

// Rewrites the element tree in place, in document order. The order matters because end_ carries
// the text offset reached so far from one element to the next, through table cells and containers
// too, and made-up runs and page breaks are placed at it.
class Canonical {
 public:
  void elements(std::vector<Element>& list) {
    for (Element& e : list) {
      if (Paragraph* p = e.paragraph()) {
        paragraph(*p);
      } else if (Table* t = e.table()) {
        clean_attrs(t->attrs, {"columnCount"});
        for (TableRow& row : t->rows) {
          clean_attrs(row.attrs);
          for (TableCell& cell : row.cells) {
            clean_attrs(cell.attrs);
            elements(cell.children);
          }
        }
      } else if (Element::Container* c = e.container()) {
        if (c->name == Element::Container::kPageBreak) {
          c->children.clear();
          // The whole map is replaced, so other kept attributes of a page break vanish. With end_
          // at 12 the break gets startOffset 12 and length 1, and the next element starts from 13.
          c->attrs = {{"length", "1"}, {"startOffset", std::to_string(end_)}};
          end_ = offset_end(end_, 1);
        } else {
          clean_attrs(c->attrs);
          elements(c->children);
        }
      }
    }
  }

 private:
  void paragraph(Paragraph& p) {
    if (p.alignment > 3) p.alignment = 0;
    for (float* f : {&p.left_indent, &p.right_indent, &p.first_line_indent, &p.space_above, &p.space_below,
                     &p.line_spacing, &p.hanging}) {
      *f = length(*f);
    }
    for (TabStop& stop : p.tab_stops) {
      if (stop.align != 1 && stop.align != 2 && stop.align != 4 && stop.align != 5) stop.align = 0;
    }
    // The names are collected only after the values are normalised. An alignment of 7 is 0 by now,
    // so a kept Alignment attribute survives; an alignment of 2 is written by the typed field and
    // removes it.
    std::vector<std::string_view> written;
    if (p.alignment != 0) written.push_back("Alignment");
    if (p.left_indent != 0) written.push_back("LeftIndent");
    if (p.right_indent != 0) written.push_back("RightIndent");
    if (p.first_line_indent != 0) written.push_back("FirstLineIndent");
    if (p.space_above != 0) written.push_back("SpaceAbove");
    if (p.space_below != 0) written.push_back("SpaceBelow");
    if (p.line_spacing != 0) written.push_back("LineSpacing");
    if (p.hanging != 0) written.push_back("Hanging");
    if (!p.tab_stops.empty()) written.push_back("TabSet");
    if (p.bulleted) written.push_back("Bulleted");
    if (p.numbered) written.push_back("Numbered");
    if (p.page_break_before) written.push_back("PageBreakBefore");
    for (const std::string_view name : written) p.attrs.erase(std::string(name));
    clean_attrs(p.attrs);

    if (p.inlines.empty()) {
      Inline::Run made_up;
      // The made-up run has the default style and covers one character: with end_ at 5 it spans 5
      // to 6. Without advancing end_, the next empty paragraph would claim the same newline.
      made_up.start = end_;
      made_up.length = 1;
      p.inlines.push_back(Inline{std::move(made_up)});
      end_ = offset_end(end_, 1);
      return;
    }
    for (Inline& in : p.inlines) {
      if (Inline::Run* r = in.run()) {
        run(*r);
      } else {
        clean_attrs(in.element()->attrs, {"startOffset", "length"});
      }
      // Taking the maximum keeps end_ from moving back when inlines overlap or are out of order: a
      // run ending at 4 after one ending at 9 leaves it at 9.
      end_ = std::max(end_, in.end());
    }
  }

  void run(Inline::Run& r) {
    const CharStyle base = CharStyle::default_style();
    CharStyle& s = r.style;
    // Size and family are settled before they are compared with the default below, since an
    // attribute equal to the default is not written and a kept one of that name then stays.
    if (thousandths(s.size) == thousandths(base.size)) s.size = base.size;
    s.family = clean(s.family);
    std::vector<std::string_view> written = {"startOffset", "length"};
    if (s.family != base.family) written.push_back("family");
    if (s.size != base.size) written.push_back("size");
    const std::pair<bool, std::string_view> flags[] = {
        {s.bold, "bold"},           {s.italic, "italic"},           {s.underline, "underline"},
        {s.strikethrough, "strikethrough"}, {s.superscript, "superscript"}, {s.subscript, "subscript"}};
    for (const auto& [set, name] : flags)
      if (set) written.push_back(name);
    if (s.foreground != base.foreground) written.push_back("foreground");
    if (s.background != base.background) written.push_back("background");
    for (const std::string_view name : written) r.attrs.erase(std::string(name));
    clean_attrs(r.attrs);
  }

  Offset end_ = 0;
};

}  // namespace

Document canonical(Document doc) {
  for (char32_t& c : doc.text)
    if (!writable(c)) c = base::kReplacementChar;
  // Empty text becomes a single newline. This has to happen before trailing_terminator is worked
  // out, which compares against the final text length.
  if (doc.text.empty() || doc.text.back() != U'\n') doc.text.push_back(U'\n');

  doc.format_id = clean(doc.format_id);
  doc.resolver = clean(doc.resolver);
  clean_attrs(doc.page.attrs, {"mediaSizeName", "leftMargin", "rightMargin", "topMargin", "bottomMargin",
                               "paperOrientation", "headerFOffset", "footerFOffset"});
  if (doc.page.bg_image) clean_attrs(*doc.page.bg_image);

  Canonical().elements(doc.elements);

  const auto named = [&](std::string_view name) {
    return std::any_of(doc.styles.begin(), doc.styles.end(), [&](const NamedStyle& s) { return s.name == name; });
  };
  // A style list that already holds the style named by the resolver is left alone. Otherwise the
  // base styles whose names are absent are appended after the existing ones, so none is doubled.
  if (!named(doc.resolver)) {
    std::vector<NamedStyle> missing;
    for (NamedStyle& base : Document::base_styles())
      if (!named(base.name)) missing.push_back(std::move(base));
    for (NamedStyle& base : missing) doc.styles.push_back(std::move(base));
  }
  for (NamedStyle& style : doc.styles) {
    style.name = clean(style.name);
    if (style.resolver) style.resolver = clean(*style.resolver);
    // A kept resolver attribute goes only when the typed one is set; without it the kept value is
    // still written.
    if (style.resolver) style.attrs.erase("resolver");
    clean_attrs(style.attrs, {"name"});
  }

  std::vector<std::string> extras;
  for (const std::string& extra : doc.raw_extras) {
    const std::string kept(trim_white_space(clean(extra)));
    if (!kept.empty()) extras.push_back(kept);
  }
  doc.raw_extras = std::move(extras);
  // content.xml carries the document itself, so it does not count as an extra entry either.
  std::erase_if(doc.extra_entries, [](const ArchiveEntry& e) { return e.name == "sign.sgn" || e.name == "content.xml"; });

  // The reader decides this from the text and the inlines.
  Offset end = 0;
  // A lambda cannot name itself, so it is passed to itself as self to recurse into cells and
  // containers.
  const auto walk = [&](const auto& self, const std::vector<Element>& list) -> void {
    for (const Element& e : list) {
      if (const Paragraph* p = e.paragraph()) {
        for (const Inline& in : p->inlines) end = std::max(end, in.end());
      } else if (const Table* t = e.table()) {
        for (const TableRow& row : t->rows)
          for (const TableCell& cell : row.cells) self(self, cell.children);
      } else if (const Element::Container* c = e.container()) {
        self(self, c->children);
      }
    }
  };
  walk(walk, doc.elements);
  // True when the text runs on past the last inline. For "ab\n", inlines ending at 2 give true and
  // inlines ending at 3 give false. It must follow the element pass, because made-up runs count as
  // cover.
  doc.trailing_terminator = end < doc.text.size();
  return doc;
}

}  // namespace udf_io::testing
