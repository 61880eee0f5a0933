// Documents for the reader's tests and benchmark, made in code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace xml_test {

// A UDF content.xml of about `size` bytes: the text in one CDATA section,
// then paragraphs of runs, tables and styles as the format lays them out.
std::string content_xml(std::size_t size, std::uint64_t seed = 1);

// A random well-formed document: nested elements with prefixed and Turkish
// names, attributes and text with entity and character references, CDATA,
// comments and processing instructions. No literal tab, line feed or
// carriage return in attribute values and no carriage return anywhere, so
// that a conforming parser reports exactly what was written.
std::string random_document(std::uint64_t seed);

}  // namespace xml_test
