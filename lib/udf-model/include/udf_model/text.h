// Text helpers for attribute values and kept XML fragments.
#pragma once

#include <string>
#include <string_view>

namespace udf_model {

// Unicode White_Space: TAB, LF, VT, FF, CR, space, NEL, NBSP, OGHAM SPACE
// MARK, EN QUAD..HAIR SPACE, LINE and PARAGRAPH SEPARATOR, NARROW NBSP,
// MEDIUM MATHEMATICAL SPACE, IDEOGRAPHIC SPACE.
bool is_white_space(char32_t c);

// `text` (UTF-8) without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

// Replaces the predefined entities "&lt;", "&gt;", "&quot;", "&apos;" and
// "&amp;" by their characters. "&amp;" is replaced last, so an escaped
// entity such as "&amp;lt;" comes out as "&lt;", not "<". Numeric character
// references and unknown entities stay as they are.
std::string xml_unescape(std::string_view text);

}  // namespace udf_model
