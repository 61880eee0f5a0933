// Any bytes as XML, read strictly and leniently: every event lies inside
// the input, values decode, elements balance, and skipping an element gives
// a range from its start tag to an end tag.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "xml/reader.h"

namespace {

void read_all(std::string_view text, const xml::Options& options, bool skip_some) {
  xml::Reader reader(text, options);
  std::size_t last_end = 0;
  for (;;) {
    auto e = reader.next();
    if (!e.ok()) return;
    if (e->source.begin > e->source.end || e->source.end > text.size() || e->source.begin < last_end) std::abort();
    last_end = e->source.end;
    if (e->kind == xml::EventKind::end_of_input) {
      if (!options.allow_unclosed_at_end && reader.depth() != 0) std::abort();
      return;
    }
    for (const auto& a : e->attributes) (void)a.value();
    (void)e->text();
    if (skip_some && e->kind == xml::EventKind::start_tag && (e->source.end & 1) != 0) {
      const std::size_t depth = reader.depth();
      const auto range = reader.skip_element();
      if (!range.ok()) return;
      if (range->begin != e->source.begin || range->end > text.size() || text[range->end - 1] != '>' ||
          reader.depth() != depth - 1)
        std::abort();
      last_end = range->end;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  read_all(text, xml::Options{}, false);
  xml::Options lenient;
  lenient.trim_text = false;
  lenient.check_utf8 = false;
  lenient.allow_unclosed_at_end = true;
  lenient.max_depth = 64;
  read_all(text, lenient, true);
  return 0;
}
