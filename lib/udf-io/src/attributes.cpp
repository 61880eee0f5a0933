/*
 * Turns the attributes of one XML tag into a model node. Small tables pair attribute names with
 * member pointers, and each builder walks the tag's attributes once, decoding a value and looking
 * for its field. A value that is taken ends that round with continue; whatever falls through
 * reaches keep and lands in the node's attribute map. Decoded values may live in a buffer shared
 * through AttributeValues, so each is parsed or copied before the next one is asked for.
 */
#include "attributes.h"

#include <algorithm>

#include "udf_model/value_text.h"
#include "xml/text.h"

namespace udf_io::detail {
namespace {

using udf_model::AttrMap;
using udf_model::CharStyle;
using udf_model::Offset;
using udf_model::PageFormat;
using udf_model::Paragraph;

// Makes its own copies, since both views may point into the input or into the decoding buffer,
// which the next value overwrites.
void keep(AttrMap& map, std::string_view name, std::string_view value) {
  map.emplace(std::string(name), std::string(value));
}

// Ties an XML name to the member it fills. The field type is part of the template, so a node needs
// one table for each type of field, and each table goes with one parser.
template <class Node, class Field>
struct Named {
  std::string_view name;
  Field Node::*field;
};

// Names are matched exactly, including case. A new length attribute needs only a row here;
// paragraph_style_from_raw picks it up.
constexpr Named<Paragraph, float> kParagraphLengths[] = {
    {"LeftIndent", &Paragraph::left_indent},   {"RightIndent", &Paragraph::right_indent},
    {"FirstLineIndent", &Paragraph::first_line_indent}, {"SpaceAbove", &Paragraph::space_above},
    {"SpaceBelow", &Paragraph::space_below},   {"LineSpacing", &Paragraph::line_spacing},
    {"Hanging", &Paragraph::hanging},
};
constexpr Named<Paragraph, bool> kParagraphFlags[] = {
    {"Bulleted", &Paragraph::bulleted},
    {"Numbered", &Paragraph::numbered},
    {"PageBreakBefore", &Paragraph::page_break_before},
};
// Separate from the paragraph lengths because these fields are doubles and go through
// parse_page_length.
constexpr Named<PageFormat, double> kPageLengths[] = {
    {"leftMargin", &PageFormat::left_margin},     {"rightMargin", &PageFormat::right_margin},
    {"topMargin", &PageFormat::top_margin},       {"bottomMargin", &PageFormat::bottom_margin},
    {"headerFOffset", &PageFormat::header_offset}, {"footerFOffset", &PageFormat::footer_offset},
};
constexpr Named<PageFormat, std::uint8_t> kPageCodes[] = {
    {"mediaSizeName", &PageFormat::media_size},
    {"paperOrientation", &PageFormat::orientation},
};
constexpr Named<CharStyle, bool> kRunFlags[] = {
    {"bold", &CharStyle::bold},         {"italic", &CharStyle::italic},
    {"underline", &CharStyle::underline}, {"strikethrough", &CharStyle::strikethrough},
    {"superscript", &CharStyle::superscript}, {"subscript", &CharStyle::subscript},
};
constexpr Named<CharStyle, udf_model::Color> kRunColours[] = {
    {"foreground", &CharStyle::foreground},
    {"background", &CharStyle::background},
};

// Gives a null member pointer when the name is not in the table, which the callers test directly
// in their if conditions.
template <class Node, class Field, std::size_t N>
Field Node::*find_field(const Named<Node, Field> (&table)[N], std::string_view name) {
  for (const auto& entry : table)
    if (entry.name == name) return entry.field;
  return nullptr;
}

// `startOffset` or `length`; true when the name is one of them and its value
// reads (the offset is then stored, capped).
bool take_offset(std::string_view name, std::string_view value, Offset& start, Offset& length) {
  Offset* target = name == "startOffset" ? &start : name == "length" ? &length : nullptr;
  if (target == nullptr) return false;
  const auto offset = udf_model::parse_offset(value);
  // False sends the caller on to its other cases and finally to keep, so startOffset="x" stays in
  // the map while the numeric field keeps its default.
  if (!offset) return false;
  *target = std::min(*offset, udf_model::kMaxInlineOffset);
  return true;
}

bool is_run_name(std::string_view name) { return name == "content" || name == "space" || name == "tab"; }

}  // namespace

// The returned view is good only until the next call when the value holds a reference, because
// scratch_ is then reused. Without an "&" there is nothing to decode and the view points straight
// at the raw value.
std::string_view AttributeValues::of(const xml::Attribute& attribute) {
  if (attribute.raw_value.find('&') == std::string_view::npos) return attribute.raw_value;
  scratch_.clear();
  xml::append_decoded(scratch_, attribute.raw_value);
  return scratch_;
}

// Stores the decoded text, not the raw source, so a value written as "a&amp;b" is held as "a&b".
void collect_attrs(Attributes attributes, AttributeValues& values, AttrMap& out) {
  for (const xml::Attribute& a : attributes) keep(out, a.name, values.of(a));
}

// A name found in a table whose value does not parse leaves the field at its default and drops out
// of the if chain to keep below.
PageFormat page_from_raw(Attributes attributes, AttributeValues& values) {
  PageFormat page;
  for (const xml::Attribute& a : attributes) {
    const std::string_view value = values.of(a);
    if (auto field = find_field(kPageLengths, a.name)) {
      if (const auto length = udf_model::parse_page_length(value)) {
        page.*field = *length;
        continue;
      }
    } else if (auto code = find_field(kPageCodes, a.name)) {
      if (const auto parsed = udf_model::parse_small_code(value)) {
        page.*code = *parsed;
        continue;
      }
    }
    keep(page.attrs, a.name, value);
  }
  return page;
}

Paragraph paragraph_style_from_raw(Attributes attributes, AttributeValues& values) {
  Paragraph p;
  for (const xml::Attribute& a : attributes) {
    const std::string_view value = values.of(a);
    if (auto length = find_field(kParagraphLengths, a.name)) {
      if (const auto parsed = udf_model::parse_length(value)) {
        p.*length = *parsed;
        continue;
      }
    } else if (auto flag = find_field(kParagraphFlags, a.name)) {
      // Unlike lengths, a flag has no unreadable case here: whatever parse_flag returns is stored,
      // and the attribute never reaches the map. TabSet below is consumed in the same way.
      p.*flag = udf_model::parse_flag(value);
      continue;
    } else if (a.name == "Alignment") {
      if (const auto alignment = udf_model::parse_alignment(value)) {
        p.alignment = *alignment;
        continue;
      }
    } else if (a.name == "TabSet") {
      p.tab_stops = udf_model::TabStop::parse_tab_set(value);
      continue;
    }
    keep(p.attrs, a.name, value);
  }
  return p;
}

// Both branches take the offsets first, since elements and runs alike cover a stretch of the
// document text. Only runs have style attributes; on an element, names such as bold go into the
// map.
udf_model::Inline make_inline(std::string_view name, Attributes attributes, AttributeValues& values) {
  if (!is_run_name(name)) {
    udf_model::Inline::Element e;
    e.name.assign(name);
    for (const xml::Attribute& a : attributes) {
      const std::string_view value = values.of(a);
      if (!take_offset(a.name, value, e.start, e.length)) keep(e.attrs, a.name, value);
    }
    return udf_model::Inline{std::move(e)};
  }
  udf_model::Inline::Run r;
  for (const xml::Attribute& a : attributes) {
    const std::string_view value = values.of(a);
    if (take_offset(a.name, value, r.start, r.length)) continue;
    if (auto flag = find_field(kRunFlags, a.name)) {
      r.style.*flag = udf_model::parse_flag(value);
      continue;
    }
    if (auto colour = find_field(kRunColours, a.name)) {
      // A colour that does not parse leaves the style untouched and is kept by name; the same
      // holds for size below.
      if (const auto parsed = udf_model::Color::from_udf_int(value)) {
        r.style.*colour = *parsed;
        continue;
      }
    } else if (a.name == "family") {
      r.style.family.assign(value);
      continue;
    } else if (a.name == "size") {
      if (const auto size = udf_model::parse_length(value)) {
        r.style.size = *size;
        continue;
      }
    }
    keep(r.attrs, a.name, value);
  }
  return udf_model::Inline{std::move(r)};
}

udf_model::Table table_from_raw(Attributes attributes, AttributeValues& values) {
  udf_model::Table table;
  for (const xml::Attribute& a : attributes) {
    const std::string_view value = values.of(a);
    if (a.name == "columnCount") {
      // Consumed whether or not it reads, with 0 standing for an unreadable count, so columnCount
      // never appears in the map.
      table.column_count = udf_model::parse_column_count(value).value_or(0);
      continue;
    }
    keep(table.attrs, a.name, value);
  }
  return table;
}

udf_model::NamedStyle style_from_raw(Attributes attributes, AttributeValues& values) {
  udf_model::NamedStyle style;
  for (const xml::Attribute& a : attributes) {
    const std::string_view value = values.of(a);
    if (a.name == "name") {
      style.name.assign(value);
    } else if (a.name == "resolver") {
      // Given a value only when the attribute is present on the tag, even if that value is empty.
      style.resolver.emplace(value);
    } else {
      keep(style.attrs, a.name, value);
    }
  }
  return style;
}

}  // namespace udf_io::detail
