// The document tree: one document text buffer and a tree of blocks whose
// inlines point into it by character offset. Every type is a plain value
// with deep copy and field-by-field equality; nothing refers to anything by
// pointer or index (named styles by name, text by offset).
//
// Invariants every producer keeps and every consumer relies on:
//  1. `text` holds every character of the document in reading order, headers,
//     footers and table cells included; every paragraph's stretch ends with
//     "\n" and its inlines cover that stretch.
//  2. A paragraph without inlines and a page-break container take one
//     character of `text` each (their newline) but carry no offsets.
//  3. A document written and read back has a text that ends with "\n".
//  4. Inline starts and lengths read from a file are at most
//     kMaxInlineOffset, so their sum cannot overflow.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "udf_model/char_style.h"
#include "udf_model/offset.h"
#include "udf_model/page_format.h"
#include "udf_model/tab_stop.h"

namespace udf_model {

// One child of a paragraph.
struct Inline {
  // A stretch of text with its character style. Read from `content`, `space`
  // and `tab` elements alike; written back as `content`.
  struct Run {
    CharStyle style;
    Offset start = 0;
    Offset length = 0;
    AttrMap attrs;  // for example `urlLinkData` of a hyperlink
    bool operator==(const Run&) const = default;
  };
  // Any other child element: a picture (`image`), a barcode or an element
  // the model does not know, kept by name with all its attributes. Pictures,
  // barcodes and formulas cover one placeholder character of the text.
  struct Element {
    std::string name;
    Offset start = 0;
    Offset length = 0;
    AttrMap attrs;
    bool operator==(const Element&) const = default;
  };

  std::variant<Run, Element> node;

  bool is_run() const { return std::holds_alternative<Run>(node); }
  Run* run() { return std::get_if<Run>(&node); }
  const Run* run() const { return std::get_if<Run>(&node); }
  Element* element() { return std::get_if<Element>(&node); }
  const Element* element() const { return std::get_if<Element>(&node); }

  Offset start() const;
  Offset length() const;
  // start + length, saturating.
  Offset end() const { return offset_end(start(), length()); }
  void set_span(Offset start, Offset length);

  bool operator==(const Inline&) const = default;
};

struct Paragraph {
  static constexpr std::uint8_t kAlignLeft = 0;
  static constexpr std::uint8_t kAlignCentre = 1;
  static constexpr std::uint8_t kAlignRight = 2;
  static constexpr std::uint8_t kAlignJustified = 3;

  std::uint8_t alignment = kAlignLeft;
  // Points.
  float left_indent = 0.0f;
  float right_indent = 0.0f;
  float first_line_indent = 0.0f;
  float space_above = 0.0f;
  float space_below = 0.0f;
  float line_spacing = 0.0f;  // spacing in excess of single lines
  float hanging = 0.0f;
  std::vector<TabStop> tab_stops;
  bool bulleted = false;
  bool numbered = false;
  bool page_break_before = false;
  std::vector<Inline> inlines;
  // Every other attribute: `resolver` (the paragraph's named style), the
  // list attributes `ListLevel` and `NumberType`, and any other.
  AttrMap attrs;

  bool operator==(const Paragraph&) const = default;
};

struct Element;

struct TableCell {
  std::vector<Element> children;  // paragraphs and nested tables
  AttrMap attrs;                  // `cellSpan`, `background`, `borderWidth`, ...
  bool operator==(const TableCell&) const = default;
};

struct TableRow {
  std::vector<TableCell> cells;
  AttrMap attrs;  // `rowType`, `rowName`, ...
  bool operator==(const TableRow&) const = default;
};

struct Table {
  std::uint16_t column_count = 0;
  std::vector<TableRow> rows;
  AttrMap attrs;  // `columnSpans`, `border`, `borderWidth`, `borderColor`, ...
  bool operator==(const Table&) const = default;
};

// One block of the tree.
struct Element {
  using Paragraph = udf_model::Paragraph;
  using Table = udf_model::Table;
  // Any other block element, kept by name: the header and footer (whose
  // children are paragraphs and tables), a page break (no children), or an
  // element the model does not know.
  struct Container {
    static constexpr std::string_view kHeader = "header";
    static constexpr std::string_view kFooter = "footer";
    static constexpr std::string_view kPageBreak = "page-break";

    std::string name;
    std::vector<Element> children;
    AttrMap attrs;
    bool operator==(const Container&) const = default;
  };

  std::variant<Paragraph, Table, Container> node;

  Paragraph* paragraph() { return std::get_if<Paragraph>(&node); }
  const Paragraph* paragraph() const { return std::get_if<Paragraph>(&node); }
  Table* table() { return std::get_if<Table>(&node); }
  const Table* table() const { return std::get_if<Table>(&node); }
  Container* container() { return std::get_if<Container>(&node); }
  const Container* container() const { return std::get_if<Container>(&node); }
  // Whether this is a container named exactly `name`.
  bool is_container(std::string_view name) const;

  bool operator==(const Element&) const = default;
};

// One `style` element: a name, an optional parent, and its other attributes
// as text (resolved by the layout).
struct NamedStyle {
  std::string name;
  std::optional<std::string> resolver;
  AttrMap attrs;
  bool operator==(const NamedStyle&) const = default;
};

// An archive entry other than the content and the signature, kept with its
// uncompressed bytes and written back unchanged.
struct ArchiveEntry {
  std::string name;
  std::vector<std::uint8_t> bytes;
  bool operator==(const ArchiveEntry&) const = default;
};

struct Document {
  static constexpr std::string_view kCurrentFormatId = "1.8";
  static constexpr std::string_view kBaseResolver = "hvl-default";

  // A default-constructed document is the reader's starting point: no format
  // id, no text, default page, no elements, no styles. `blank` is a new
  // document ready to edit.
  std::string format_id;
  std::u32string text;
  PageFormat page;
  std::vector<Element> elements;
  // The named style the body resolves against.
  std::string resolver{kBaseResolver};
  std::vector<NamedStyle> styles;
  // The exact source text of top-level elements the model does not know, in
  // file order, trimmed; written back unchanged.
  std::vector<std::string> raw_extras;
  // Every archive entry other than the content and the signature, in archive
  // order.
  std::vector<ArchiveEntry> extra_entries;
  // The text ends with a "\n" that no inline reaches: it belongs to no
  // paragraph.
  bool trailing_terminator = false;

  // Format "1.8", empty text, default page, one paragraph with every field
  // at its default and no inlines, resolver "hvl-default", the base styles.
  static Document blank();
  // "default" (no attributes) and "hvl-default" (Times New Roman, size 12).
  static std::vector<NamedStyle> base_styles();

  // The value of `key` in the kept `documentproperties.xml` entry: the text
  // after the first `key="<key>">` up to the next "<", unescaped. None when
  // the entry is missing or not UTF-8, or the key is not found.
  std::optional<std::string> document_property(std::string_view key) const;
  // The court system's registry number and verification code; none when
  // missing or empty.
  std::optional<std::string> uyap_sicil() const;
  std::optional<std::string> uyap_verification_code() const;
  // The `id` attribute of the first kept `webID` element; none when there is
  // none or it is empty.
  std::optional<std::string> uyap_web_id() const;

  bool operator==(const Document&) const = default;
};

}  // namespace udf_model
