/*
 * Pins the JSON text of the bridge's records character by character, after checking the number and
 * string writers they are built on. goldens() builds sample records, compares each text on the
 * spot and returns the texts with their expected keys. One test runs it for those comparisons
 * alone; the other, compiled when TAVRIN_NODE is defined, feeds the same texts to Node and
 * compares the keys it reads. A small record defined here shows that the same kit serves types
 * outside the bridge.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <unistd.h>

#include "bridge/call.h"
#include "bridge/json_writer.h"
#include "bridge/records.h"

namespace {
using namespace tavrin_app;

// The json functions append to a string they are given; starting from an empty one leaves just the
// text of this value.
std::string f32_text(float value) {
  std::string out;
  json::append_f32(out, value);
  return out;
}

std::string string_text(std::string_view value) {
  std::string out;
  json::append_string(out, value);
  return out;
}

TEST(JsonWriter, FloatsAreTheShortestTextOfTheFloat) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The digits must be chosen for float, not double: 595.28f widened to double is
  // 595.280029296875, while "595.28" already reads back as the same float. Large and small
  // magnitudes switch to an exponent, and the sign of negative zero is kept. JSON has no NaN or
  // infinity, so those become null.
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {12.0f, "12.0"},  // a whole number keeps one decimal zero
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {595.28f, "595.28"},  // not 595.280029296875
      {841.89f, "841.89"},
      {0.1f, "0.1"},
      {-3.5f, "-3.5"},
      {16777216.0f, "16777216.0"},
      {1e20f, "1e+20"},
      {1.5e-7f, "1.5e-07"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {nan, "null"},
      {inf, "null"},
      {-inf, "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(f32_text(c.value), c.text) << c.text;
}

TEST(JsonWriter, StringsAreEscapedAndInvalidUtf8BecomesReplacementCharacters) {
  // How many replacement characters appear depends on how far a sequence was valid. E2 82 is a
  // correct start of a three-byte character, so the two bytes give one U+FFFD and the "x" after
  // them survives. In ED A0 80 the A0 may not follow ED, so each of the three bytes gives its own.
  // Control characters below 0x20 are escaped, but 0x7F passes through as it is. Values holding a
  // zero byte need the explicit length, or the string would end there.
  const struct {
    std::string value;
    std::string text;
  } cases[] = {
      {"", R"("")"},
      {"Adsız.udf", "\"Adsız.udf\""},
      {"a\"b\\c/d", R"("a\"b\\c/d")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
      {std::string("a\0b", 3), R"("a\u0000b")"},
      {"\u2028 \U0001F600", "\"\u2028 \U0001F600\""},
      {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},  // a real U+FFFD stays one
      // A Linux file name need not be UTF-8: each maximal invalid sequence
      // is one U+FFFD, the text around it survives.
      {"rapor\xff.udf", "\"rapor\xEF\xBF\xBD.udf\""},
      {"\xC3", "\"\xEF\xBF\xBD\""},
      {"\xE2\x82x", "\"\xEF\xBF\xBDx\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // overlong "/"
  };
  for (const auto& c : cases) EXPECT_EQ(string_text(c.value), c.text) << c.value;
}

// A state with a caret, a selection over two pages and two tab stops. Some fields, such as
// can_redo, italic and right_indent_pt, are left alone so that the expected text also covers their
// defaults.
ViewState sample_view_state() {
  ViewState v;
  v.relayout = true;
  v.n_pages = 3;
  v.caret = CaretRect{1, 72.0f, 100.5f, 13.8f};
  v.sel = {SelectionRect{0, 72.0f, 90.0f, 120.25f, 13.8f}, SelectionRect{1, 72.0f, 100.5f, 30.0f, 13.8f}};
  v.dirty = true;
  v.can_undo = true;
  v.bold = true;
  v.underline = true;
  v.alignment = 3;
  v.font_size_pt = 12.0f;
  // Colours are written as decimal numbers: 0xFF0000 becomes 16711680 and 0xFFFFFF becomes
  // 16777215.
  v.foreground = 0xFF0000;
  v.background = 0xFFFFFF;
  v.left_indent_pt = 28.346457f;
  v.first_line_indent_pt = -14.17f;
  v.tab_stops = {TabStopInfo{70.87f, 0}, TabStopInfo{425.2f, 2}};
  // The last value is the largest 64-bit unsigned number. It must be written as an integer, since
  // a double would round it to 18446744073709551616.
  v.page_ver = {4, 0, 18446744073709551615ull};
  return v;
}

// Every record with its exact text; also what Node's JSON.parse must make
// of it (its keys, in order), checked below.
struct Golden {
  // Names the record in failure messages; it is not part of the JSON.
  const char* record;
  std::string text;
  // Only the outermost keys, in written order; for a list, those of its first element. Keys of
  // nested objects are covered by the text comparison alone.
  std::vector<std::string> keys;
};

// The checks in here are EXPECT_ and not ASSERT_, because an ASSERT_ returns without a value and
// so compiles only in a void function. A wrong text is therefore reported and the remaining
// records are still built. Each comparison reads out.back(), so it has to follow its own push_back
// directly.
std::vector<Golden> goldens() {
  std::vector<Golden> out;

  out.push_back({"ViewState",
                 to_json(sample_view_state()),
                 {"relayout",    "n_pages",        "caret",           "sel",
                  "dirty",       "can_undo",       "can_redo",        "bold",
                  "italic",      "underline",      "strike",          "subscript",
                  "superscript", "alignment",      "font_size_pt",    "foreground",
                  "background",  "left_indent_pt", "right_indent_pt", "first_line_indent_pt",
                  "tab_stops",   "page_ver"}});
  EXPECT_EQ(out.back().text,
            R"({"relayout":true,"n_pages":3,"caret":{"page":1,"x_pt":72.0,"top_pt":100.5,"height_pt":13.8},)"
            R"("sel":[{"page":0,"x_pt":72.0,"y_pt":90.0,"w_pt":120.25,"h_pt":13.8},)"
            R"({"page":1,"x_pt":72.0,"y_pt":100.5,"w_pt":30.0,"h_pt":13.8}],)"
            R"("dirty":true,"can_undo":true,"can_redo":false,"bold":true,"italic":false,"underline":true,)"
            R"("strike":false,"subscript":false,"superscript":false,"alignment":3,"font_size_pt":12.0,)"
            R"("foreground":16711680,"background":16777215,"left_indent_pt":28.346457,"right_indent_pt":0.0,)"
            R"("first_line_indent_pt":-14.17,"tab_stops":[{"position_pt":70.87,"align":0},)"
            R"({"position_pt":425.2,"align":2}],"page_ver":[4,0,18446744073709551615]})");

  // Without caret, selection or one font size.
  ViewState bare;
  bare.font_size_pt = std::nullopt;
  // The keys are the same as in the full state because absent values are written as null or [] and
  // not left out. They are copied into the new element before the vector can grow, so reading from
  // `out` here is fine.
  out.push_back({"ViewState (bare)", to_json(bare), out.front().keys});
  EXPECT_EQ(out.back().text,
            R"({"relayout":false,"n_pages":0,"caret":null,"sel":[],"dirty":false,"can_undo":false,)"
            R"("can_redo":false,"bold":false,"italic":false,"underline":false,"strike":false,"subscript":false,)"
            R"("superscript":false,"alignment":0,"font_size_pt":null,"foreground":0,"background":16777215,)"
            R"("left_indent_pt":0.0,"right_indent_pt":0.0,"first_line_indent_pt":0.0,"tab_stops":[],"page_ver":[]})");

  // The values are matched to fields by position. Reordering the struct would move numbers to
  // other keys, and the four margins, being of one type, would still compile.
  DocInfo doc{7, "Adsız.udf", "", 2, 595.28f, 841.89f, 70.87f, 70.87f, 56.7f, 56.7f, {0, 0}};
  out.push_back({"DocInfo",
                 to_json(doc),
                 {"id", "name", "path", "n_pages", "page_w_pt", "page_h_pt", "margin_left_pt", "margin_right_pt",
                  "margin_top_pt", "margin_bottom_pt", "page_ver"}});
  EXPECT_EQ(out.back().text,
            R"({"id":7,"name":"Adsız.udf","path":"","n_pages":2,"page_w_pt":595.28,"page_h_pt":841.89,)"
            R"("margin_left_pt":70.87,"margin_right_pt":70.87,"margin_top_pt":56.7,"margin_bottom_pt":56.7,)"
            R"("page_ver":[0,0]})");

  out.push_back({"ImageCompressReport",
                 to_json(ImageCompressReport{4, 2, 1000, 400, false}),
                 {"total", "converted", "before", "after", "skipped_signed"}});
  EXPECT_EQ(out.back().text, R"({"total":4,"converted":2,"before":1000,"after":400,"skipped_signed":false})");

  out.push_back(
      {"StartupInfo", to_json(StartupInfo{"dark", true, true, "", false}), {"theme", "empty", "wasm", "tab", "debug"}});
  EXPECT_EQ(out.back().text, R"({"theme":"dark","empty":true,"wasm":true,"tab":"","debug":false})");

  // An absent report is null, while an empty edit script is "": the reader can tell the two apart.
  out.push_back({"PostOpenInfo", to_json(PostOpenInfo{std::nullopt, ""}), {"import_report", "edit"}});
  EXPECT_EQ(out.back().text, R"({"import_report":null,"edit":""})");
  // The quotes and the line break are escaped, whereas "→", "×" and "·" stay as plain UTF-8.
  out.push_back({"PostOpenInfo (report)",
                 to_json(PostOpenInfo{"Word → A4 (595×842 pt) · 3 par", "type \"x\"\n"}),
                 {"import_report", "edit"}});
  EXPECT_EQ(out.back().text, R"({"import_report":"Word → A4 (595×842 pt) · 3 par","edit":"type \"x\"\n"})");

  out.push_back({"AppInfo",
                 to_json(AppInfo{"0.1.0", "b1", "2.50", "/opt/t", "/home/u/.local/share/x", "tavrin.desktop"}),
                 {"version", "build", "webview2", "exe_dir", "data_dir", "udf_handler"}});
  EXPECT_EQ(out.back().text, R"({"version":"0.1.0","build":"b1","webview2":"2.50","exe_dir":"/opt/t",)"
                             R"("data_dir":"/home/u/.local/share/x","udf_handler":"tavrin.desktop"})");

  // Passing a vector gives a JSON array, so the keys listed here belong to the element inside it.
  out.push_back({"RecentFileInfo",
                 to_json(std::vector<RecentFileInfo>{{"/d/a.udf", "a.udf", "/d", true, 1700000000, 5120}}),
                 {"path", "name", "folder", "exists", "modified", "size"}});
  EXPECT_EQ(out.back().text,
            R"([{"path":"/d/a.udf","name":"a.udf","folder":"/d","exists":true,"modified":1700000000,"size":5120}])");

  SignatureStatus sig;
  // The member has a trailing underscore because `signed` is a C++ keyword; the JSON key is plain
  // "signed".
  sig.signed_ = true;
  sig.valid = false;
  sig.signer = "AYŞE";
  sig.signers = {SignerSummary{"AYŞE", "CA", "01", "2024", "a", "b", ""}};
  // An invalid signature still carries its signer data next to the error text. The outer serial
  // and signed_at stay unset and are written as "", not taken over from the signer in the list.
  sig.error = "imza geçersiz";
  out.push_back(
      {"SignatureStatus", to_json(sig), {"signed", "valid", "signer", "serial", "signed_at", "signers", "error"}});
  EXPECT_EQ(out.back().text,
            R"({"signed":true,"valid":false,"signer":"AYŞE","serial":"","signed_at":"",)"
            R"("signers":[{"name":"AYŞE","issuer":"CA","serial":"01","signed_at":"2024","cert_not_before":"a",)"
            R"("cert_not_after":"b","cert_time_warning":""}],"error":"imza geçersiz"})");

  out.push_back(
      {"CardInfo", to_json(CardInfo{"CN=X", "1F", 2, true}), {"subject", "serial", "slot", "already_signed"}});
  EXPECT_EQ(out.back().text, R"({"subject":"CN=X","serial":"1F","slot":2,"already_signed":true})");

  out.push_back(
      {"FontFace", to_json(FontFace{12, "Times New Roman", true, false}), {"idx", "family", "bold", "italic"}});
  EXPECT_EQ(out.back().text, R"({"idx":12,"family":"Times New Roman","bold":true,"italic":false})");

  out.push_back({"PrinterList",
                 to_json(PrinterList{{PrinterInfo{"PDF", true}, PrinterInfo{"Ofis", false}}, "Ofis"}),
                 {"printers", "default"}});
  EXPECT_EQ(out.back().text,
            R"({"printers":[{"name":"PDF","prompt":true},{"name":"Ofis","prompt":false}],"default":"Ofis"})");

  // Paper sizes are floats, so whole numbers read 210.0 and 297.0, while the integer id and
  // default_paper read 9.
  out.push_back({"PrinterCaps",
                 to_json(PrinterCaps{{PaperInfo{9, "A4", 210.0f, 297.0f}}, true, false, 9}),
                 {"papers", "duplex", "color", "default_paper"}});
  EXPECT_EQ(out.back().text,
            R"({"papers":[{"id":9,"name":"A4","w":210.0,"h":297.0}],"duplex":true,"color":false,"default_paper":9})");

  out.push_back(
      {"InsertedImage", to_json(InsertedImage{"iVBORw0KGgo=", 150.0f, 112.5f}), {"data_base64", "w_pt", "h_pt"}});
  EXPECT_EQ(out.back().text, R"({"data_base64":"iVBORw0KGgo=","w_pt":150.0,"h_pt":112.5})");

  return out;
}

// The comparisons happen inside goldens(), so the result can be dropped. This keeps the texts
// tested in builds without Node.
TEST(Records, EachRecordHasItsExactText) { (void)goldens(); }

}  // namespace

// A record of another library, written with the kit: it answers through
// Reply::of_record like the bridge's own.
namespace tavrin_app {
// Declared after the bridge headers and in the same namespace as its write_json, which is how
// generic code finds that function: by the namespace of the argument's type.
struct LaterRecord {
  std::string key;
  std::uint64_t saved_at = 0;
  std::optional<std::string> path;
  std::vector<float> sizes;
};
// The order of the calls is the order of the keys, and end() has to come last to close the object.
// The list takes a function that writes one element, here a float in its shortest form.
void write_json(std::string& out, const LaterRecord& v) {
  json::ObjectWriter(out)
      .string("key", v.key)
      .u64("saved_at", v.saved_at)
      .optional_string("path", v.path)
      .list("sizes", v.sizes, [](std::string& o, float f) { json::append_f32(o, f); })
      .end();
}
}  // namespace tavrin_app

namespace {

TEST(Records, TheKitWritesRecordsOfOtherLibraries) {
  const LaterRecord record{"k\"1", 1700000000, std::nullopt, {12.0f, 0.5f}};
  EXPECT_EQ(Reply::of_record(record).text(), R"({"key":"k\"1","saved_at":1700000000,"path":null,"sizes":[12.0,0.5]})");
  // An empty list gives [] and calls no element writer.
  EXPECT_EQ(to_json(std::vector<LaterRecord>{}), "[]");
  std::string empty;
  // An object without members must still come out as a complete pair of braces.
  json::ObjectWriter(empty).end();
  EXPECT_EQ(empty, "{}");
}

#ifdef TAVRIN_NODE
// Node's JSON.parse reads every record, and its keys come out in the
// record's order (a list is checked on its first element).
TEST(Records, NodeReadsEveryRecordWithItsKeysInOrder) {
  const auto records = goldens();
  // The process id in the name keeps test runs going on at the same time from overwriting each
  // other's file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("tavrin-records-" + std::to_string(::getpid()) + ".jsonl");
  {
    // The inner block closes the stream, so the text is completely written before Node opens the
    // file.
    std::ofstream out(file, std::ios::binary);
    // One record a line works because line breaks inside strings are escaped: the "\n" of the edit
    // script is written as two characters.
    for (const Golden& g : records) out << g.text << '\n';
  }
  // The script stands inside double quotes on the shell's command line, so it uses only single
  // quotes itself. With -e there is no script path among the arguments, which makes
  // process.argv[1] the data file.
  const std::string script =
      "const lines=require('fs').readFileSync(process.argv[1],'utf8').split('\\n').filter(l=>l.length);"
      "for(const l of lines){let v=JSON.parse(l);if(Array.isArray(v))v=v[0];console.log(Object.keys(v).join(','));}";
  const std::string command = std::string(TAVRIN_NODE) + " -e \"" + script + "\" " + file.string();
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buf[4096];
  // Reads until the end of the output before pclose, so that Node cannot block on a full pipe
  // while the test waits for it to exit.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) output.append(buf, n);
  const int status = ::pclose(pipe);
  // Removed before the status is asserted, so the file is gone even when Node failed to parse a
  // line.
  std::filesystem::remove(file);
  // An exception from JSON.parse ends Node with a nonzero status and is caught here, before lines
  // are compared.
  ASSERT_EQ(status, 0) << output;

  std::istringstream lines(output);
  for (const Golden& g : records) {
    std::string line;
    // Node prints one line a record in file order, so the two lists advance together; a missing
    // line ends the test.
    ASSERT_TRUE(std::getline(lines, line)) << g.record;
    std::string want;
    for (const auto& k : g.keys) want += (want.empty() ? "" : ",") + k;
    EXPECT_EQ(line, want) << g.record;
  }
}
#endif

}  // namespace
