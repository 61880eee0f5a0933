// The incremental relayout against a whole layout: the bytes pick a
// generated document (with every feature, on a small page so that it runs
// over several pages), the switches (marks, optimized, the region edited,
// header and footer from page 3, named styles) and a string of edits
// through the editing engine with undo and redo. After every edit the
// relayout and the caret index carried along must equal a whole layout and
// a fresh index; any difference aborts.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "editor_core/editor.h"
#include "fuzz_support.h"
#include "layout/caret_index.h"
#include "layout/document.h"
#include "layout/formatting_marks.h"
#include "layout/relayout.h"
#include "relayout_support.h"
#include "udf_model/testing/doc_generator.h"

namespace {

font::Font face() {
  using namespace fonttest;
  std::vector<Segment> segments = {{0x20, 0x7E, static_cast<std::uint16_t>(1 - 0x20)}, {0xFFFF, 0xFFFF, 1}};
  std::vector<std::uint16_t> advances(96, 500);
  advances[1] = 250;  // the space
  return fuzz_layout::blank_face(segments, advances, 1000);
}

class Faces : public layout::FontResolver {
 public:
  Faces() : face_(face()) {}
  const font::Font& resolve(std::string_view, bool, bool) const override { return face_; }

 private:
  font::Font face_;
};

class ByteChooser final : public relayout_test::Chooser {
 public:
  explicit ByteChooser(fuzz_layout::Bytes& in) : in_(in) {}
  std::uint32_t below(std::uint32_t n) override {
    if (n == 0) return 0;
    std::uint32_t v = in_.byte();
    if (n > 256) v = v << 8 | in_.byte();
    if (n > 65536) v = v << 8 | in_.byte();
    return v % n;
  }

 private:
  fuzz_layout::Bytes& in_;
};

// At most this many edits per input, so that each input stays fast.
constexpr int kMaxEdits = 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Faces faces;
  fuzz_layout::Bytes in(data, size);
  const std::uint8_t switches = in.byte();
  udf_model::testing::GeneratorOptions g;
  g.seed = in.byte();
  g.body_chars = 1500;
  g.text_lists = (switches & 0x40) != 0;
  udf_model::Document doc = udf_model::testing::generate_document(g);
  doc.page.media_size = 0;  // the smallest page: more pages from little text
  for (udf_model::Element& e : doc.elements) {
    auto* c = e.container();
    if (c != nullptr && (switches & 0x08) != 0 && (c->name == "header" || c->name == "footer")) {
      c->attrs["startPage"] = "3";
    }
  }
  // Two base styles and a heading: two more resolve the elements against
  // five styles; without the heading the stored elements are laid out.
  if ((switches & 0x10) == 0) doc.styles.resize(std::min<std::size_t>(doc.styles.size(), 2));
  if ((switches & 0x10) != 0) {
    for (const char* name : {"Gövde", "Not"}) {
      udf_model::NamedStyle style;
      style.name = name;
      style.resolver = std::string(udf_model::Document::kBaseResolver);
      style.attrs = {{"italic", "true"}, {"SpaceAbove", "3"}};
      doc.styles.push_back(std::move(style));
    }
  }
  const bool marks = (switches & 0x01) != 0;
  layout::LayoutOptions options;
  options.optimized = (switches & 0x02) != 0;
  const std::uint8_t region = (switches >> 2) & 0x01 ? ((switches & 0x20) != 0 ? 2 : 1) : 0;

  editor_core::Editor editor(std::move(doc));
  layout::LayoutMemo memo;
  layout::LayoutResult result = layout::layout_document_memo(editor.doc, faces, options, marks, memo);
  layout::CaretIndex index(result);
  editor.clear_layout_touch();
  ByteChooser choose(in);
  for (int step = 0; step < kMaxEdits && !in.done(); ++step) {
    relayout_test::random_edit(editor, choose, region);
    options.active_region = editor.region;
    const layout::LayoutChange change = layout::layout_change_of(editor.layout_touch());
    editor.clear_layout_touch();
    layout::RelayoutReport report;
    result = layout::relayout_document(std::move(result), memo, editor.doc, faces, options, marks, change, &report);
    index = (step & 1) != 0 ? layout::CaretIndex(result, std::move(index), report)
                            : layout::CaretIndex(result, static_cast<const layout::CaretIndex&>(index), report);
    layout::LayoutResult whole = layout::layout_document_with(editor.doc, faces, options);
    if (marks) layout::add_formatting_marks(whole, editor.doc.text, faces);
    if (!(result == whole)) std::abort();
    const layout::CaretIndex fresh(whole);
    if (index.lines() != fresh.lines() || index.cells() != fresh.cells()) std::abort();
    if (!relayout_test::different_answers(index, fresh).empty()) std::abort();
  }
  return 0;
}
