// Reading formula text: the language's cases as tables of text → tree (in
// the compact tree text) → text written back.
#include <gtest/gtest.h>

#include <string>

#include "math/edit/latex.h"
#include "math/parser.h"
#include "math/testing/tree.h"

namespace {

using math::testing::tree_text;

// One row of the tables below: a source text and the two forms expected from it. The columns need
// not match each other or the source, since reading normalizes: `a^2^3` gives the tree `a^(3)` and
// comes back as `a^{3}`.
struct Case {
  // Passed to the parser as a C string, so a row ends at its first NUL. It also labels failures.
  const char* text;
  // Siblings are separated by spaces, and characters that would clash with the notation are
  // quoted, as in `'('`. A superscript is printed before a subscript whatever the source order:
  // `\sum_{i=1}^n` gives `op∑^(n)_(i = 1)`. Suffixes such as `/b1`, `/i0` and `/f2` carry the
  // style, and `∅` marks an atom with no character.
  const char* tree;
  // Compared as text only and never parsed again, so a row does not promise that the written form
  // yields the same tree. `\enspace` reads as space(0.5) but is written `\,`, which reads as
  // space(0.16666667).
  const char* written;
};

// Both columns are checked against a single parse. A reading error therefore tends to upset both,
// while an error in the writer upsets only the written text. The checks are EXPECTs, so one bad
// row does not hide the rows after it.
void check_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Every row fails at the same two source lines; the trace is what tells which row it was.
    SCOPED_TRACE(c.text);
    const math::List tree = math::parse(c.text);
    EXPECT_EQ(tree_text(tree), c.tree);
    EXPECT_EQ(math::edit::list_to_latex(tree), c.written);
  }
}

// Malformed input still yields a tree. A stray `}`, `&`, `\\`, `\right` or `\end` ends the
// top-level list, so `a}b` keeps only `a`; a missing `\right` gives the delimiter `.`, and a
// missing argument gives an empty list. An unbraced argument takes one character, which is how
// `\frac12` becomes 1 over 2. The rows for `\tnfont` put its limits at 1 and 255: 0, 256 and `+3`
// leave `x` unstyled.
TEST(Parse, LanguageCases) {
  // One trailing row break in a matrix adds no row, but a second one does: `1&2\\3&4\\` has two
  // rows, while `a\\\\` gives `[a;]`, whose second row is empty. Empty scripts survive in the tree
  // and vanish in writing, so `x^` comes back as `x`. The byte 0xFF, which is not valid UTF-8, is
  // read as U+FFFD.
  check_cases({
      {"x^2_i", "x^(2)_(i)", "x^{2}_{i}"},
      {"^2", "∅^(2)", "^{2}"},
      {"a^2^3", "a^(3)", "a^{3}"},
      {"\\frac12", "frac(1|2)", "\\frac{1}{2}"},
      {"\\sqrt[3]{x}", "root(3|x)", "\\sqrt[3]{x}"},
      {"\\left( x \\right.", "fenced['(' .](x)", "\\left( x \\right."},
      {"\\begin{pmatrix}1&2\\\\3&4\\\\\\end{pmatrix}", "pmatrix[1,2;3,4]",
       "\\begin{pmatrix}1 & 2 \\\\ 3 & 4\\end{pmatrix}"},
      {"\\alpha+\\beta", "α + β", "α+β"},
      {"\\sin x", "\\sin x", "\\sin x"},
      {"\\foo", "\\foo", "\\foo "},
      {"\\text{a b}", "a/i0 U+0020/i0 b/i0", "\\text{a b}"},
      {"\\mathbf{x}y", "x/b1 y", "\\mathbf{x}y"},
      {"\\tnfont{2}{x}", "x/f2", "\\tnfont{2}{x}"},
      {"a}b", "a", "a"},
      {"\\enspace", "space(0.5)", "\\,"},
      // Kept as the language has them.
      {"\\{x\\}", "∅ {x ∅}", "{x}"},
      {"a&b", "a", "a"},
      {"a\\\\b", "a", "a"},
      {"a\\right)b", "a", "a"},
      {"a\\end{x}b", "a", "a"},
      {"\\mathbf{x}_0", "x/b1_(0)", "\\mathbf{x_{0}}"},
      {"\\mathbf{0}", "0/b1", "\\mathbf{0}"},
      {"\\mathrm{d}x", "d/i0 x", "\\text{d}x"},
      {"\\mathit{\\frac{a}{b}}", "frac(a|b)/i1", "\\mathit{\\frac{a}{b}}"},
      {"\\mathbf{a\\frac{b}{c}}", "a/b1 frac(b|c)/b1", "\\mathbf{a\\frac{b}{c}}"},
      {"\\mathnormal{x}", "x", "x"},
      {"\\boldsymbol\\alpha", "α/b1", "\\mathbf{α}"},
      {"\\textbf{ab}\\textit{c}", "a/b1/i0 b/b1/i0 c/i1", "\\textbf{ab}\\mathit{c}"},
      {"\\tnfont{0}{x}", "x", "x"},
      {"\\tnfont{256}{x}", "x", "x"},
      {"\\tnfont{255}{x}", "x/f255", "\\tnfont{255}{x}"},
      {"\\tnfont{+3}{x}", "x", "x"},
      {"\\text x", "x/i0", "\\text{x}"},
      {"\\sum_{i=1}^n", "op∑^(n)_(i = 1)", "\\sum ^{n}_{i=1}"},
      {"\\int\\oint\\iint\\coprod", "op∫ op∮ op∬ op∐", "\\int \\oint \\iint \\coprod "},
      {"\\hat a\\widetilde{b}\\overline c", "hat(a) tilde(b) bar(c)", "\\hat{a}\\tilde{b}\\bar{c}"},
      {"\\lim_{x\\to0}", "\\lim_(x → 0)", "\\lim _{x→0}"},
      {"\\begin{Vmatrix}a\\end{Vmatrix}", "Vmatrix[a]", "\\begin{Vmatrix}a\\end{Vmatrix}"},
      {"\\begin{foo}a&b\\\\c\\end{foo}", "matrix[a,b;c]", "\\begin{matrix}a & b \\\\ c\\end{matrix}"},
      {"\\begin{matrix}\\end{matrix}", "matrix[]", "\\begin{matrix}\\end{matrix}"},
      {"\\begin{bmatrix}a\\\\\\\\\\end{bmatrix}", "bmatrix[a;]", "\\begin{bmatrix}a \\\\  \\\\ \\end{bmatrix}"},
      {"\\sqrt x", "sqrt(x)", "\\sqrt{x}"},
      {"\\sqrt [ n+1 ]x", "root(U+0020 n + 1 U+0020|x)", "\\sqrt[{\\text{ }n+1\\text{ }}]{x}"},
      {"\\sqrt[n]", "root(n|)", "\\sqrt[n]{}"},
      {"\\left\\{ a \\right\\|", "fenced['{' ‖](a)", "\\left\\{ a \\right\\|"},
      {"\\left\\langle a \\right\\vert", "fenced[⟨ '|'](a)", "\\left\\langle a \\right|"},
      {"\\left\\foo a \\right", "fenced[. .](a)", "\\left. a \\right."},
      {"\\left( a", "fenced['(' .](a)", "\\left( a \\right."},
      {"x^", "x^()", "x"},
      {"x_{}", "x_()", "x"},
      {"\\", "∅", ""},
      {"\\)", "∅ ')'", ")"},
      {"ç\xff", "ç \xef\xbf\xbd", "ç\xef\xbf\xbd"},
  });
}

// The escape has to survive writing, because a bare `&` ends a top-level list: `a\&b` holds three
// atoms, where `a&b` holds one. An escaped character also counts as a whole argument, so `x^\&`
// needs no braces when read.
TEST(Parse, EscapedCharactersInFormulas) {
  check_cases({
      // \&, \_ and friends read as the characters the writer escapes.
      {"\\#\\$\\%\\&\\_", "# $ % & '_'", "\\#\\$\\%\\&\\_"},
      {"a\\&b", "a & b", "a\\&b"},
      {"x\\_1", "x '_' 1", "x\\_1"},
      {"x^\\&", "x^(&)", "x^{\\&}"},
      {"\\sqrt[\\&]{x}", "root(&|x)", "\\sqrt[\\&]{x}"},
      // Characters that are syntax go through text mode and come back upright.
      {"\\text{\\}}", "'}'/i0", "\\text{\\}}"},
      {"\\text{\\{}", "'{'/i0", "\\text{\\{}"},
      {"\\text{\\textbackslash{}}", "'\\'/i0", "\\text{\\textbackslash{}}"},
      {"\\text{ }", "U+0020/i0", "\\text{ }"},
      {"\\text{^}", "'^'/i0", "\\text{^}"},
      {"\\text{\\textasciicircum}", "'^'/i0", "\\text{^}"},
  });
}

// Text mode turns characters into single upright atoms. `~`, `\\` and the spacing commands become
// U+0020, except `\!`, which leaves nothing. An unknown command falls back to its own letters,
// backslash included, and an empty `{}` after it is swallowed. Plain braces nest and are kept as
// characters, but an escaped one does not count toward the nesting: in `\text{a\{b}c` the first
// `}` closes the text, leaving `c` outside it.
TEST(Parse, TextMode) {
  // Neighbours of the same style are written as one run, so `\textrm{c}\textnormal{d}` becomes
  // `\text{cd}`. `\textit{b}` leaves the same `/i1` mark as `\mathit`, and is written as
  // `\mathit{b}`.
  check_cases({
      {"\\text{a~b}", "a/i0 U+0020/i0 b/i0", "\\text{a b}"},
      {"\\text{a\\ b\\,c\\:d\\;e\\\\f\\!g}",
       "a/i0 U+0020/i0 b/i0 U+0020/i0 c/i0 U+0020/i0 d/i0 U+0020/i0 e/i0 U+0020/i0 f/i0 g/i0",
       "\\text{a b c d e fg}"},
      {"\\text{\\#\\$\\%\\&\\_}", "#/i0 $/i0 %/i0 &/i0 '_'/i0", "\\text{\\#\\$\\%\\&\\_}"},
      {"\\text{\\*}", "'\\'/i0 */i0", "\\text{\\textbackslash{}*}"},
      {"\\text{\\textasciitilde{}x}", "~/i0 x/i0", "\\text{\\textasciitilde{}x}"},
      {"\\text{\\alpha\\sum{}x}", "α/i0 ∑/i0 x/i0", "\\text{α∑x}"},
      {"\\text{\\foo{}bar}", "'\\'/i0 f/i0 o/i0 o/i0 b/i0 a/i0 r/i0",
       "\\text{\\textbackslash{}foobar}"},
      {"\\text{\\foo{x}}", "'\\'/i0 f/i0 o/i0 o/i0 '{'/i0 x/i0 '}'/i0",
       "\\text{\\textbackslash{}foo\\{x\\}}"},
      {"\\text{a{b}c}", "a/i0 '{'/i0 b/i0 '}'/i0 c/i0", "\\text{a\\{b\\}c}"},
      {"\\text{a\\}b}", "a/i0 '}'/i0 b/i0", "\\text{a\\}b}"},
      {"\\text{a\\{b}c", "a/i0 '{'/i0 b/i0 c", "\\text{a\\{b}c"},
      {"\\text{x\\\\}y", "x/i0 U+0020/i0 y", "\\text{x }y"},
      {"\\textbf{a}\\textit{b}\\textrm{c}\\textnormal{d}", "a/b1/i0 b/i1 c/i0 d/i0",
       "\\textbf{a}\\mathit{b}\\text{cd}"},
      {"\\text{unclosed", "u/i0 n/i0 c/i0 l/i0 o/i0 s/i0 e/i0 d/i0", "\\text{unclosed}"},
      {"\\text", "", ""},
      {"\\text{a\\", "a/i0 '\\'/i0", "\\text{a\\textbackslash{}}"},
  });
}

// A command name takes all the letters that follow, so `\quadx` is one unknown name while `\quad1`
// ends at the digit. A delimiter takes a single character: after `\right y z` the fence closes
// with `y`, and the written `\right yz` still splits the same way.
TEST(Parse, ReadNameAndCommandWords) {
  // A letter-named command before a letter is kept apart by a space.
  check_cases({
      {"\\quad x\\qquad y", "space(1) x space(2) y", "\\quad x\\qquad y"},
      {"\\quad1", "space(1) 1", "\\quad1"},
      {"\\quadx", "\\quadx", "\\quadx "},
      {"\\left\\lceil a\\right\\rceil y", "fenced[⌈ ⌉](a) y", "\\left\\lceil a \\right\\rceil y"},
      {"\\left x a \\right y z", "fenced[x y](a) z", "\\left x a \\right yz"},
      {"\\, \\: \\; \\! \\ \\thinspace", "space(0.16666667) space(0.22222222) space(0.2777778) "
                                        "space(-0.16666667) space(0.33333334) space(0.16666667)",
       "\\,\\:\\;\\!\\ \\,"},
  });
}

// Calls the delimiter reader directly, without `\left` or `\right` in front, so that its stopping
// point can be checked along with its result.
TEST(Parse, ReadDelim) {
  struct DelimCase {
    const char* text;
    // `.` is the answer for empty input, for a lone backslash and for an unknown command. Braces
    // are delimiters here with or without a backslash, not the start of a group.
    char32_t delim;
    // Includes skipped leading spaces, so `"  ["` counts 3, but not what follows the delimiter:
    // `\foo x` stops at 4, before the space. All the inputs are ASCII, so bytes and characters
    // count alike.
    std::size_t consumed;
  };
  const DelimCase cases[] = {
      {"(", U'(', 1},          {"  [", U'[', 3},          {"", U'.', 0},
      {"\\{", U'{', 2},        {"\\}", U'}', 2},          {"\\|", U'\u2016', 2},
      {"\\vert", U'|', 5},     {"\\Vert", U'\u2016', 5},  {"\\lceil", U'\u2308', 6},
      {"\\rceil", U'\u2309', 6}, {"\\lfloor", U'\u230A', 7}, {"\\rfloor", U'\u230B', 7},
      {"\\langle", U'\u27E8', 7}, {"\\rangle", U'\u27E9', 7}, {"\\foo x", U'.', 4},
      {"\\\\", U'\\', 2},      {"\\ ", U' ', 2},          {"\\", U'.', 1},
      {"{", U'{', 1},          {"}", U'}', 1},            {"x", U'x', 1},
  };
  for (const DelimCase& c : cases) {
    SCOPED_TRACE(c.text);
    // A new parser for each row, as the expected position is counted from the start of the text.
    math::Parser p(c.text);
    EXPECT_EQ(p.read_delim(), c.delim);
    // Tells apart rows with equal results: empty input and a lone backslash both give `.`, but the
    // first consumes 0 and the second 1.
    EXPECT_EQ(p.pos, c.consumed);
  }
}

// Looks names up directly, without the backslash and without the parser's own handling of commands
// such as `\sum`.
TEST(Parse, CommandSymbols) {
  // Several names may share a code, as `le` and `leq` do, while lookalikes stay distinct: `mid` is
  // U+2223 and `vert` is U+007C.
  const std::pair<const char*, char32_t> table[] = {
      {"alpha", 0x03B1}, {"beta", 0x03B2}, {"gamma", 0x03B3}, {"delta", 0x03B4}, {"epsilon", 0x03B5},
      {"zeta", 0x03B6}, {"eta", 0x03B7}, {"theta", 0x03B8}, {"iota", 0x03B9}, {"kappa", 0x03BA},
      {"lambda", 0x03BB}, {"mu", 0x03BC}, {"nu", 0x03BD}, {"xi", 0x03BE}, {"pi", 0x03C0},
      {"rho", 0x03C1}, {"sigma", 0x03C3}, {"tau", 0x03C4}, {"phi", 0x03C6}, {"chi", 0x03C7},
      {"psi", 0x03C8}, {"omega", 0x03C9}, {"Gamma", 0x0393}, {"Delta", 0x0394}, {"Theta", 0x0398},
      {"Lambda", 0x039B}, {"Xi", 0x039E}, {"Pi", 0x03A0}, {"Sigma", 0x03A3}, {"Phi", 0x03A6},
      {"Psi", 0x03A8}, {"Omega", 0x03A9}, {"pm", 0x00B1}, {"mp", 0x2213}, {"times", 0x00D7},
      {"div", 0x00F7}, {"cdot", 0x00B7}, {"ast", 0x2217}, {"star", 0x22C6}, {"circ", 0x2218},
      {"bullet", 0x2219}, {"setminus", 0x2216}, {"cap", 0x2229}, {"cup", 0x222A}, {"wedge", 0x2227},
      {"land", 0x2227}, {"vee", 0x2228}, {"lor", 0x2228}, {"oplus", 0x2295}, {"ominus", 0x2296},
      {"otimes", 0x2297}, {"le", 0x2264}, {"leq", 0x2264}, {"ge", 0x2265}, {"geq", 0x2265},
      {"ne", 0x2260}, {"neq", 0x2260}, {"equiv", 0x2261}, {"approx", 0x2248}, {"sim", 0x223C},
      {"simeq", 0x2243}, {"cong", 0x2245}, {"propto", 0x221D}, {"ll", 0x226A}, {"gg", 0x226B},
      {"prec", 0x227A}, {"succ", 0x227B}, {"subset", 0x2282}, {"supset", 0x2283},
      {"subseteq", 0x2286}, {"supseteq", 0x2287}, {"in", 0x2208}, {"notin", 0x2209},
      {"perp", 0x22A5}, {"mid", 0x2223}, {"parallel", 0x2225}, {"leftarrow", 0x2190},
      {"gets", 0x2190}, {"uparrow", 0x2191}, {"rightarrow", 0x2192}, {"to", 0x2192},
      {"downarrow", 0x2193}, {"leftrightarrow", 0x2194}, {"mapsto", 0x21A6},
      {"hookrightarrow", 0x21AA}, {"Leftarrow", 0x21D0}, {"Rightarrow", 0x21D2},
      {"Leftrightarrow", 0x21D4}, {"iff", 0x21D4}, {"longrightarrow", 0x27F6}, {"implies", 0x27F6},
      {"forall", 0x2200}, {"exists", 0x2203}, {"partial", 0x2202}, {"nabla", 0x2207},
      {"infty", 0x221E}, {"emptyset", 0x2205}, {"varnothing", 0x2205}, {"angle", 0x2220},
      {"degree", 0x00B0}, {"prime", 0x2032}, {"hbar", 0x210F}, {"ell", 0x2113}, {"wp", 0x2118},
      {"Re", 0x211C}, {"Im", 0x2111}, {"aleph", 0x2135}, {"neg", 0x00AC}, {"lnot", 0x00AC},
      {"therefore", 0x2234}, {"because", 0x2235}, {"dagger", 0x2020}, {"ddagger", 0x2021},
      {"dots", 0x2026}, {"ldots", 0x2026}, {"cdots", 0x22EF}, {"vdots", 0x22EE}, {"ddots", 0x22F1},
      {"sum", 0x2211}, {"prod", 0x220F}, {"int", 0x222B}, {"oint", 0x222E}, {"langle", 0x27E8},
      {"rangle", 0x27E9}, {"lceil", 0x2308}, {"rceil", 0x2309}, {"lfloor", 0x230A},
      {"rfloor", 0x230B}, {"vert", 0x007C}, {"Vert", 0x2016}, {"backslash", 0x005C},
  };
  // Guards this table against lost rows, and must change when a row is added or removed. It does
  // not count the names known to `command_symbol`, so a symbol added only there goes unnoticed
  // here.
  EXPECT_EQ(std::size(table), 131u);
  for (const auto& [name, value] : table) {
    SCOPED_TRACE(name);
    // The lookup returns an optional; an unknown name compares unequal and fails the row without
    // being dereferenced.
    EXPECT_EQ(math::command_symbol(name), value);
  }
  // Matching must be exact: prefixes (`alph`), longer names (`alphaa`), other case (`ALPHA`), a
  // trailing space and a leading backslash all miss. `frac`, `sin`, `quad` and `text` are commands
  // the parser handles by other means, so they must not turn up as symbols.
  for (const char* miss : {"", "Alpha", "alph", "alphaa", "ALPHA", "Sum", "frac", "sin", "quad",
                           "text", "textbackslash", "textasciitilde", "leq ", "\\leq", "Beta",
                           "epsilo", "varepsilon", "#", "&"}) {
    SCOPED_TRACE(miss);
    EXPECT_EQ(math::command_symbol(miss), std::nullopt);
  }
}

// `command_symbol` also knows `sum`, `prod`, `int` and `oint`, so a formula must try its operators
// first; otherwise `\sum` would become a plain character instead of `op∑`. Variants share one tree
// and lose their spelling: `\dfrac ab` comes back as `\frac{a}{b}`. As a lone argument `\right`
// does not end the list, unlike in `a\right)b`, and the `)` after it stays an ordinary character.
TEST(Parse, FormulaCommandsBeforeSymbols) {
  // sum, prod, int and oint are big operators in formulas and characters in
  // text; Func names, unknown names and the empty name.
  check_cases({
      {"\\sum\\prod\\text{\\sum\\prod\\int\\oint}", "op∑ op∏ ∑/i0 ∏/i0 ∫/i0 ∮/i0",
       "\\sum \\prod \\text{∑∏∫∮}"},
      {"\\arcsin\\limsup\\Pr\\hom\\mod", "\\arcsin \\limsup \\Pr \\hom \\mod",
       "\\arcsin \\limsup \\Pr \\hom \\mod "},
      {"\\bigcup\\bigcap\\bigvee\\bigwedge\\bigoplus\\bigotimes\\bigodot\\iiint",
       "op⋃ op⋂ op⋁ op⋀ op⨁ op⨂ op⨀ op∭",
       "\\bigcup \\bigcap \\bigvee \\bigwedge \\bigoplus \\bigotimes \\bigodot \\iiint "},
      {"\\vec v\\dot x\\ddot y\\widehat{z}", "vec(v) dot(x) ddot(y) hat(z)",
       "\\vec{v}\\dot{x}\\ddot{y}\\hat{z}"},
      {"\\dfrac ab\\tfrac{c}{d}", "frac(a|b) frac(c|d)", "\\frac{a}{b}\\frac{c}{d}"},
      // A command word read as a lone argument is a function the writer
      // cannot name (\\mathbf in braces would style): upright text instead.
      {"x^\\mathbf y", "x^(\\mathbf) y", "x^{\\text{mathbf}}y"},
      {"x^\\right)", "x^(\\right) ')'", "x^{\\text{right}})"},
  });
}

}  // namespace
