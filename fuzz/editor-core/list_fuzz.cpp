// List operations on a small generated document (text lists, tables, header
// and footer), read from the input: both list forms on and off, formats,
// levels and number types with any delta, renumbering, conversion both ways
// over any range, Enter with the list's continuation, Backspace and Delete
// (on markers and anywhere), typed list starts, caret moves, undo and redo.
// Two editors take the same steps, one writing markers in one pass and one
// marker by marker: nothing may fault, the invariants and the shadow history
// hold after every step, and both editors stay equal.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "editor_core/editor.h"
#include "editor_core/testing/invariants.h"
#include "editor_core/testing/shadow_history.h"
#include "udf_model/testing/doc_generator.h"

namespace {

using namespace editor_core;
using text_list::ListFormat;
using text_list::ListKind;

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return pos_ >= size_; }
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  Offset offset(Offset length) {
    const unsigned high = byte();
    const unsigned low = byte();
    return (high << 8 | low) % (length + 2);
  }
  std::int32_t delta() {
    switch (byte() % 5) {
      case 0: return std::numeric_limits<std::int32_t>::min();
      case 1: return std::numeric_limits<std::int32_t>::max();
      default: return static_cast<std::int32_t>(byte() % 5) - 2;
    }
  }
  ListFormat format() {
    const std::uint8_t b = byte();
    if (b % 4 == 0) return ListFormat{U' ', ListKind{ListKind::Bullet, text_list::kBullets[b / 4 % 6]}};
    return ListFormat{b % 2 ? U'.' : U')', ListKind{static_cast<ListKind::Tag>(1 + b / 4 % 5), 0}};
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

constexpr std::array<std::u32string_view, 6> kTexts = {U"1. ", U"- ", U"ab\tç", U"12.\tx", U"\u2022\t", U"i)\t"};
constexpr std::array<std::string_view, 4> kTypes = {"", "NUMBER_TYPE_ROMAN_BIG_PARANTHESE",
                                                    "NUMBER_TYPE_CHAR_SMALL_DOT", "NUMBER_TYPE_NUMBER_DOT_3"};

void require(const std::string& complaint) {
  if (complaint.empty()) return;
  std::fprintf(stderr, "%s\n", complaint.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  udf_model::testing::GeneratorOptions options;
  options.seed = in.byte();
  options.body_chars = 200 + in.byte() % 4 * 150;
  options.text_lists = true;
  options.header_footer = options.seed % 3 != 0;
  const udf_model::Document doc = udf_model::testing::generate_document(options);
  Editor ed(doc), reference(doc);
  reference.markers_one_by_one = true;
  testing::ShadowHistory shadow(ed);
  ed.exit_region();
  reference.exit_region();
  for (int step = 0; step < 40 && !in.done(); ++step) {
    const std::uint8_t op = in.byte() % 20;
    const Offset length = ed.doc.text.size();
    const Offset a = in.offset(length), b = in.offset(length);
    const std::int32_t d = in.delta();
    const ListFormat f = in.format();
    const std::uint8_t x = in.byte();
    for (Editor* e : {&ed, &reference}) {
      switch (op) {
        case 0: e->set_caret(a); break;
        case 1: e->set_selection(a, b); break;
        case 2: e->toggle_bullet(); break;
        case 3: e->toggle_numbered(); break;
        case 4: e->set_list_number_type(kTypes[x % kTypes.size()]); break;
        case 5: e->change_list_level(d); break;
        case 6: e->apply_text_list(f); break;
        case 7: e->clear_text_list(); break;
        case 8: e->text_list_indent(d); break;
        case 9: e->renumber_text_list(x % (e->region_spans().size() + 1)); break;
        case 10: e->convert_lists_in(x % 2 == 0, std::pair{a, b}); break;
        case 11: e->convert_all_lists(x % 2 == 0); break;
        case 12:
          e->set_caret(e->caret);
          e->press_enter();
          e->continue_text_list();
          break;
        // Backspace and Delete, each asking the marker hook first.
        case 13: e->backspace(); break;
        case 14: e->delete_forward(); break;
        case 15:
          e->set_caret(e->caret);
          e->insert(kTexts[x % kTexts.size()]);
          e->autocorrect_list_at_caret();
          break;
        case 16: e->enter_region(static_cast<std::uint8_t>(x % 3)); break;
        case 17:
          if (e->group_depth() == 0) e->undo();
          break;
        case 18:
          if (e->group_depth() == 0) e->redo();
          break;
        default: e->insert_text_list(x % 2 == 0); break;
      }
    }
    require(shadow.error());
    require(testing::check_invariants(ed));
    if (!(ed.capture() == reference.capture())) require("tek geçişte yazılan imler tek tek yazılanlardan farklı");
  }
  return 0;
}
