// Any bytes as formula text: reading never fails; what it reads, written and
// read again, is stable after that one round (the same tree and the same
// text), and a copy of a tree equals it.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "math/edit/latex.h"
#include "math/parser.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const math::List first = math::parse(text);
  const math::List once = math::parse(math::edit::list_to_latex(first));
  const std::string written = math::edit::list_to_latex(once);
  const math::List twice = math::parse(written);
  require(twice == once);
  require(math::edit::list_to_latex(twice) == written);
  require(math::edit::latex_depth(twice) <= math::kMaxDepth);
  const math::List copy = first;
  require(copy == first);
  return 0;
}
