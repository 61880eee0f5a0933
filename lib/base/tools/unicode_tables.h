// The generator of the character tables in src/unicode_data.inc: reads the
// Unicode Character Database files (UnicodeData.txt, SpecialCasing.txt,
// DerivedCoreProperties.txt) from a folder and writes the tables as C++
// source. Native only; the tables it writes are checked in, so that both
// targets and every machine compile the same data.
#pragma once

#include <string>

namespace base::unicode_tools {

// The text of unicode_data.inc made from the database files in `folder`, or
// an empty text with `error` set when a file is missing or malformed.
std::string make_unicode_tables(const std::string& folder, std::string& error);

}  // namespace base::unicode_tools
