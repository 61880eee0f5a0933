// Character data in and out of XML: decoding references on reading,
// escaping on writing.
#pragma once

#include <string>
#include <string_view>

namespace xml {

// Appends `raw` with the five predefined entities (&lt; &gt; &amp; &apos;
// &quot;) and numeric character references decoded, nothing else changed.
// Meant for text the reader has checked; a reference it would reject is
// copied unchanged.
void append_decoded(std::string& out, std::string_view raw);
std::string decode(std::string_view raw);

// Appends `text` escaped for an attribute value in double quotes or for
// element text: & < > " as entities, and tab, line feed and carriage
// return as character references, so that readers which normalise white
// space in attribute values still read them back unchanged.
void append_escaped(std::string& out, std::string_view text);

}  // namespace xml
