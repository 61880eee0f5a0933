// Prints where the helper is found and what emf_to_png makes of the file
// named as the argument, for the session's tests.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "emf/session.h"

int main(int argc, char** argv) {
  const auto found = tavrin_app::find_emf_helper();
  std::printf("%s\n", found ? found->c_str() : "none");
  if (argc < 2) return 0;
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  const auto png = tavrin_app::emf_to_png(bytes);
  if (!png) {
    std::printf("nothing\n");
  } else {
    // Width and height of the IHDR chunk, big-endian.
    auto be = [&](std::size_t at) {
      return unsigned{(*png)[at]} << 24 | unsigned{(*png)[at + 1]} << 16 | unsigned{(*png)[at + 2]} << 8 |
             unsigned{(*png)[at + 3]};
    };
    std::printf("png %ux%u\n", be(16), be(20));
  }
  return 0;
}
