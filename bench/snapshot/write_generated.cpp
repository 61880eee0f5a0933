// Writes a generated document as a UDF file, so that the engine module's
// benchmark (run under Node) renders the very document the native one does.
// With MODULE_OUT, also the image bytes of the background module the
// document names (empty when it names none), which the engine module must be
// given as the page would fetch them.
//   bench_write_generated OUT.udf PAGES SEED [MODULE_OUT]
#include <cstdio>
#include <fstream>
#include <span>

#include "base/number_text.h"
#include "snapshot/background.h"
#include "udf_io/write.h"
#include "udf_model/background.h"
#include "udf_model/testing/doc_generator.h"

namespace {

bool write_file(const char* path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: %s OUT.udf PAGES SEED [MODULE_OUT]\n", argv[0]);
    return 2;
  }
  const auto pages = base::parse_int<std::size_t>(argv[2]);
  const auto seed = base::parse_int<std::uint64_t>(argv[3]);
  if (!pages || !seed) {
    std::fprintf(stderr, "PAGES and SEED are whole numbers\n");
    return 2;
  }
  const udf_model::Document doc = udf_model::testing::generate_pages(*pages, *seed);
  const auto bytes = udf_io::write::write_udf(doc);
  if (!bytes) {
    std::fprintf(stderr, "%s\n", bytes.error().message.c_str());
    return 1;
  }
  if (!write_file(argv[1], *bytes)) return 1;
  if (argc == 5) {
    std::span<const std::uint8_t> module;
    if (doc.page.bg_image) {
      if (const auto it = doc.page.bg_image->find(std::string(udf_model::bg_image::kSource));
          it != doc.page.bg_image->end()) {
        module = snapshot::bg_module_bytes(it->second).value_or(std::span<const std::uint8_t>());
      }
    }
    if (!write_file(argv[4], module)) return 1;
  }
  return 0;
}
