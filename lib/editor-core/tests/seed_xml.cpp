// Writes the content.xml that one property seed ends with, for the module
// check to compare with (natively, 64-bit offsets).
#include <cstdio>
#include <cstdlib>

#include "editor_core/testing/property.h"

int main(int argc, char** argv) {
  editor_core::testing::PropertyOptions options;
  options.seed = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 5;
  const auto result = editor_core::testing::run_property(options);
  if (!result.error.empty()) {
    std::fprintf(stderr, "%s\n", result.error.c_str());
    return 1;
  }
  std::fwrite(result.final_xml.data(), 1, result.final_xml.size(), stdout);
  return 0;
}
