// Runs an export script on the engine natively and prints its transcript, so
// that the module test can compare it with the same script run in the module.
//
//   editor_wasm_script SCRIPT
//   editor_wasm_script --generate OUT.udf PAGES SEED   (writes a generated
//                                                      document for scripts)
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
#include <sstream>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "editor_wasm/engine.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"

namespace {

using editor_wasm::Engine;
using editor_wasm::Geometry;

struct Arg {
  std::int64_t i = 0;
  float f = 0;
  std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t k = 0; k + 1 < hex.size(); k += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(k, 2)), nullptr, 16)));
  }
  return out;
}

Arg parse_arg(const std::string& token) {
  Arg arg;
  if (token.rfind("i:", 0) == 0) {
    arg.i = std::stoll(token.substr(2));
  } else if (token.rfind("f:", 0) == 0) {
    const auto bits = static_cast<std::uint32_t>(std::stoul(token.substr(2), nullptr, 16));
    std::memcpy(&arg.f, &bits, 4);
  } else if (token.rfind("t:", 0) == 0 || token.rfind("b:", 0) == 0) {
    arg.bytes = from_hex(std::string_view(token).substr(2));
  } else if (token.rfind("file:", 0) == 0) {
    std::ifstream in(token.substr(5), std::ios::binary);
    arg.bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  return arg;
}

std::string fnv_text(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (auto b : bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "b:%zu:%016llx", bytes.size(), static_cast<unsigned long long>(h));
  return buf;
}

std::string f32_text(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  char buf[16];
  std::snprintf(buf, sizeof buf, "f:%08x", bits);
  return buf;
}

std::string i32_text(std::int32_t v) { return "i:" + std::to_string(v); }
// A text answer on one line: backslashes and line feeds escaped.
std::string text_text(const std::string& t) {
  std::string out = "t:";
  for (char c : t) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}
// Text arguments decoded leniently, as the module decodes them.
std::string text_of(const Arg& a) {
  const std::string raw(a.bytes.begin(), a.bytes.end());
  return base::is_valid_utf8(raw) ? raw : base::encode_utf8(base::decode_utf8(raw));
}
std::int32_t i32(const Arg& a) { return static_cast<std::int32_t>(a.i); }

using Call = std::function<std::string(Engine&, const std::vector<Arg>&)>;

std::map<std::string, Call> calls() {
  std::map<std::string, Call> m;
  const auto none = [](auto fn) -> Call { return [fn](Engine& e, const std::vector<Arg>& a) { fn(e, a); return std::string("-"); }; };
  m["tn_open"] = [](Engine& e, const auto& a) { return i32_text(e.open(a.at(0).bytes)); };
  m["tn_new"] = [](Engine& e, const auto&) { return i32_text(e.new_document()); };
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
  m["tn_strip_h_px"] = [](Engine&, const auto&) { return i32_text(editor_wasm::kStripHeight); };
  m["tn_dirty_strips"] = [](Engine& e, const auto& a) { return fnv_text(e.dirty_strips(i32(a.at(0)))); };
  m["tn_render_strip"] = [](Engine& e, const auto& a) { return fnv_text(e.render_strip(i32(a.at(0)), i32(a.at(1)))); };
  m["tn_invalidate"] = none([](Engine& e, const auto&) { e.invalidate(); });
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
    e.set_page(i32(a.at(0)), i32(a.at(1)), a.at(2).f, a.at(3).f, a.at(4).f, a.at(5).f, a.at(6).f, a.at(7).f);
  });
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string_view(argv[1]) == "--generate") {
    const auto doc = udf_model::testing::generate_pages(std::stoul(argv[3]), std::stoull(argv[4]));
    const auto bytes = udf_io::write::write_udf(doc);
    if (!bytes) return 1;
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    return out ? 0 : 1;
  }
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
  Engine engine;
  std::string line;
  std::string out;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream tokens(line);
    std::string name, token;
    std::getline(tokens, name, '\t');
    std::vector<Arg> args;
    while (std::getline(tokens, token, '\t')) args.push_back(parse_arg(token));
    const auto it = table.find(name);
    out += name + "\t" + (it == table.end() ? std::string("?") : it->second(engine, args)) + "\n";
  }
  std::cout << out;
  return 0;
}
