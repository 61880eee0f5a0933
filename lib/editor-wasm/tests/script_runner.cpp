// Runs an export script on the engine natively and prints its transcript, so
// that the module test can compare it with the same script run in the module.
//
//   editor_wasm_script SCRIPT
//   editor_wasm_script --generate OUT.udf PAGES SEED   (writes a generated
//                                                      document for scripts)
//   editor_wasm_script --generate-wide OUT.udf COLUMNS ROWS  (one table)
//
// A script line is an export name and its arguments, tab-separated:
//   i:<decimal>  f:<8 hex digits of the f32 bits>  t:<hex of UTF-8>
//   b:<hex bytes>  file:<path>  (t: and b: may be empty)
// A transcript line is the name, a tab and the answer:
//   -  i:<decimal>  f:<8 hex digits>  t:<text, \\ and \n escaped>  b:<length>:<FNV-1a 64, 16 hex digits>
// Lines starting with '#' are skipped. Exports listed in pending.tsv and
// unknown names answer "?".
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "editor_core/tables.h"
#include "editor_wasm/engine.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"

namespace {

using editor_wasm::Engine;
using editor_wasm::CaretValue;
using editor_wasm::CharFlag;
using editor_wasm::Geometry;

// One script argument after parsing. The tag decides which single field is filled and the other
// two keep their zero or empty defaults, but the tag itself is not kept. A call that reads a field
// the script did not fill therefore gets 0, 0.0 or no bytes without any error: i:1 given where a
// call reads f arrives as 0.0.
struct Arg {
  // Wider than the engine's integer parameters. The calls narrow it through i32() when they use
  // it.
  std::int64_t i = 0;
  float f = 0;
  // Shared by t:, b: and file:. Nothing is decoded here: a call that wants text passes the
  // argument through text_of(), a call that wants raw data reads the bytes as they are.
  std::vector<std::uint8_t> bytes;
};

// Takes the digits two at a time, so "c49f" gives the bytes c4 and 9f. An empty string gives an
// empty vector, which is how the empty t: and b: arguments work. A pair that does not begin with a
// number makes std::stoul throw.
std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  // The test is written as k + 1 < size and not k < size - 1, because the size is unsigned and
  // size - 1 would wrap to a huge value for empty input.
  for (std::size_t k = 0; k + 1 < hex.size(); k += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(k, 2)), nullptr, 16)));
  }
  return out;
}

// Chooses the field by the tag in front of the token. rfind with position 0 can only match at the
// very start, so it serves as a "starts with" test and does not search the rest of a long hex
// string. A token with no known tag gives a default argument, which still takes up its position in
// the list.
Arg parse_arg(const std::string& token) {
  Arg arg;
  if (token.rfind("i:", 0) == 0) {
    arg.i = std::stoll(token.substr(2));
  } else if (token.rfind("f:", 0) == 0) {
    // The float is given by its bits and not as a decimal, so both runs get exactly the same value
    // with no rounding in the parsing: f:3f800000 is 1.0 and f:3f000000 is 0.5.
    const auto bits = static_cast<std::uint32_t>(std::stoul(token.substr(2), nullptr, 16));
    // Copies the bit pattern. A plain conversion would turn the integer 0x3f800000 into the number
    // 1065353216.0 instead of 1.0.
    std::memcpy(&arg.f, &bits, 4);
  } else if (token.rfind("t:", 0) == 0 || token.rfind("b:", 0) == 0) {
    arg.bytes = from_hex(std::string_view(token).substr(2));
  } else if (token.rfind("file:", 0) == 0) {
    // Binary mode keeps the bytes unchanged on platforms that translate line endings in text mode.
    // The path is used as written, so a relative one is resolved against the directory the program
    // is started in.
    std::ifstream in(token.substr(5), std::ios::binary);
    // The empty braces make a default istreambuf_iterator, which marks the end of the stream, so
    // this reads to the end of the file.
    arg.bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  return arg;
}

// Shortens a binary answer to its length and a hash, so that a saved file or a rendered strip fits
// on one transcript line. Two runs agree only if length and hash both match. The price is that a
// mismatch shows that the bytes differ, not where. An empty answer gives the untouched start
// value: b:0:cbf29ce484222325.
std::string fnv_text(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (auto b : bytes) {
    // The xor has to come before the multiplication. That order is what makes this FNV-1a, and the
    // other side of the comparison must use the same one. The multiplication wraps modulo 2^64,
    // which is well defined for an unsigned type.
    h ^= b;
    h *= 0x100000001b3ull;
  }
  // The longest possible answer is two characters of tag, 20 digits of length, a colon, 16 hex
  // digits and the closing zero: 40 bytes.
  char buf[64];
  // The cast is needed because std::uint64_t is unsigned long on some platforms, while %llx
  // expects unsigned long long. The width of 16 keeps leading zeros, so the hash has the same
  // length in each answer.
  std::snprintf(buf, sizeof buf, "b:%zu:%016llx", bytes.size(), static_cast<unsigned long long>(h));
  return buf;
}

// Prints the bits, the reverse of the f: case in parse_arg(). The comparison is thus exact and
// also tells apart values that print alike: 0.0 is f:00000000 and -0.0 is f:80000000.
std::string f32_text(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  char buf[16];
  std::snprintf(buf, sizeof buf, "f:%08x", bits);
  return buf;
}

// Used for counts, offsets, flags and status codes alike, so a yes or no answer appears in the
// transcript as a number too.
std::string i32_text(std::int32_t v) { return "i:" + std::to_string(v); }
// A text answer on one line: backslashes and line feeds escaped.
std::string text_text(const std::string& t) {
  std::string out = "t:";
  for (char c : t) {
    // The backslash itself must be escaped, or two different texts would print the same. A
    // backslash followed by the letter n becomes \\n, while a real line feed becomes \n.
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      // Other bytes, tabs included, pass through unchanged. Working byte by byte is fine for
      // UTF-8, since the bytes of a multi-byte character are all 0x80 or above and can't be
      // mistaken for a backslash or a line feed.
      out.push_back(c);
    }
  }
  return out;
}
// Text arguments decoded leniently, as the module decodes them.
std::string text_of(const Arg& a) {
  const std::string raw(a.bytes.begin(), a.bytes.end());
  // Valid text is returned byte for byte. Only invalid input takes the round trip through code
  // points, so what the engine receives is encoded afresh and does not carry the broken bytes.
  return base::is_valid_utf8(raw) ? raw : base::encode_utf8(base::decode_utf8(raw));
}
// Keeps the low 32 bits, so a script may write a value in its unsigned form: i:4294967295 reaches
// the engine as -1, the same as i:-1.
std::int32_t i32(const Arg& a) { return static_cast<std::int32_t>(a.i); }

using Call = std::function<std::string(Engine&, const std::vector<Arg>&)>;

// Builds the table from export name to a closure that unpacks the arguments, calls the engine and
// formats the answer. Arguments are read by position with at(), which throws when a script line
// has too few of them. Nothing in main() catches that, so a script line must carry at least the
// arguments its call reads. Extra ones are ignored. The formatter chosen for an entry is part of
// the comparison: changing i32_text to f32_text alters the transcript even if the engine's answer
// stays the same.
std::map<std::string, Call> calls() {
  std::map<std::string, Call> m;
  // Wraps a call that has no answer so that it fits the Call type and prints "-". The inner lambda
  // holds fn by value because it lives on in the table after this function has returned.
  const auto none = [](auto fn) -> Call { return [fn](Engine& e, const std::vector<Arg>& a) { fn(e, a); return std::string("-"); }; };
  // Calls open_unlaid() and not open(). The layout is left to the settle() call in main(), which
  // is why tn_open is listed there among the calls that run without it.
  m["tn_open"] = [](Engine& e, const auto& a) { return i32_text(e.open_unlaid(a.at(0).bytes)); };
  m["tn_new"] = [](Engine& e, const auto&) { return i32_text(e.new_document()); };
  // The whole saved file goes into the hash, so the two runs must write identical bytes. One
  // differing byte is enough to change the answer.
  m["tn_save"] = [](Engine& e, const auto&) { return fnv_text(e.save()); };
  m["tn_save_fast"] = [](Engine& e, const auto&) { return fnv_text(e.save_fast()); };
  m["tn_mark_saved"] = none([](Engine& e, const auto&) { e.mark_saved(); });
  m["tn_is_dirty"] = [](Engine& e, const auto&) { return i32_text(e.is_dirty()); };
  m["tn_can_undo"] = [](Engine& e, const auto&) { return i32_text(e.can_undo()); };
  m["tn_can_redo"] = [](Engine& e, const auto&) { return i32_text(e.can_redo()); };
  m["tn_n_pages"] = [](Engine& e, const auto&) { return i32_text(e.n_pages()); };
  m["tn_set_mode"] = none([](Engine& e, const auto& a) { e.set_mode(i32(a.at(0))); });
  m["tn_toggle_marks"] = none([](Engine& e, const auto&) { e.toggle_marks(); });
  m["tn_state_marks"] = [](Engine& e, const auto&) { return i32_text(e.state_marks()); };
  m["tn_undo_group"] = none([](Engine& e, const auto& a) { e.undo_group(i32(a.at(0))); });
  m["tn_add_font"] = none([](Engine& e, const auto& a) {
    // The arguments are a text, two integers that count as true for any nonzero value, and the raw
    // bytes of the font, for which the file: tag is the handy form.
    e.add_font(text_of(a.at(0)), i32(a.at(1)) != 0, i32(a.at(2)) != 0, a.at(3).bytes);
  });
  m["tn_build_fonts"] = [](Engine& e, const auto&) { return i32_text(e.build_fonts()); };
  m["tn_load_more_fonts"] = [](Engine& e, const auto&) { return i32_text(e.load_more_fonts()); };
  m["tn_font_families"] = [](Engine& e, const auto&) { return text_text(e.font_families()); };
  m["tn_document_families"] = [](Engine& e, const auto&) { return text_text(e.document_families()); };
  m["tn_font_covers"] = [](Engine& e, const auto& a) { return i32_text(e.font_covers(i32(a.at(0)))); };
  m["tn_add_bg_module"] = [](Engine& e, const auto& a) { return i32_text(e.add_bg_module(text_of(a.at(0)), a.at(1).bytes)); };
  m["tn_document_bg_module"] = [](Engine& e, const auto&) { return text_text(e.document_bg_module()); };
  m["tn_bg_state"] = [](Engine& e, const auto&) { return text_text(e.bg_state()); };
  m["tn_set_bg_image"] = none([](Engine& e, const auto& a) { e.set_bg_image(text_of(a.at(0))); });
  m["tn_set_scale"] = none([](Engine& e, const auto& a) { e.set_scale(a.at(0).f); });
  // Answers from a constant and does not touch the engine. The name is not in the list of
  // unsettled calls, though, so main() still settles the layout before it.
  m["tn_strip_h_px"] = [](Engine&, const auto&) { return i32_text(editor_wasm::kStripHeight); };
  // The engine answers with four bytes for each strip index, lowest byte first, as the relayout
  // test reads them. The length in the transcript thus gives the count: three dirty strips print
  // as b:12: and the hash. The answer depends on what the page was told before, so repeating or
  // moving this line in a script changes later answers.
  m["tn_dirty_strips"] = [](Engine& e, const auto& a) { return fnv_text(e.dirty_strips(i32(a.at(0)))); };
  m["tn_render_strip"] = [](Engine& e, const auto& a) { return fnv_text(e.render_strip(i32(a.at(0)), i32(a.at(1)))); };
  m["tn_invalidate"] = none([](Engine& e, const auto&) { e.invalidate(); });
  // These exports differ only in the enumerator they pass, so their closures are made in a loop. A
  // new one needs a row here and nothing else.
  const std::pair<const char*, Geometry> geometry[] = {
      {"tn_page_w_pt", Geometry::page_w},           {"tn_page_h_pt", Geometry::page_h},
      {"tn_margin_left_pt", Geometry::margin_left}, {"tn_margin_right_pt", Geometry::margin_right},
      {"tn_margin_top_pt", Geometry::margin_top},   {"tn_margin_bottom_pt", Geometry::margin_bottom},
      {"tn_body_top_pt", Geometry::body_top},       {"tn_body_bottom_pt", Geometry::body_bottom},
  };
  for (const auto& entry : geometry) {
    const Geometry which = entry.second;  // clang 14 cannot capture a structured binding
    m[entry.first] = [which](Engine& e, const auto&) { return f32_text(e.geometry(which)); };
  }
  m["tn_page_format"] = [](Engine& e, const auto&) { return text_text(e.page_format()); };
  m["tn_set_page"] = none([](Engine& e, const auto& a) {
    // Two integers come first, then six floats. The script must tag them in that order, because a
    // float given with i: would be read as 0.0.
    e.set_page(i32(a.at(0)), i32(a.at(1)), a.at(2).f, a.at(3).f, a.at(4).f, a.at(5).f, a.at(6).f, a.at(7).f);
  });
  // ---- Caret, selection, editing, formatting and format state ----
  m["tn_caret_valid"] = [](Engine& e, const auto&) { return i32_text(e.caret_valid()); };
  m["tn_caret_page"] = [](Engine& e, const auto&) { return i32_text(e.caret_page()); };
  m["tn_caret_x"] = [](Engine& e, const auto&) { return f32_text(e.caret_value(CaretValue::x)); };
  m["tn_caret_top"] = [](Engine& e, const auto&) { return f32_text(e.caret_value(CaretValue::top)); };
  m["tn_caret_h"] = [](Engine& e, const auto&) { return f32_text(e.caret_value(CaretValue::height)); };
  m["tn_caret_off"] = [](Engine& e, const auto&) { return i32_text(e.caret_off()); };
  m["tn_sel_start"] = [](Engine& e, const auto&) { return i32_text(e.sel_start()); };
  m["tn_has_multi_selection"] = [](Engine& e, const auto&) { return i32_text(e.has_multi_selection()); };
  m["tn_hit_test"] = [](Engine& e, const auto& a) { return i32_text(e.hit_test(i32(a.at(0)), a.at(1).f, a.at(2).f)); };
  m["tn_image_at"] = [](Engine& e, const auto& a) { return i32_text(e.image_at(a.at(0).f, a.at(1).f, i32(a.at(2)))); };
  m["tn_url_at"] = [](Engine& e, const auto& a) { return text_text(e.url_at(i32(a.at(0)))); };
  m["tn_set_caret"] = none([](Engine& e, const auto& a) { e.set_caret(i32(a.at(0))); });
  m["tn_set_selection"] = none([](Engine& e, const auto& a) { e.set_selection(i32(a.at(0)), i32(a.at(1))); });
  m["tn_extend_to"] = none([](Engine& e, const auto& a) { e.extend_to(i32(a.at(0))); });
  m["tn_click_caret"] = [](Engine& e, const auto& a) { return i32_text(e.click_caret(i32(a.at(0)))); };
  m["tn_select_all"] = none([](Engine& e, const auto&) { e.select_all(); });
  m["tn_select_word"] = none([](Engine& e, const auto& a) { e.select_word(i32(a.at(0)), a.at(1).f, a.at(2).f, i32(a.at(3))); });
  m["tn_move"] = none([](Engine& e, const auto& a) { e.move(i32(a.at(0)), i32(a.at(1))); });
  // The text goes through text_of(), so invalid UTF-8 in a script is repaired before the engine
  // sees it. The other text arguments in this table are handled the same way.
  m["tn_insert"] = none([](Engine& e, const auto& a) { e.insert(text_of(a.at(0))); });
  m["tn_backspace"] = none([](Engine& e, const auto&) { e.backspace(); });
  m["tn_delete"] = none([](Engine& e, const auto&) { e.delete_forward(); });
  m["tn_delete_word_back"] = none([](Engine& e, const auto&) { e.delete_word_back(); });
  m["tn_delete_word_forward"] = none([](Engine& e, const auto&) { e.delete_word_forward(); });
  m["tn_enter"] = none([](Engine& e, const auto&) { e.enter(); });
  m["tn_insert_page_break"] = none([](Engine& e, const auto&) { e.insert_page_break(); });
  m["tn_undo"] = none([](Engine& e, const auto&) { e.undo(); });
  m["tn_redo"] = none([](Engine& e, const auto&) { e.redo(); });
  m["tn_change_case"] = none([](Engine& e, const auto& a) { e.change_case(i32(a.at(0))); });
  m["tn_autolink"] = [](Engine& e, const auto&) { return i32_text(e.autolink()); };
  m["tn_cell_tab"] = [](Engine& e, const auto& a) { return i32_text(e.cell_tab(i32(a.at(0)))); };
  m["tn_extend_tab_grid"] = [](Engine& e, const auto& a) { return i32_text(e.extend_tab_grid(a.at(0).f)); };
  m["tn_word_tab_grid"] = [](Engine& e, const auto&) { return i32_text(e.word_tab_grid()); };
  m["tn_format"] = none([](Engine& e, const auto& a) { e.format(i32(a.at(0))); });
  m["tn_font_size"] = none([](Engine& e, const auto& a) { e.font_size(a.at(0).f); });
  m["tn_font_size_delta"] = none([](Engine& e, const auto& a) { e.font_size_delta(a.at(0).f); });
  m["tn_char_color"] = none([](Engine& e, const auto& a) { e.char_color(i32(a.at(0)), i32(a.at(1))); });
  m["tn_font_family"] = none([](Engine& e, const auto& a) { e.font_family(text_of(a.at(0))); });
  m["tn_copy_format"] = [](Engine& e, const auto&) { return text_text(e.copy_format()); };
  m["tn_apply_format"] = none([](Engine& e, const auto&) { e.apply_format(); });
  m["tn_indent"] = none([](Engine& e, const auto& a) { e.indent(a.at(0).f); });
  m["tn_set_indents"] = none([](Engine& e, const auto& a) { e.set_indents(a.at(0).f, a.at(1).f, a.at(2).f); });
  m["tn_para_spacing"] = none([](Engine& e, const auto& a) { e.para_spacing(a.at(0).f, a.at(1).f, a.at(2).f); });
  m["tn_set_tab"] = none([](Engine& e, const auto& a) { e.set_tab(a.at(0).f, i32(a.at(1)), a.at(2).f); });
  m["tn_remove_tab"] = none([](Engine& e, const auto& a) { e.remove_tab(a.at(0).f); });
  m["tn_clear_tabs"] = none([](Engine& e, const auto&) { e.clear_tabs(); });
  // Built like the geometry table above, but these answers are printed as integers.
  const std::pair<const char*, CharFlag> flags[] = {
      {"tn_state_bold", CharFlag::bold},     {"tn_state_italic", CharFlag::italic}, {"tn_state_underline", CharFlag::underline},
      {"tn_state_strike", CharFlag::strike}, {"tn_state_sub", CharFlag::sub},       {"tn_state_sup", CharFlag::sup},
  };
  for (const auto& entry : flags) {
    // Copied out of the row so that the closure holds the value itself. The array is local and is
    // gone once the table is returned.
    const CharFlag which = entry.second;
    m[entry.first] = [which](Engine& e, const auto&) { return i32_text(e.state_flag(which)); };
  }
  m["tn_state_alignment"] = [](Engine& e, const auto&) { return i32_text(e.state_alignment()); };
  m["tn_state_font_family"] = [](Engine& e, const auto&) { return text_text(e.state_font_family()); };
  m["tn_state_font_size"] = [](Engine& e, const auto&) { return f32_text(e.state_font_size()); };
  m["tn_para_state"] = [](Engine& e, const auto&) { return text_text(e.para_state()); };
  // Lists
  m["tn_text_list"] = [](Engine& e, const auto& a) { return i32_text(e.text_list(i32(a.at(0)))); };
  m["tn_text_list_clear"] = [](Engine& e, const auto&) { return i32_text(e.text_list_clear()); };
  m["tn_text_list_fmt"] = [](Engine& e, const auto& a) { return i32_text(e.text_list_fmt(text_of(a.at(0)))); };
  m["tn_text_list_code"] = [](Engine& e, const auto&) { return text_text(e.text_list_code()); };
  m["tn_text_list_kind"] = [](Engine& e, const auto&) { return i32_text(e.text_list_kind()); };
  m["tn_change_list_level"] = [](Engine& e, const auto& a) { return i32_text(e.change_list_level(i32(a.at(0)))); };
  m["tn_set_number_type"] = none([](Engine& e, const auto& a) { e.set_number_type(text_of(a.at(0))); });
  m["tn_autocorrect_list"] = [](Engine& e, const auto&) { return i32_text(e.autocorrect_list()); };
  m["tn_convert_lists"] = [](Engine& e, const auto& a) { return i32_text(e.convert_lists(i32(a.at(0)))); };
  m["tn_convert_lists_in"] = [](Engine& e, const auto& a) {
    return i32_text(e.convert_lists_in(i32(a.at(0)), i32(a.at(1)), i32(a.at(2))));
  };
  // Formulas
  m["tn_math_begin"] = none([](Engine& e, const auto& a) { e.math_begin(text_of(a.at(0))); });
  m["tn_math_end"] = none([](Engine& e, const auto&) { e.math_end(); });
  m["tn_math_render"] = [](Engine& e, const auto&) { return text_text(e.math_render()); };
  m["tn_math_latex"] = [](Engine& e, const auto&) { return text_text(e.math_latex()); };
  m["tn_math_selected_latex"] = [](Engine& e, const auto&) { return text_text(e.math_selected_latex()); };
  m["tn_math_char"] = none([](Engine& e, const auto& a) { e.math_char(i32(a.at(0))); });
  m["tn_math_insert"] = none([](Engine& e, const auto& a) { e.math_insert(i32(a.at(0))); });
  m["tn_math_insert_latex"] = none([](Engine& e, const auto& a) { e.math_insert_latex(text_of(a.at(0))); });
  m["tn_math_func"] = none([](Engine& e, const auto& a) { e.math_func(text_of(a.at(0))); });
  m["tn_math_bigop"] = none([](Engine& e, const auto& a) { e.math_bigop(i32(a.at(0))); });
  m["tn_math_accent"] = none([](Engine& e, const auto& a) { e.math_accent(i32(a.at(0))); });
  m["tn_math_fenced"] = none([](Engine& e, const auto& a) { e.math_fenced(i32(a.at(0)), i32(a.at(1))); });
  m["tn_math_matrix"] = none([](Engine& e, const auto& a) { e.math_matrix(i32(a.at(0)), i32(a.at(1)), i32(a.at(2))); });
  m["tn_math_matrix_op"] = [](Engine& e, const auto& a) { return i32_text(e.math_matrix_op(i32(a.at(0)))); };
  m["tn_math_nav"] = none([](Engine& e, const auto& a) { e.math_nav(i32(a.at(0))); });
  m["tn_math_vnav"] = none([](Engine& e, const auto& a) { e.math_vnav(i32(a.at(0))); });
  m["tn_math_select"] = none([](Engine& e, const auto& a) { e.math_select(i32(a.at(0))); });
  m["tn_math_select_all"] = none([](Engine& e, const auto&) { e.math_select_all(); });
  m["tn_math_has_selection"] = [](Engine& e, const auto&) { return i32_text(e.math_has_selection()); };
  m["tn_math_click"] = none([](Engine& e, const auto& a) { e.math_click(a.at(0).f, a.at(1).f); });
  m["tn_math_extend"] = none([](Engine& e, const auto& a) { e.math_extend(a.at(0).f, a.at(1).f); });
  m["tn_math_backspace"] = none([](Engine& e, const auto&) { e.math_backspace(); });
  m["tn_math_delete"] = none([](Engine& e, const auto&) { e.math_delete(); });
  m["tn_math_delete_selection"] = none([](Engine& e, const auto&) { e.math_delete_selection(); });
  m["tn_math_undo"] = [](Engine& e, const auto&) { return i32_text(e.math_undo()); };
  m["tn_math_redo"] = [](Engine& e, const auto&) { return i32_text(e.math_redo()); };
  m["tn_math_bold_selection"] = [](Engine& e, const auto&) { return i32_text(e.math_bold_selection()); };
  m["tn_math_italic_selection"] = [](Engine& e, const auto&) { return i32_text(e.math_italic_selection()); };
  m["tn_math_font_selection"] = [](Engine& e, const auto& a) { return i32_text(e.math_font_selection(i32(a.at(0)))); };
  m["tn_set_formula_font"] = none([](Engine& e, const auto& a) { e.set_formula_font(text_of(a.at(0))); });
  m["tn_set_formula_size"] = none([](Engine& e, const auto& a) { e.set_formula_size(a.at(0).f); });
  m["tn_set_formula_bold"] = none([](Engine& e, const auto& a) { e.set_formula_bold(i32(a.at(0))); });
  m["tn_set_formula_italic"] = none([](Engine& e, const auto& a) { e.set_formula_italic(i32(a.at(0))); });
  m["tn_insert_formula"] = none([](Engine& e, const auto& a) { e.insert_formula(text_of(a.at(0))); });
  m["tn_set_formula"] = none([](Engine& e, const auto& a) { e.set_formula(i32(a.at(0)), text_of(a.at(1))); });
  m["tn_formula_latex"] = [](Engine& e, const auto& a) { return text_text(e.formula_latex(i32(a.at(0)))); };
  m["tn_formula_size"] = [](Engine& e, const auto& a) { return f32_text(e.formula_size(i32(a.at(0)))); };
  m["tn_convert_dollar_math"] = [](Engine& e, const auto& a) { return i32_text(e.convert_dollar_math(i32(a.at(0)))); };
  // Pictures, barcodes and QR codes
  m["tn_insert_image"] = none([](Engine& e, const auto& a) { e.insert_image(text_of(a.at(0)), a.at(1).f, a.at(2).f); });
  m["tn_image_box"] = [](Engine& e, const auto& a) { return text_text(e.image_box(i32(a.at(0)))); };
  m["tn_image_border"] = none([](Engine& e, const auto& a) { e.image_border(i32(a.at(0))); });
  m["tn_resize_image"] = none([](Engine& e, const auto& a) { e.resize_image(i32(a.at(0)), a.at(1).f, a.at(2).f); });
  m["tn_wrap_image"] = none([](Engine& e, const auto& a) { e.wrap_image(i32(a.at(0)), i32(a.at(1))); });
  m["tn_insert_barcode"] = none([](Engine& e, const auto& a) { e.insert_barcode(text_of(a.at(0))); });
  m["tn_barcode_ok"] = [](Engine& e, const auto& a) { return i32_text(e.barcode_ok(text_of(a.at(0)))); };
  m["tn_barcode_preview"] = [](Engine& e, const auto& a) { return text_text(e.barcode_preview(text_of(a.at(0)))); };
  m["tn_insert_qr"] = none([](Engine& e, const auto& a) { e.insert_qr(text_of(a.at(0)), a.at(1).f); });
  m["tn_qr_ok"] = [](Engine& e, const auto& a) { return i32_text(e.qr_ok(text_of(a.at(0)))); };
  m["tn_qr_preview"] = [](Engine& e, const auto& a) { return text_text(e.qr_preview(text_of(a.at(0)))); };
  // Search and replace
  m["tn_search_set"] = [](Engine& e, const auto& a) { return i32_text(e.search_set(text_of(a.at(0)), i32(a.at(1)))); };
  m["tn_search_next"] = [](Engine& e, const auto&) { return i32_text(e.search_next()); };
  m["tn_search_prev"] = [](Engine& e, const auto&) { return i32_text(e.search_prev()); };
  m["tn_search_current"] = [](Engine& e, const auto&) { return i32_text(e.search_current()); };
  m["tn_search_count"] = [](Engine& e, const auto&) { return i32_text(e.search_count()); };
  m["tn_search_rects"] = [](Engine& e, const auto&) { return text_text(e.search_rects()); };
  m["tn_search_refresh"] = none([](Engine& e, const auto&) { e.search_refresh(); });
  m["tn_search_clear"] = none([](Engine& e, const auto&) { e.search_clear(); });
  m["tn_replace_current"] = [](Engine& e, const auto& a) { return i32_text(e.replace_current(text_of(a.at(0)))); };
  m["tn_replace_all"] = [](Engine& e, const auto& a) { return i32_text(e.replace_all(text_of(a.at(0)))); };
  // Clipboard
  m["tn_copy"] = [](Engine& e, const auto&) { return text_text(e.copy()); };
  m["tn_paste"] = none([](Engine& e, const auto& a) { e.paste(i32(a.at(0)), text_of(a.at(1))); });
  // Passes the bytes as they are, unlike tn_paste, which decodes its second argument as text.
  // Sending them through text_of() could change binary data that is not valid UTF-8.
  m["tn_paste_fragment"] = none([](Engine& e, const auto& a) { e.paste_fragment(i32(a.at(0)), a.at(1).bytes); });
  m["tn_selected_html"] = [](Engine& e, const auto&) { return text_text(e.selected_html()); };
  m["tn_selected_rtf"] = [](Engine& e, const auto&) { return text_text(e.selected_rtf()); };
  m["tn_selected_text"] = [](Engine& e, const auto&) { return text_text(e.selected_text()); };
  // Structure: styles, lists, tables, regions and links
  m["tn_text_list_indent"] = [](Engine& e, const auto& a) { return i32_text(e.text_list_indent(i32(a.at(0)))); };
  m["tn_list_link_rects"] = [](Engine& e, const auto&) { return text_text(e.list_link_rects()); };
  m["tn_sel_rects"] = [](Engine& e, const auto&) { return text_text(e.sel_rects()); };
  m["tn_style_names"] = [](Engine& e, const auto&) { return text_text(e.style_names()); };
  m["tn_style_attrs"] = [](Engine& e, const auto& a) { return text_text(e.style_attrs(text_of(a.at(0)))); };
  m["tn_current_style"] = [](Engine& e, const auto&) { return text_text(e.current_style()); };
  m["tn_apply_style"] = none([](Engine& e, const auto& a) { e.apply_style(text_of(a.at(0))); });
  m["tn_add_style"] = none([](Engine& e, const auto& a) { e.add_style(text_of(a.at(0))); });
  m["tn_delete_style"] = none([](Engine& e, const auto& a) { e.delete_style(text_of(a.at(0))); });
  m["tn_toggle_bullet"] = none([](Engine& e, const auto&) { e.toggle_bullet(); });
  m["tn_toggle_numbered"] = none([](Engine& e, const auto&) { e.toggle_numbered(); });
  m["tn_insert_table"] = none([](Engine& e, const auto& a) { e.insert_table(i32(a.at(0)), i32(a.at(1))); });
  m["tn_insert_row"] = none([](Engine& e, const auto& a) { e.insert_row(i32(a.at(0))); });
  m["tn_insert_column"] = none([](Engine& e, const auto& a) { e.insert_column(i32(a.at(0))); });
  m["tn_delete_row"] = none([](Engine& e, const auto&) { e.delete_row(); });
  m["tn_delete_column"] = none([](Engine& e, const auto&) { e.delete_column(); });
  m["tn_delete_table"] = none([](Engine& e, const auto&) { e.delete_table(); });
  m["tn_merge_cells"] = [](Engine& e, const auto&) { return i32_text(e.merge_cells()); };
  m["tn_split_cell"] = [](Engine& e, const auto&) { return i32_text(e.split_cell()); };
  m["tn_select_table_part"] = [](Engine& e, const auto& a) { return i32_text(e.select_table_part(i32(a.at(0)))); };
  m["tn_select_row_at"] = [](Engine& e, const auto& a) { return i32_text(e.select_row_at(i32(a.at(0)), i32(a.at(1)))); };
  m["tn_select_column_at"] = [](Engine& e, const auto& a) { return i32_text(e.select_column_at(i32(a.at(0)), i32(a.at(1)))); };
  m["tn_set_table_border"] = none([](Engine& e, const auto& a) { e.set_table_border(text_of(a.at(0))); });
  m["tn_set_table_border_style"] = none([](Engine& e, const auto& a) { e.set_table_border_style(i32(a.at(0)), a.at(1).f); });
  m["tn_set_table_width"] = none([](Engine& e, const auto& a) { e.set_table_width(a.at(0).f); });
  m["tn_set_cell_background"] = none([](Engine& e, const auto& a) { e.set_cell_background(i32(a.at(0))); });
  m["tn_set_col_spans"] = none([](Engine& e, const auto& a) { e.set_col_spans(text_of(a.at(0))); });
  // The engine's answer is a float here, so the transcript shows its bits. A value of 1 prints as
  // f:3f800000 and not as i:1.
  m["tn_table_state"] = [](Engine& e, const auto&) { return f32_text(e.table_state()); };
  m["tn_table_guides"] = [](Engine& e, const auto&) { return text_text(e.table_guides()); };
  m["tn_all_table_guides"] = [](Engine& e, const auto&) { return text_text(e.all_table_guides()); };
  m["tn_region"] = [](Engine& e, const auto&) { return i32_text(e.region()); };
  m["tn_enter_region"] = [](Engine& e, const auto& a) { return i32_text(e.enter_region(i32(a.at(0)), i32(a.at(1)))); };
  // Leaving a region is entering region 0, so there is no separate engine method behind this
  // export. The script gives one argument only, and it lands in the second parameter of
  // enter_region(), not the first.
  m["tn_exit_region"] = [](Engine& e, const auto& a) { return i32_text(e.enter_region(0, i32(a.at(0)))); };
  m["tn_toggle_page_number"] = [](Engine& e, const auto&) { return i32_text(e.toggle_page_number()); };
  m["tn_page_number_state"] = [](Engine& e, const auto&) { return text_text(e.page_number_state()); };
  m["tn_set_page_number"] = none([](Engine& e, const auto& a) { e.set_page_number(text_of(a.at(0))); });
  m["tn_apply_hyperlink"] = none([](Engine& e, const auto& a) { e.apply_hyperlink(text_of(a.at(0))); });
  return m;
}

}  // namespace

// Has three modes. The two generating ones need exactly four arguments after the program name.
// With any other count they fall through to the check for a single script argument, so --generate
// with the seed left out prints the usage line. The exit code is 0 for success, 1 when a document
// could not be made or written, and 2 for wrong usage or an unreadable script.
int main(int argc, char** argv) {
  if (argc == 5 && std::string_view(argv[1]) == "--generate") {
    // The order on the command line is pages, then seed. Both are parsed with functions that throw
    // on text that is not a number.
    const auto doc = udf_model::testing::generate_pages(std::stoul(argv[3]), std::stoull(argv[4]));
    const auto bytes = udf_io::write::write_udf(doc);
    // Tested before the output file is opened, so a failed conversion leaves a file already at
    // that path as it was.
    if (!bytes) return 1;
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    // If the file could not be opened, the stream is already in a failed state, the write does
    // nothing and the exit code is 1.
    return out ? 0 : 1;
  }
  if (argc == 5 && std::string_view(argv[1]) == "--generate-wide") {
    // One table of COLUMNS x ROWS empty cells: a small file with a large
    // layout, for the exports whose answers grow with the cells.
    editor_core::Editor editor(udf_model::Document::blank());
    // The command line gives columns first, but the rows are passed first here, so argv[4] comes
    // before argv[3]. For "--generate-wide out.udf 50 200" the call gets 200 and then 50. The
    // table is put into the editor's own document, which is what gets written below.
    if (!editor_core::tables::insert_table_internal_opts(editor, std::stoull(argv[4]), std::stoull(argv[3]), true)) {
      return 1;
    }
    const auto bytes = udf_io::write::write_udf(editor.doc);
    if (!bytes) return 1;
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    return out ? 0 : 1;
  }
  // Also catches a misspelt option that comes with further arguments, since script mode accepts
  // exactly one.
  if (argc != 2) {
    std::cerr << "kullanım: editor_wasm_script BETİK\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "betik okunamadı: " << argv[1] << "\n";
    return 2;
  }
  const auto table = calls();
  // As in the module: an opened document is laid out before the first call
  // that needs its layout; these calls do not.
  const std::set<std::string, std::less<>> unsettled = {"tn_open",           "tn_add_font",
                                                        "tn_load_more_fonts", "tn_font_families",
                                                        "tn_document_families", "tn_add_bg_module",
                                                        "tn_document_bg_module"};
  // One engine serves the whole script, so each line works on the state left by the lines before
  // it: the open document, the caret, the fonts and the undo history. Lines can't be reordered or
  // dropped without affecting the answers after them.
  Engine engine;
  std::string line;
  // The transcript is gathered here and printed once at the end. If a call or the parsing of an
  // argument throws, none of it has been printed.
  std::string out;
  while (std::getline(in, line)) {
    // Skipped lines leave no trace in the output, so the transcript has one line for each
    // remaining script line, in the same order.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream tokens(line);
    std::string name, token;
    std::getline(tokens, name, '\t');
    // Filled from the fields after the name. The line "tn_insert", a tab and "t:6162" gives the
    // name tn_insert and one argument with the two bytes of "ab". An empty field between two tabs
    // becomes a default argument, so those behind it keep their positions.
    std::vector<Arg> args;
    while (std::getline(tokens, token, '\t')) args.push_back(parse_arg(token));
    const auto it = table.find(name);
    // Must come before the call, since the answer may depend on the layout. After tn_open, a
    // tn_font_families line runs without laying out, and a following tn_n_pages settles first and
    // then counts the pages. Names that are not in the table settle too, because only the listed
    // ones are exempt.
    if (!unsettled.contains(name)) engine.settle();
    // Each entry stays on one line because text_text() escapes line feeds. An unknown name prints
    // "?" and the script goes on, so a script may contain exports that this table does not have.
    out += name + "\t" + (it == table.end() ? std::string("?") : it->second(engine, args)) + "\n";
  }
  std::cout << out;
  // The code is 0 even when some answers were "?" or the engine reported failures in its own
  // answers. Judging the transcript is left to whoever compares it.
  return 0;
}
