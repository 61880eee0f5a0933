// The HTML and RTF copies judged by readers that are not ours: every HTML
// fragment of random selections of generated documents (pictures, barcodes
// and hostile families, links and characters included) goes through
// html5lib in strict mode and tinycss2, and every RTF document through a
// small RTF reader (rich_export_oracle.py): only the expected elements,
// attributes and declarations, safe links, and the text and styles of
// every exported paragraph's runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "build.h"
#include "editor_core/editor.h"
#include "udf_model/testing/doc_generator.h"
#include "udf_model/testing/rng.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;
using udf_model::testing::Rng;

// Works byte by byte: the quote, the backslash and bytes below 0x20 are escaped, the rest is
// copied. Bytes from 0x80 up pass unchanged, so UTF-8 in the copies reaches the reader as it was
// exported.
void json_string(std::string& out, std::string_view s) {
  out += '"';
  for (const char ch : s) {
    // Without the cast a UTF-8 byte such as 0xC5 is negative where char is signed; it would pass
    // the test for c < 0x20 and be written as an escape.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  out += '"';
}

// Text goes out as numbers, not as a string, because the runs may hold lone surrogates such as
// 0xD800, which have no valid UTF-8 form. An empty text gives [].
void json_code_points(std::string& out, std::u32string_view text) {
  out += '[';
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(static_cast<std::uint32_t>(text[i]));
  }
  out += ']';
}

// One case: the two copies of the editor's selection and, per exported
// paragraph, its runs as the model holds them.
std::string case_json(const Editor& ed) {
  // The object is written by hand on one line. Line feeds inside the copies are escaped by
  // json_string, so the one added at the end is the sole separator between cases.
  std::string out = "{\"html\":";
  json_string(out, ed.selected_html());
  out += ",\"rtf\":";
  // A selection without an RTF form is written as null, which keeps it distinct from an empty
  // string.
  if (const auto rtf = ed.selected_rtf()) {
    json_string(out, *rtf);
  } else {
    out += "null";
  }
  out += ",\"paras\":[";
  const auto [s, e] = ed.selection_bounds();
  bool first_para = true;
  for (const ParaSpan& span : ed.region_spans()) {
    // Keeps the paragraphs that share at least one character with [s, e). The test e <= s is
    // needed for an empty selection: with s = e = 5 the span [0, 10) would otherwise pass, since 0
    // < 5 and 10 > 5.
    if (e <= s || !(span.start < e && span.end > s)) continue;
    // Cuts the paragraph to the selection: [4, 12) on a span [0, 6) leaves [4, 6), and the runs
    // below are read from that part alone.
    const Offset a = std::max(s, span.start), b = std::min(e, span.end);
    const Paragraph* para = paragraph_ref(ed.doc.elements, span);
    // Becomes true when an inline that is not a run, such as a picture or barcode, overlaps the
    // cut range [a, b). Objects of the same paragraph outside the selection don't count.
    bool objects = false;
    if (para != nullptr)
      for (const Inline& in : para->inlines) objects = objects || (!in.is_run() && in.start() < b && a < in.end());
    if (!first_para) out += ',';
    first_para = false;
    out += "{\"objects\":";
    out += objects ? "true" : "false";
    if (para != nullptr) {
      // The paragraph's alignment and measures, a value that is not a
      // number as 0 (as exported).
      const auto number = [&](const char* key, float v) {
        out += ",\"" + std::string(key) + "\":" + std::to_string(std::isfinite(v) ? static_cast<double>(v) : 0.0);
      };
      // The alignment is a std::uint8_t; std::to_string promotes it to int, so 3 is written as the
      // digit and not as a control character.
      out += ",\"a\":" + std::to_string(para->alignment);
      number("li", para->left_indent);
      number("ri", para->right_indent);
      number("fi", para->first_line_indent);
      number("sb", para->space_above);
      number("sa", para->space_below);
    }
    out += ",\"runs\":[";
    bool first_run = true;
    // A span marked no_runs still gets its entry in "paras", with an empty list of runs, so the
    // paragraphs keep their number and order.
    if (!span.no_runs) {
      for (const RunSegment& seg : runs_in_with(ed, a, b)) {
        if (!first_run) out += ',';
        first_run = false;
        out += "{\"t\":";
        json_code_points(out, seg.text);
        out += ",\"f\":";
        json_string(out, seg.style.family);
        // A size that is not a number is exported as 0.
        out += ",\"z\":" + std::to_string(std::isfinite(seg.style.size) ? seg.style.size : 0.0f);
        out += ",\"c\":" + std::to_string(seg.style.foreground.rgb());
        // Flags are joined into one string in a fixed order, with p for superscript and d for
        // subscript: bold and underlined gives "bu", a plain run gives "". Superscript and
        // subscript can both appear.
        out += ",\"k\":\"";
        if (seg.style.bold) out += 'b';
        if (seg.style.italic) out += 'i';
        if (seg.style.underline) out += 'u';
        if (seg.style.strikethrough) out += 's';
        if (seg.style.superscript) out += 'p';
        if (seg.style.subscript) out += 'd';
        out += "\",\"l\":";
        // The link is passed as the model holds it, before any filtering of its scheme; null means
        // the run has no link attribute.
        const auto link = seg.attrs.find("urlLinkData");
        if (link != seg.attrs.end()) {
          json_string(out, link->second);
        } else {
          out += "null";
        }
        out += '}';
      }
    }
    out += "]}";
  }
  out += "]}\n";
  return out;
}

// Runs with families, links and characters meant to break out of their
// places, a picture with hostile data, barcodes with markup.
udf_model::Document hostile() {
  udf_model::Document doc = bare();
  // The control-character family is written as two adjacent literals because a hex escape takes
  // every hex digit that follows: the e of "end" would become part of \x7f.
  const std::vector<std::string> families = {
      "X';background:url(http://h/)'", "A\"B<C>&D", "back\\slash;semi{brace}", "ctl\x01\x1f\x7f" "end",
      "</span><script>x</script>", "Times New Roman", "Ş\u00A0ğ"};
  const std::vector<std::string> links = {
      "javascript:alert(1)", " JAVASCRIPT:x", "java\tscript:x", "data:text/html,<b>", "file:///etc/passwd",
      "HTTPS://Example.org/a?b=\"c\"&d", "mailto:a@b.c", "www.example.org/x:y", "\x01http://x.org", "vbscript:x",
      "//evil.org/a"};
  const std::vector<std::u32string> texts = {
      U"a  <b>&amp; \"q\" 'q'", U"\t tab\ttab", std::u32string{U'c', 0x01, 0x08, 0x0B, 0x0C, 0x1F, 0x7F, 0x80, 0x9F, U'd'},
      std::u32string{0xD800, 0xDFFF, 0xFDD0, 0xFFFE, 0x1FFFF, 0x10FFFF, 0xFFFD}, U"şğıİçöü ŞĞÇÖÜ {}\\", U"😀𝐀"};
  Rng rng(99);
  // The remainders mix the cases over twelve paragraphs: 1, 6 and 11 are bulleted, 2 and 7
  // numbered, each third one has an indent near the largest float, and each fourth an infinite
  // line spacing. Paragraph 0 has both extremes.
  for (int p = 0; p < 12; ++p) {
    Paragraph para;
    para.alignment = static_cast<std::uint8_t>(p % 4);
    para.bulleted = p % 5 == 1;
    para.numbered = p % 5 == 2;
    para.left_indent = p % 3 == 0 ? 3.4e38f : 12.5f;
    para.line_spacing = p % 4 == 0 ? std::numeric_limits<float>::infinity() : 0.25f;
    for (int r = 0; r < 4; ++r) {
      Inline::Run run;
      run.style.family = families[rng.below(families.size())];
      // Sizes run from 6 to 20.5 in steps of a half, as below(30) gives 0 to 29; some are NaN
      // instead.
      run.style.size = rng.chance(20) ? std::numeric_limits<float>::quiet_NaN() : 6.0f + static_cast<float>(rng.below(30)) / 2.0f;
      run.style.bold = rng.chance(50);
      run.style.italic = rng.chance(50);
      run.style.underline = rng.chance(30);
      run.style.strikethrough = rng.chance(30);
      run.style.superscript = rng.chance(20);
      run.style.subscript = rng.chance(20);
      run.style.foreground = udf_model::Color(static_cast<std::uint32_t>(rng.next()));
      run.style.background = udf_model::Color(rng.chance(50) ? 0xFFFFFFu : static_cast<std::uint32_t>(rng.next()));
      if (rng.chance(60)) run.attrs["urlLinkData"] = links[rng.below(links.size())];
      const std::u32string text = texts[rng.below(texts.size())];
      // The start must be read before the text is appended; the runs then lie back to back and
      // index doc.text directly.
      run.start = doc.text.size();
      run.length = text.size();
      doc.text += text;
      para.inlines.push_back(Inline{std::move(run)});
    }
    // Paragraphs 1 and 7 get a barcode, 4 and 10 an image. The object takes the offset at which
    // U+FFFC is appended next, so it covers that character.
    if (p % 3 == 1) {
      Inline object = object_at(p % 2 ? "barcode" : "image", doc.text.size());
      object.element()->attrs = {{"barcodeData", "<script>alert(1)</script>&\x01"},
                                  {"imageData", "\"><script>x</script>"},
                                  {"width", "3.4e38"},
                                  {"height", "-1"}};
      doc.text += U'\uFFFC';
      para.inlines.push_back(object);
    }
    // The closing line feed has a run of its own, placed before the character is added, for the
    // same reason as the runs above.
    para.inlines.push_back(run_at(doc.text.size(), 1));
    doc.text += U'\n';
    doc.elements.push_back(Element{std::move(para)});
  }
  return doc;
}

// Returns an empty string when the script answers "ok", otherwise a text that the test prints as
// its failure. The process id in the directory name keeps test processes running side by side
// apart.
std::string run_oracle(const std::string& cases) {
  const auto dir = std::filesystem::temp_directory_path() / ("tavrin-rich-oracle-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "cases.jsonl";
  // The stream is a temporary that is destroyed at the end of this statement, so the cases are
  // flushed and the file is closed before Python opens it.
  std::ofstream(path, std::ios::binary) << cases;
  const std::string command =
      "/usr/bin/python3 " TAVRIN_SOURCE_DIR "/lib/editor-core/tests/rich_export_oracle.py " + path.string() + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "python3 did not start";
  std::string output;
  char buf[4096];
  while (const std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
  // The pipe is read to its end first; pclose then waits for the script and gives its exit status.
  // Errors are in the output too, because the command joins stderr to stdout.
  const int status = pclose(pipe);
  std::filesystem::remove_all(dir);
  // A script that fails without printing needs a text of its own, since an empty result would read
  // as success.
  if (status != 0) return output.empty() ? "the oracle failed" : output;
  return output == "ok\n" ? "" : output;
}

// Collects the cases in one string so that Python starts once: 31 from the hostile document and 11
// from each of eight generated ones, 119 in total.
TEST(RichExportOracle, HtmlAndRtfOfRandomSelections) {
  std::string cases;
  std::size_t count = 0;
  const auto add = [&](const Editor& ed) {
    cases += case_json(ed);
    ++count;
  };
  {
    Editor ed(hostile());
    Rng rng(5);
    ed.set_selection(0, ed.doc.text.size());
    add(ed);
    for (int i = 0; i < 30; ++i) {
      // The two ends are drawn separately, so the second can lie before the first or on it. The +
      // 1 lets an end fall behind the last character.
      ed.set_selection(rng.below(ed.doc.text.size() + 1), rng.below(ed.doc.text.size() + 1));
      add(ed);
    }
  }
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    // Even seeds ask for images and seeds 3 and 6 for awkward values, so seed 6 has both.
    udf_model::testing::GeneratorOptions options;
    options.seed = seed;
    options.body_chars = 4000;
    options.images = seed % 2 == 0;
    options.awkward_values = seed % 3 == 0;
    Editor ed(udf_model::testing::generate_document(options));
    Rng rng(seed * 17);
    for (int i = 0; i < 10; ++i) {
      // Turns 4 and 9 try the header or footer; when the region can't be entered, the turn falls
      // back to a body selection.
      if (i % 5 == 4 && ed.enter_region(rng.chance(50) ? Editor::kRegionHeader : Editor::kRegionFooter)) {
        const auto bounds = ed.region_caret_bounds();
        // Both bounds are caret positions that may be chosen, hence the + 1: bounds 3 and 7 give
        // five places.
        const Offset width = bounds->second - bounds->first + 1;
        ed.set_selection(bounds->first + rng.below(width), bounds->first + rng.below(width));
      } else {
        // An earlier turn may have left the editor in the header or footer, and the offsets drawn
        // next are meant for the body.
        ed.exit_region();
        const Offset n = ed.doc.text.size();
        ed.set_selection(rng.below(n + 1), rng.below(n + 1));
      }
      add(ed);
    }
    ed.exit_region();
    const auto body = ed.body_caret_bounds();
    // The last case of a document takes the body from its first to its last caret position, or the
    // whole text when there are no such bounds.
    ed.set_selection(body ? body->first : 0, body ? body->second : ed.doc.text.size());
    add(ed);
  }
  EXPECT_EQ(run_oracle(cases), "") << count << " cases";
}

}  // namespace
