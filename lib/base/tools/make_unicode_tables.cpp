// Writes the character tables of the base library from the Unicode
// Character Database:
//   make_unicode_tables [folder] > lib/base/src/unicode_data.inc
// The folder defaults to /usr/share/unicode (Debian's unicode-data).
#include <cstdio>
#include <string>

#include "unicode_tables.h"

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "/usr/share/unicode";
  std::string error;
  const std::string tables = base::unicode_tools::make_unicode_tables(folder, error);
  if (tables.empty()) {
    std::fprintf(stderr, "make_unicode_tables: %s\n", error.c_str());
    return 1;
  }
  std::fwrite(tables.data(), 1, tables.size(), stdout);
  return 0;
}
