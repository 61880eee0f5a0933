// Writes formulas for the KaTeX comparison (katex_oracle.mjs): one JSON
// object per line with the written text and the tree it was written from.
//   math_katex_cases COUNT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/number_text.h"
#include "base/utf8.h"
#include "math/edit/latex.h"
#include "math/parser.h"
#include "math/testing/tree.h"

namespace {

using math::Atom;
using math::List;

// Writes s as one JSON string. Quotes, backslashes and control bytes are escaped, and bytes from
// 0x20 up pass through as they are, so s has to be valid UTF-8 for the line to be valid JSON.
void json_string(std::string& out, std::string_view s) {
  out += '"';
  for (const char c : s) {
    // Where char is signed, a UTF-8 byte such as 0xC4 is negative: without the cast it would pass
    // the test against 0x20 and index kHex out of bounds.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

void json_char(std::string& out, char32_t c) {
  std::string s;
  base::append_utf8(s, c);
  json_string(out, s);
}

// Declared ahead because atoms hold lists and lists hold atoms, so the two writers call each
// other.
void json_list(std::string& out, const List& list);

// The tag comes first and is written for every atom, so each later key can start with its own
// comma. The tag is the enum's number: reordering the enum changes the output that the comparison
// reads.
void json_atom(std::string& out, const Atom& a) {
  out += "{\"tag\":";
  base::append_decimal(out, static_cast<int>(a.tag()));
  // A field type that matches no branch adds nothing, leaving the tag and any scripts. A new field
  // type with contents therefore needs a branch here, as the compiler won't ask for one.
  std::visit(
      [&](const auto& f) {
        using F = std::remove_cvref_t<decltype(f)>;
        namespace fl = math::field;
        if constexpr (std::is_same_v<F, fl::Char>) {
          out += ",\"c\":";
          json_char(out, f.c);
        } else if constexpr (std::is_same_v<F, fl::Group>) {
          out += ",\"body\":";
          json_list(out, f.body);
        } else if constexpr (std::is_same_v<F, fl::Frac>) {
          out += ",\"num\":";
          json_list(out, f.num);
          out += ",\"den\":";
          json_list(out, f.den);
        } else if constexpr (std::is_same_v<F, fl::Sqrt>) {
          out += ",\"body\":";
          json_list(out, f.radicand);
        } else if constexpr (std::is_same_v<F, fl::Root>) {
          out += ",\"index\":";
          json_list(out, f.index);
          out += ",\"body\":";
          json_list(out, f.radicand);
        } else if constexpr (std::is_same_v<F, fl::Fenced>) {
          out += ",\"open\":";
          json_char(out, f.open);
          out += ",\"close\":";
          json_char(out, f.close);
          out += ",\"body\":";
          json_list(out, f.body);
        } else if constexpr (std::is_same_v<F, fl::Func>) {
          out += ",\"name\":";
          json_string(out, f.name);
        } else if constexpr (std::is_same_v<F, fl::BigOp>) {
          out += ",\"c\":";
          json_char(out, f.op);
        } else if constexpr (std::is_same_v<F, fl::Accent>) {
          out += ",\"kind\":";
          base::append_decimal(out, f.kind);
          out += ",\"body\":";
          json_list(out, f.body);
        } else if constexpr (std::is_same_v<F, fl::Matrix>) {
          out += ",\"kind\":";
          base::append_decimal(out, f.kind);
          out += ",\"rows\":[";
          // Rows keep their own lengths and are not padded: rows of two cells and one give
          // [[a,b],[c]], and a matrix without rows gives [].
          for (std::size_t r = 0; r < f.rows.size(); ++r) {
            if (r > 0) out += ',';
            out += '[';
            for (std::size_t c = 0; c < f.rows[r].size(); ++c) {
              if (c > 0) out += ',';
              json_list(out, f.rows[r][c]);
            }
            out += ']';
          }
          out += ']';
        } else if constexpr (std::is_same_v<F, fl::Space>) {
          out += ",\"em\":";
          base::append_shortest(out, f.em);
        }
      },
      a.field);
  // A missing script writes no key, while a script that is present but empty writes "sup":[], so
  // the two stay distinct.
  if (a.sup) {
    out += ",\"sup\":";
    json_list(out, *a.sup);
  }
  if (a.sub) {
    out += ",\"sub\":";
    json_list(out, *a.sub);
  }
  out += '}';
}

void json_list(std::string& out, const List& list) {
  out += '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ',';
    json_atom(out, list[i]);
  }
  out += ']';
}

// The formula is written from the tree as given, but the tree beside it is the normalized one, so
// a reader has to compare against the normalized form.
void emit(const List& tree) {
  std::string line = "{\"latex\":";
  json_string(line, math::edit::list_to_latex(tree));
  line += ",\"tree\":";
  json_list(line, math::testing::normalized(tree));
  line += "}\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, and then only the fixed examples below are
  // written.
  const int count = argc > 1 ? std::atoi(argv[1]) : 500;
  // The language's own examples and the written forms of the escapes.
  for (const char* text :
       {"x^2_i", "^2", "\\frac12", "\\sqrt[3]{x}", "\\left( x \\right.",
        "\\begin{pmatrix}1&2\\\\3&4\\\\\\end{pmatrix}", "\\alpha+\\beta", "\\sin x", "\\text{a b}",
        "\\mathbf{x}y", "\\tnfont{2}{x}", "\\enspace", "\\&\\_\\#\\$\\%", "\\text{\\}}",
        "\\text{\\textbackslash{}}", "\\text{ }", "\\quad x", "\\left\\lceil a\\right\\rceil y",
        "\\sqrt[{n^2}]{x}", "x\\text{ğüşıöçĞÜŞİÖÇ}", "\\begin{matrix}\\end{matrix}"}) {
    // What goes out is the parsed tree written back as LaTeX, not this literal, so the two
    // spellings may differ.
    emit(math::parse(text));
  }
  for (int seed = 1; seed <= count; ++seed) {
    math::testing::TreeOptions o;
    // Only the seed differs between rounds, so a failing case can be found again by its place in
    // the output.
    o.seed = static_cast<std::uint64_t>(seed);
    o.max_atoms = 5;
    o.max_depth = 3;
    o.katex = true;
    emit(math::testing::generate_tree(o));
  }
  return 0;
}
