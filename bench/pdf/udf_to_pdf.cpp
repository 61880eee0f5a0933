// Exports a UDF file to PDF as the program does: load for output, write,
// replace the target in one step. For timing whole exports from the shell
// (hyperfine) beside other programs.
//
//   udf_to_pdf IN.udf OUT.pdf [--compress-images]
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/atomic_write.h"
#include "udf_pdf/export.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s IN.udf OUT.pdf [--compress-images]\n", argv[0]);
    return 2;
  }
  const bool compress = argc > 3 && std::strcmp(argv[3], "--compress-images") == 0;
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    std::fprintf(stderr, "%s: okunamadı\n", argv[1]);
    return 1;
  }
  // The program passes the set it built at start-up; a tool has none, and an
  // empty set only matters when no Times New Roman can be read at all.
  const snapshot::fontset::FontSet no_fallback;
  auto pdf = udf_pdf::export_::export_pdf(bytes, compress, no_fallback);
  if (!pdf) {
    std::fprintf(stderr, "%s\n", pdf.error().c_str());
    return 1;
  }
  if (auto written = tavrin_app::write_atomic(argv[2], *pdf); !written) {
    std::fprintf(stderr, "%s\n", written.error().c_str());
    return 1;
  }
  return 0;
}
