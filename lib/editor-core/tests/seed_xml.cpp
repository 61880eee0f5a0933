// Writes the content.xml that one property seed ends with, or with "caret"
// the caret property seed's trace in hexadecimal, or with "typing" the
// content.xml of the typing property seed, for the module check to compare
// with (natively, 64-bit offsets).
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor_core/testing/caret_property.h"
#include "editor_core/testing/property.h"
#include "editor_core/testing/typing_property.h"

int main(int argc, char** argv) {
  const std::uint64_t seed = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 5;
  if (argc > 2 && std::strcmp(argv[2], "caret") == 0) {
    editor_core::testing::CaretPropertyOptions options;
    options.seed = seed;
    const auto result = editor_core::testing::run_caret_property(options);
    if (!result.error.empty()) {
      std::fprintf(stderr, "%s\n", result.error.c_str());
      return 1;
    }
    std::printf("%016" PRIx64, result.trace);
    return 0;
  }
  if (argc > 2 && std::strcmp(argv[2], "typing") == 0) {
    editor_core::testing::TypingPropertyOptions options;
    options.seed = seed;
    const auto result = editor_core::testing::run_typing_property(options);
    if (!result.error.empty()) {
      std::fprintf(stderr, "%s\n", result.error.c_str());
      return 1;
    }
    std::fwrite(result.final_xml.data(), 1, result.final_xml.size(), stdout);
    return 0;
  }
  editor_core::testing::PropertyOptions options;
  options.seed = seed;
  const auto result = editor_core::testing::run_property(options);
  if (!result.error.empty()) {
    std::fprintf(stderr, "%s\n", result.error.c_str());
    return 1;
  }
  std::fwrite(result.final_xml.data(), 1, result.final_xml.size(), stdout);
  return 0;
}
