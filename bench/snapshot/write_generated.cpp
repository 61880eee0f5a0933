// Writes a generated document as a UDF file, so that the engine module's
// benchmark (run under Node) renders the very document the native one does.
//   bench_write_generated OUT.udf PAGES SEED
#include <cstdio>
#include <fstream>

#include "base/number_text.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s OUT.udf PAGES SEED\n", argv[0]);
    return 2;
  }
  const auto pages = base::parse_int<std::size_t>(argv[2]);
  const auto seed = base::parse_int<std::uint64_t>(argv[3]);
  if (!pages || !seed) {
    std::fprintf(stderr, "PAGES and SEED are whole numbers\n");
    return 2;
  }
  const auto bytes = udf_io::write::write_udf(udf_model::testing::generate_pages(*pages, *seed));
  if (!bytes) {
    std::fprintf(stderr, "%s\n", bytes.error().message.c_str());
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  return out ? 0 : 1;
}
