// Reading the XML parts of a package: names compared by their local part,
// attribute values with their references decoded, numbers that must be
// finite, and the one pull reader every part goes through.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "xml/reader.h"

namespace docx_import {

// The reader every part is read with: an end tag must match its start tag,
// self-closing elements are reported as such, text is neither trimmed nor
// checked for UTF-8 here (converters check the text they keep). It drops the
// old formatting that tracked changes record (w:rPrChange, w:pPrChange,
// w:sectPrChange, w:tblPrChange, w:trPrChange, w:tcPrChange) with all they
// hold, in every part, so that the current formatting always wins.
class PartReader {
 public:
  explicit PartReader(std::string_view xml);

  base::Result<xml::Event> next();
  // Called right after a start tag: reads up to its matching end tag.
  base::Status<> skip_element();
  // Elements open at this point; right after a start tag, its own included.
  std::size_t depth() const { return reader_.depth(); }

 private:
  xml::Reader reader_;
};

// The part of a qualified name after its first ":" (the whole name when it
// has none), decoded as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string local_name(std::string_view qualified);

// Whether a tag's local name is `name`. The same answer as comparing
// local_name, without decoding: names compared here are ASCII.
bool is(const xml::Event& tag, std::string_view name);

// The value of the first attribute whose local name is `name` (w:val and
// val both answer to "val"), with the predefined entities and character
// references decoded and invalid UTF-8 replaced by U+FFFD; none when absent.
std::optional<std::string> attr(const xml::Event& tag, std::string_view name);

// An attribute read as a number: absent, present but not a finite 32-bit
// number, or its value.
struct NumberAttr {
  bool present = false;
  std::optional<float> value;
};
NumberAttr number_attr(const xml::Event& tag, std::string_view name);

// A finite 32-bit decimal number ("720", "-1.5", "1e3"); "inf", "nan" and
// values beyond the 32-bit range ("1e39") are no numbers.
std::optional<float> parse_number(std::string_view text);

}  // namespace docx_import
