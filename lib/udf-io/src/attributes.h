// From the attributes of one tag to the typed fields of a node and its
// attribute map. A typed attribute whose value reads is taken into its
// field; one that does not read stays in the map under its own name, so
// that nothing in the file is lost and it is written back as it was.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "udf_model/document.h"
#include "xml/reader.h"

namespace udf_io::detail {

// Decodes attribute values, reusing one buffer for those that hold
// references (most hold none and are used in place).
class AttributeValues {
 public:
  std::string_view of(const xml::Attribute& attribute);

 private:
  std::string scratch_;
};

using Attributes = std::span<const xml::Attribute>;

// Every attribute into the map.
void collect_attrs(Attributes attributes, AttributeValues& values, udf_model::AttrMap& out);

udf_model::PageFormat page_from_raw(Attributes attributes, AttributeValues& values);
udf_model::Paragraph paragraph_style_from_raw(Attributes attributes, AttributeValues& values);
// A child of a paragraph: `content`, `space` and `tab` are text runs, any
// other name an element inline. Offsets are capped so that no sum of a start
// and a length can overflow.
udf_model::Inline make_inline(std::string_view name, Attributes attributes, AttributeValues& values);
// The table's column count (0 when missing or not a number) and its other
// attributes; no rows yet.
udf_model::Table table_from_raw(Attributes attributes, AttributeValues& values);
udf_model::NamedStyle style_from_raw(Attributes attributes, AttributeValues& values);

}  // namespace udf_io::detail
