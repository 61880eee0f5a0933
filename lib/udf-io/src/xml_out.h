// Pieces of XML output that hold whatever a document holds and still read
// back the same in any conforming XML reader.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "udf_model/color.h"
#include "udf_model/offset.h"
#include "udf_model/tab_stop.h"

namespace udf_io::detail {

// Whether XML 1.0 can carry the character at all (raw or as a reference).
constexpr bool is_xml_char(char32_t c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  if (c < 0xD800) return true;
  if (c < 0xE000) return false;
  if (c < 0x10000) return c != 0xFFFE && c != 0xFFFF;
  return c <= 0x10FFFF;
}

// Text for an attribute value in double quotes: & < > " as entities, tab,
// line feed and carriage return as character references (readers normalise
// them otherwise), and each character XML cannot carry, or byte sequence
// that is not UTF-8, as one U+FFFD.
void push_escaped(std::string& out, std::string_view value);

// Markup kept from a file, written as it is except that characters XML
// cannot carry become U+FFFD, whether raw or as character references.
void push_clean(std::string& out, std::string_view markup);

// The document text as the content of the `content` element, ending with a
// line feed (one is added when the text does not end with one). CDATA
// sections hold it byte for byte, except where CDATA cannot: a "]]>" is
// split across two sections, a carriage return is written as a reference
// between sections (readers turn a raw one into a line feed), and characters
// XML cannot carry become U+FFFD. Readers that join sections and references
// get the text back with every offset in place.
void push_text(std::string& out, std::u32string_view text);

// One start or empty-element tag. Each attribute name is written at most
// once: a typed field writes its name first, and a kept attribute of the
// same name (a value that did not read when the file was opened) is then
// left out, since a repeated attribute makes the file unreadable.
class Tag {
 public:
  Tag(std::string& out, std::string_view name);

  void text(std::string_view name, std::string_view value);
  void number(std::string_view name, double value);
  void number(std::string_view name, float value);
  void decimal(std::string_view name, std::uint64_t value);
  void flag(std::string_view name) { text(name, "true"); }
  void colour(std::string_view name, udf_model::Color colour);
  void tab_set(std::string_view name, std::span<const udf_model::TabStop> stops);
  // The kept attributes, in name order, except those already written.
  void kept(const udf_model::AttrMap& attrs);

  // " />" or ">".
  void close_empty();
  void close();

 private:
  void begin(std::string_view name);
  void end() { out_ += '"'; }
  bool written(std::string_view name) const;

  std::string& out_;
  std::array<std::string_view, 16> written_{};
  std::size_t count_ = 0;
};

}  // namespace udf_io::detail
