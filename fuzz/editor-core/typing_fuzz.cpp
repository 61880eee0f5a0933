// Keys on a small generated document (all features, Turkish and astral
// text), read from the input: typing single characters and strings with
// "\r\n", plain paste, Enter, Backspace, Delete, word and selection deletes,
// the whole body, page breaks, text spliced in, caret moves, region
// switches, undo, redo and groups. Nothing may fault; after every step the
// invariants hold and the shadow history of full copies agrees.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor_core/editor.h"
#include "editor_core/testing/invariants.h"
#include "editor_core/testing/shadow_history.h"
#include "udf_model/testing/doc_generator.h"

namespace {

using namespace editor_core;

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return pos_ >= size_; }
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // An offset anywhere in a text of `length` characters, or just past it.
  Offset offset(Offset length) {
    const unsigned high = byte();
    const unsigned low = byte();
    return (high << 8 | low) % (length + 2);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

constexpr std::array<std::u32string_view, 10> kTexts = {U"a",  U"ı", U"İ",       U"𝐀",   U"\r\n",
                                                       U"\n", U"ş b\nç", U"\t", U"xy\r", U"."};

// Stops with the complaint on stderr, for the crash report.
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
  options.text_lists = options.seed % 2 == 0;
  options.header_footer = options.seed % 3 != 0;
  Editor ed(udf_model::testing::generate_document(options));
  testing::ShadowHistory shadow(ed);
  ed.exit_region();
  for (int step = 0; step < 48 && !in.done(); ++step) {
    const std::uint8_t op = in.byte() % 22;
    const Offset length = ed.doc.text.size();
    switch (op) {
      case 0: ed.insert(kTexts[in.byte() % kTexts.size()]); break;
      case 1: ed.press_enter(); break;
      case 2: ed.backspace(); break;
      case 3: ed.delete_forward(); break;
      case 4: ed.delete_word_back(); break;
      case 5: ed.delete_word_forward(); break;
      case 6: ed.insert_page_break(); break;
      case 7: {
        RunSegment s;
        s.text = kTexts[in.byte() % kTexts.size()];
        s.style = udf_model::CharStyle::default_style();
        s.style.italic = true;
        if (in.byte() % 2) s.attrs["urlLinkData"] = "https://ornek.gov.tr/";
        ed.insert_styled({s, s});
        break;
      }
      case 8: ed.set_caret(in.offset(length)); break;
      case 9: ed.set_selection(in.offset(length), in.offset(length)); break;
      case 10: ed.extend_to(in.offset(length)); break;
      case 11: ed.move_left(in.byte() % 2); break;
      case 12: ed.move_right(in.byte() % 2); break;
      case 13: {
        const std::uint8_t code = in.byte() % 3;
        if (code == 0) {
          ed.exit_region();
        } else {
          ed.enter_region(code);
        }
        break;
      }
      case 14:
        if (ed.group_depth() == 0) {
          ed.undo();
        }
        break;
      case 15:
        if (ed.group_depth() == 0) ed.redo();
        break;
      case 16: ed.open_group(); break;
      case 17: ed.close_group(); break;
      case 18: {
        // The whole body selected and deleted.
        const auto bounds = ed.body_caret_bounds();
        ed.exit_region();
        ed.set_selection(bounds ? bounds->first : 0, bounds ? bounds->second : length);
        ed.backspace();
        break;
      }
      case 19: {
        // Text put in by the building block, where typing would put it (off
        // a page break's own position), inside one entry.
        ed.snapshot();
        const Offset at = ed.escape_page_break_slot(ed.snap_off_terminator(ed.clamp_to_region(in.offset(length))));
        ed.splice_text(at, at, kTexts[in.byte() % kTexts.size()]);
        ed.anchor = ed.caret = std::min<Offset>(ed.caret, ed.doc.text.size());
        break;
      }
      case 20: ed.select_word_at(in.offset(length)); break;
      default: ed.move_word_left(in.byte() % 2); break;
    }
    require(shadow.error());
    require(shadow.compare_costs());
    require(testing::check_invariants(ed));
  }
  return 0;
}
