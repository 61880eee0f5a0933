/*
 * Prints formula trees as one-line text, grows random trees from a seed, assembles a long formula
 * text and brings trees into their normalised form. Printing and normalising both recurse between
 * a list function and an atom function, which also handles the scripts. The generator takes its
 * decisions from a single random stream, so a tree depends on the seed, the options, the tables
 * and the exact order of the draws. The operator table serves the generator and the normaliser
 * alike.
 */
#include "math/testing/tree.h"

#include <cmath>
#include <iterator>
#include <string_view>

#include "../../src/commands.h"
#include "base/number_text.h"
#include "base/utf8.h"
#include "math/parser.h"

namespace math::testing {

namespace {

// ---- compact text -------------------------------------------------------

void append_list(std::string& out, const List& list);

// Quotes keep a literal character apart from the same character used as structure. The first
// branch catches only codes below 0xA0, so four hex digits are enough: a tab becomes U+0009.
void append_char(std::string& out, char32_t c) {
  static constexpr std::u32string_view kQuoted = U"(){}[]|,;^_/'\\";
  if (c <= 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "U+";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 0xF]);
  } else if (kQuoted.find(c) != std::u32string_view::npos) {
    out.push_back('\'');
    base::append_utf8(out, c);
    out.push_back('\'');
  } else {
    base::append_utf8(out, c);
  }
}

void append_atom(std::string& out, const Atom& a) {
  std::visit(
      [&](const auto& f) {
        using F = std::remove_cvref_t<decltype(f)>;
        if constexpr (std::is_same_v<F, field::Empty>) {
          out += "∅";
        } else if constexpr (std::is_same_v<F, field::Char>) {
          append_char(out, f.c);
        } else if constexpr (std::is_same_v<F, field::Group>) {
          out += "{";
          append_list(out, f.body);
          out += "}";
        } else if constexpr (std::is_same_v<F, field::Frac>) {
          out += "frac(";
          append_list(out, f.num);
          out += "|";
          append_list(out, f.den);
          out += ")";
        } else if constexpr (std::is_same_v<F, field::Sqrt>) {
          out += "sqrt(";
          append_list(out, f.radicand);
          out += ")";
        } else if constexpr (std::is_same_v<F, field::Root>) {
          out += "root(";
          append_list(out, f.index);
          out += "|";
          append_list(out, f.radicand);
          out += ")";
        } else if constexpr (std::is_same_v<F, field::Fenced>) {
          out += "fenced[";
          append_char(out, f.open);
          out += " ";
          append_char(out, f.close);
          out += "](";
          append_list(out, f.body);
          out += ")";
        } else if constexpr (std::is_same_v<F, field::Func>) {
          out += "\\" + f.name;
        } else if constexpr (std::is_same_v<F, field::BigOp>) {
          out += "op";
          base::append_utf8(out, f.op);
        } else if constexpr (std::is_same_v<F, field::Accent>) {
          // Only kinds 0 to 5 are looked up by name. A higher one is printed with its number, as
          // in "accent7(x)", and so remains visible in a failure message.
          if (f.kind <= 5) out += detail::accent_name(f.kind);
          else out += "accent" + base::decimal(f.kind);
          out += "(";
          append_list(out, f.body);
          out += ")";
        } else if constexpr (std::is_same_v<F, field::Matrix>) {
          out += f.kind <= 5 ? std::string(detail::matrix_environment(f.kind)) : "matrix" + base::decimal(f.kind);
          out += "[";
          // Separators go between items only, so the rows {a, b}, {} and {c} print as "[a,b;;c]".
          for (std::size_t r = 0; r < f.rows.size(); ++r) {
            if (r > 0) out += ";";
            for (std::size_t c = 0; c < f.rows[r].size(); ++c) {
              if (c > 0) out += ",";
              append_list(out, f.rows[r][c]);
            }
          }
          out += "]";
        } else if constexpr (std::is_same_v<F, field::Space>) {
          out += "space(" + base::format_shortest(f.em) + ")";
        }
      },
      a.field);
  // The style suffixes come before the scripts, so a bold x squared reads "x/b1^(2)".
  if (a.bold != kInherit) out += "/b" + base::decimal(a.bold);
  if (a.italic != kInherit) out += "/i" + base::decimal(a.italic);
  if (a.font != kDefaultFont) out += "/f" + base::decimal(a.font);
  // A script that exists but is empty prints as "^()", which sets it apart from an absent one.
  if (a.sup) {
    out += "^(";
    append_list(out, *a.sup);
    out += ")";
  }
  if (a.sub) {
    out += "_(";
    append_list(out, *a.sub);
    out += ")";
  }
}

void append_list(std::string& out, const List& list) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += " ";
    append_atom(out, list[i]);
  }
}

// ---- generation ---------------------------------------------------------

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  // The state advances by a fixed step and wraps around, which is well defined for unsigned
  // numbers, so a seed of 0 works like any other.
  std::uint64_t next() {  // SplitMix64
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Takes one number from the stream, or none when n is 0. Adding or removing a call therefore
  // shifts every later decision of the same tree.
  std::uint32_t below(std::uint32_t n) { return n == 0 ? 0 : static_cast<std::uint32_t>(next() % n); }
  bool chance(std::uint32_t percent) { return below(100) < percent; }
  template <class T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }

 private:
  std::uint64_t state_;
};

// pick() chooses by the remainder of the table's length, so adding, removing or moving an entry in
// this or another table changes the trees that existing seeds give, and with them any digest of
// those trees.
constexpr char32_t kPlainChars[] = {
    U'x', U'y', U'z', U'a', U'b', U'n', U'i', U'k', U'A', U'B', U'X', U'0', U'1', U'2', U'3',
    U'9', U'+', U'-', U'=', U'<', U'>', U'(', U')', U'[', U'|', U'/', U'!', U'?', U',', U';',
    U':', U'.', U'*', U'\'', U'@', U'"',
    U'\u03B1', U'\u03B2', U'\u03C0', U'\u03A3', U'\u00D7', U'\u2264', U'\u2192', U'\u221E',
    U'\u2202', U'\u00B1',
    // Turkish letters
    U'\u00E7', U'\u011F', U'\u0131', U'\u00F6', U'\u015F', U'\u00FC', U'\u00C7', U'\u011E',
    U'\u0130', U'\u00D6', U'\u015E', U'\u00DC',
};
// Outside the basic plane.
constexpr char32_t kAstralChars[] = {U'\U0001D538', U'\U0001D465', U'\U0001F600'};
// Escaped or written through text mode.
constexpr char32_t kSyntaxChars[] = {U'{', U'}', U'\\', U'^', U'_', U'&', U'#', U'$', U'%',
                                     U'~', U']', U' ', U'\t', U'\n', U'\r'};
constexpr char32_t kKatexSyntaxChars[] = {U'{', U'}', U'\\', U'_', U'&', U'#', U'$', U'%', U' ', U']'};

// named_big_operator() searches this table too: an operator listed here survives normalisation,
// and another one turns into 0x2211.
constexpr char32_t kBigOps[] = {0x2211, 0x220F, 0x2210, 0x222B, 0x222E, 0x222C, 0x222D,
                                0x22C3, 0x22C2, 0x22C1, 0x22C0, 0x2A01, 0x2A02, 0x2A00};
// The widths 0.5, 0.7 and -2 match nothing in snapped() and so exercise its fallback to 1/6.
constexpr float kSpaces[] = {1.0f / 6.0f, 2.0f / 9.0f, 5.0f / 18.0f, -1.0f / 6.0f, 1.0f / 3.0f,
                             1.0f, 2.0f, 0.5f, 0.7f, -2.0f};
constexpr std::string_view kFunctions[] = {"sin", "cos", "tan", "log", "exp", "lim", "max", "min",
                                           "det", "gcd", "ln", "sinh", "arcsin", "arctan", "ker",
                                           "dim", "deg", "Pr", "inf", "sup", "limsup"};
// Length of the leading part of kFunctions, which ends at "deg". A name inserted before that point
// pushes another one out of the part.
constexpr std::uint32_t kKatexFunctions = 17;
constexpr char32_t kKatexDelims[] = {U'(', U')', U'[', U']', U'\u27E8', U'\u27E9', U'|', U'.',
                                     U'{', U'}', U'\u2016', U'\u2308', U'\u2309', U'\u230A',
                                     U'\u230B', U'/'};
constexpr char32_t kOtherDelims[] = {U'x', U'\\', U' ', U'\t', U'&', U'^', U'\u00E7', U'<'};

// Accepts a name that is unknown or already a function command. A name with another meaning, as a
// symbol, a list word or a different command, is refused.
bool usable_function_name(std::string_view name) {
  const auto kind = detail::find_command(name).kind;
  return (kind == detail::CommandKind::None || kind == detail::CommandKind::Func) &&
         !command_symbol(name) && detail::find_list_word(name) == detail::ListWord::None;
}

// Recursion ends because each nested list is given a smaller depth, and at depth 0 an atom is a
// character without scripts. The options are held by reference and must outlive the generator.
class Generator {
 public:
  explicit Generator(const TreeOptions& o) : o_(o), rng_(o.seed) {}

  List list(std::uint32_t depth, bool allow_empty = true) {
    // The added 1 makes max_atoms itself reachable: a limit of 12 gives 0 to 12 atoms.
    std::uint32_t n = rng_.below(o_.max_atoms + 1);
    if (n == 0 && !allow_empty) n = 1;
    List out;
    Atom style;  // carries the current run's style bytes
    for (std::uint32_t i = 0; i < n; ++i) {
      // Between restyles the bytes persist, so neighbouring atoms form runs of equal style. The
      // carrier is local to this call, so a nested list does not take over the run around it.
      if (o_.styles && rng_.chance(30)) restyle(style);
      Atom a = atom(depth, i == 0);
      a.bold = style.bold;
      a.italic = style.italic;
      a.font = style.font;
      out.push_back(std::move(a));
    }
    return out;
  }

 private:
  void restyle(Atom& s) {
    // Two in five restyles go back to the defaults, so that runs also end.
    if (rng_.chance(40)) {
      s.bold = s.italic = kInherit;
      s.font = kDefaultFont;
      return;
    }
    s.bold = static_cast<std::uint8_t>(rng_.below(3));
    s.italic = static_cast<std::uint8_t>(rng_.below(3));
    // Four equally likely cases: font 0, a font from 1 to 4, 255, or any byte at all.
    const std::uint32_t f = rng_.below(4);
    s.font = f == 0 ? 0 : f == 1 ? static_cast<std::uint8_t>(1 + rng_.below(4))
                        : f == 2 ? 255 : static_cast<std::uint8_t>(rng_.below(256));
  }

  char32_t character() {
    // One draw decides the group: below 15 a syntax character, 15 to 19 an astral one. With
    // syntax_chars off, the astral range grows to 0 to 19.
    const std::uint32_t r = rng_.below(100);
    if (o_.syntax_chars && r < 15) return o_.katex ? rng_.pick(kKatexSyntaxChars) : rng_.pick(kSyntaxChars);
    if (!o_.katex && r < 20) return rng_.pick(kAstralChars);
    char32_t c = rng_.pick(kPlainChars);
    while (o_.katex && c == U'\'') c = rng_.pick(kPlainChars);  // a prime there, a superscript
    return c;
  }

  std::string function_name() {
    // The reference typesetter spells some names apart ("lim sup"): the
    // first names only for it.
    if (o_.katex) return std::string(kFunctions[rng_.below(kKatexFunctions)]);
    if (rng_.chance(50)) return std::string(kFunctions[rng_.below(std::size(kFunctions))]);
    // Draws whole names of one to six letters until one is usable, so the number of draws taken
    // from the stream varies.
    for (;;) {
      std::string name;
      const std::uint32_t len = 1 + rng_.below(6);
      for (std::uint32_t i = 0; i < len; ++i) {
        const std::uint32_t k = rng_.below(52);
        // Maps 0 to 25 to small letters and 26 to 51 to capitals: 27 becomes 'B'.
        name.push_back(static_cast<char>(k < 26 ? 'a' + k : 'A' + (k - 26)));
      }
      if (usable_function_name(name)) return name;
    }
  }

  char32_t delim() {
    if (!o_.katex && rng_.chance(20)) return rng_.pick(kOtherDelims);
    return rng_.pick(kKatexDelims);
  }

  // Of 100 draws, 12 give a superscript, 8 a subscript, 6 both and 74 neither. In katex mode a
  // script holds at least one atom.
  void scripts(Atom& a, std::uint32_t depth) {
    if (depth == 0) return;
    const std::uint32_t r = rng_.below(100);
    if (r < 12) a.sup = list(depth - 1, !o_.katex);
    else if (r < 20) a.sub = list(depth - 1, !o_.katex);
    else if (r < 26) {
      a.sup = list(depth - 1, !o_.katex);
      a.sub = list(depth - 1, !o_.katex);
    }
  }

  Atom atom(std::uint32_t depth, bool first) {
    // Fields: most atoms are characters; structures only while depth remains.
    const std::uint32_t r = rng_.below(100);
    Atom a;
    // Depth 0 forces a character, which is what ends the recursion.
    if (depth == 0 || r < 45) {
      a.field = field::Char{character()};
      scripts(a, depth);
      return a;
    }
    const std::uint32_t d = depth - 1;
    const bool katex = o_.katex;
    // The same draw is used again: the 55 values from 45 to 99 reach each case four or five times,
    // so no further number is taken.
    switch (r % 12) {
      case 0:
        // When an empty atom is not allowed here, the case goes on to make a group. In katex mode
        // one may only open a list.
        if (o_.empty_placeholders && (!katex || first)) {
          a.field = field::Empty{};
          if (rng_.chance(70)) a.sup = list(d, !katex);
          // In katex mode an empty atom without a superscript is forced to take a subscript, so it
          // never stands bare. The chance comes first in the condition, so its number is drawn
          // either way.
          if (rng_.chance(50) || (katex && !a.sup)) a.sub = list(d, !katex);
          return a;
        }
        a.field = field::Group{list(d)};
        break;
      case 1: a.field = field::Group{list(d)}; break;
      // Braces evaluate their items from left to right, so the numerator's draws come before the
      // denominator's. Function arguments have no such fixed order, and a seed could then give
      // different trees on different compilers. The other cases with several draws rely on this
      // too.
      case 2: a.field = field::Frac{list(d), list(d)}; break;
      case 3: a.field = field::Sqrt{list(d)}; break;
      case 4: a.field = field::Root{list(d), list(d)}; break;
      case 5: a.field = field::Fenced{list(d), delim(), delim()}; break;
      case 6: a.field = field::Func{function_name()}; break;
      case 7:
        // Outside katex mode about one operator in ten is U+2295, which kBigOps lacks, so that the
        // replacement in normalize_atom() gets exercised.
        a.field = field::BigOp{katex || rng_.chance(90) ? rng_.pick(kBigOps) : U'\u2295'};
        break;
      case 8: a.field = field::Accent{static_cast<std::uint8_t>(rng_.below(6)), list(d)}; break;
      case 9: {
        field::Matrix m;
        m.kind = static_cast<std::uint8_t>(rng_.below(6));
        const std::uint32_t rows = 1 + rng_.below(3);
        const std::uint32_t cols = 1 + rng_.below(3);
        for (std::uint32_t i = 0; i < rows; ++i) {
          std::vector<List> row;
          // Outside katex mode each row draws its own length from 0 to cols, so rows may be ragged
          // or have no cells. In katex mode the matrix is a full rectangle.
          const std::uint32_t n = katex ? cols : rng_.below(cols + 1);
          for (std::uint32_t j = 0; j < n; ++j) row.push_back(list(d));
          m.rows.push_back(std::move(row));
        }
        a.field = std::move(m);
        break;
      }
      case 10: a.field = field::Space{rng_.pick(kSpaces)}; break;
      default: a.field = field::Char{character()}; break;
    }
    scripts(a, depth);
    return a;
  }

  const TreeOptions& o_;
  Rng rng_;
};

// ---- normalisation ------------------------------------------------------

bool is_syntax(char32_t c) {
  // normalize_atom() uses this set twice: to make such characters upright and to decide whether a
  // root's index needs a group.
  return c == U'{' || c == U'}' || c == U'\\' || c == U'^' || c == U' ' || c == U'\t' ||
         c == U'\n' || c == U'\r';
}

// The listed widths lie more than 0.02 apart, so at most one can match and their order does not
// matter: 0.33 becomes 1/3. The width 1/6 needs no entry because it is also the fallback.
float snapped(float em) {
  for (const float w : {2.0f, 1.0f, 1.0f / 3.0f, 5.0f / 18.0f, 2.0f / 9.0f, -1.0f / 6.0f})
    if (std::fabs(em - w) <= 0.01f) return w;
  return 1.0f / 6.0f;
}

bool named_big_operator(char32_t op) {
  for (const char32_t c : kBigOps)
    if (c == op) return true;
  return false;
}

void normalize_list(List& list);

// The emptiness test follows the normalising, because a script holding nothing but a bare empty
// atom only becomes empty then. Both "x^()" and "x^(∅)" end as "x".
void normalize_script(std::optional<List>& s) {
  if (!s) return;
  normalize_list(*s);
  if (s->empty()) s.reset();
}

void normalize_atom(Atom& a) {
  // Only a bold of 1 is kept, while italic keeps 0, 1 and 2. The font byte is left as it is.
  if (a.bold != 1) a.bold = kInherit;
  if (a.italic > 2) a.italic = kInherit;
  std::visit(
      [&](auto& f) {
        using F = std::remove_cvref_t<decltype(f)>;
        if constexpr (std::is_same_v<F, field::Char>) {
          // An inherited italic becomes an explicit 0 for these characters, so a plain '{' ends as
          // '{'/i0. An explicit italic is kept.
          if (is_syntax(f.c) && a.italic == kInherit) a.italic = 0;
        } else if constexpr (std::is_same_v<F, field::Space>) {
          f.em = snapped(f.em);
        } else if constexpr (std::is_same_v<F, field::BigOp>) {
          if (!named_big_operator(f.op)) f.op = 0x2211;
        } else if constexpr (std::is_same_v<F, field::Accent>) {
          if (f.kind > 5) f.kind = 0;
        } else if constexpr (std::is_same_v<F, field::Matrix>) {
          if (f.kind > 5) f.kind = 0;
          // This has to come before the loop, which then gives the new row its cell: a matrix
          // without rows ends as one row with one empty cell.
          if (f.rows.empty()) f.rows.emplace_back();
          for (auto& row : f.rows)
            if (row.empty()) row.emplace_back();
        }
      },
      a.field);
  // The scripts are set aside so that the walk over child lists meets only the lists of the field.
  // They need normalize_script() instead, which can remove a script altogether, something a
  // callback on the list alone cannot do.
  std::optional<List> sup = std::move(a.sup), sub = std::move(a.sub);
  // A moved-from optional still holds a value, so it has to be reset to count as absent.
  a.sup.reset();
  a.sub.reset();
  for_each_child_list(a, [](List& l) { normalize_list(l); });
  a.sup = std::move(sup);
  a.sub = std::move(sub);
  normalize_script(a.sup);
  normalize_script(a.sub);
  // Runs after the child lists are normalised, so it judges the index in its final form. The index
  // stays bare if its atoms are groups or ordinary characters with default style and no scripts,
  // ']' excepted: "n+1" stays, "x^(2)" becomes "{x^(2)}". An empty index stays bare as well.
  if (auto* root = a.as<field::Root>()) {
    bool bare = true;
    for (const Atom& x : root->index) {
      const auto* ch = x.as<field::Char>();
      const bool plain = x.is_default_style() && !x.sup && !x.sub;
      bare = bare && plain && (x.tag() == Tag::Group || (ch && ch->c != U']' && !is_syntax(ch->c)));
    }
    if (!bare) {
      List group;
      // The new group has default style and no scripts, so it passes the test above, and
      // normalising again adds no second group.
      group.emplace_back(field::Group{std::move(root->index)});
      root->index = std::move(group);
    }
  }
}

void normalize_list(List& list) {
  List out;
  out.reserve(list.size());
  for (Atom& a : list) {
    normalize_atom(a);
    // Tested after normalize_atom(), which may just have removed the last script: "∅^()" is
    // dropped, while "∅^(2)" stays.
    if (a.tag() == Tag::Empty && !a.sup && !a.sub) continue;
    out.push_back(std::move(a));
  }
  list = std::move(out);
}

}  // namespace

std::string tree_text(const List& list) {
  std::string out;
  append_list(out, list);
  return out;
}

// The top list holds at least one atom unless it is normalised later, which can still empty it.
List generate_tree(const TreeOptions& options) {
  Generator g(options);
  return g.list(options.max_depth, false);
}

// Only whole blocks are appended, so the text may overshoot the request by almost one block, and a
// request of 0 gives an empty text.
std::string benchmark_text(std::size_t bytes) {
  std::string block;
  // A long list: formulas one after another.
  for (int i = 0; i < 200; ++i)
    block += "x_{" + base::decimal(i) + "}=\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}+\\alpha\\cdot\\text{ve} ";
  // A 100 x 100 matrix.
  block += "\\begin{pmatrix}";
  for (int r = 0; r < 100; ++r) {
    for (int c = 0; c < 100; ++c) {
      if (c > 0) block += "&";
      // Row and column digits run together, so row 12, column 3 gives "a_{123}".
      block += "a_{" + base::decimal(r) + base::decimal(c) + "}";
    }
    block += "\\\\";
  }
  block += "\\end{pmatrix}";
  // Nests to the limit: groups and fractions.
  for (int i = 0; i < 255; ++i) block += "{";
  block += "y";
  for (int i = 0; i < 255; ++i) block += "}";
  for (int i = 0; i < 127; ++i) block += "\\frac{1}{";
  block += "z";
  for (int i = 0; i < 127; ++i) block += "}";
  std::string text;
  // The last block is appended while the text is still shorter than the request, so this room is
  // enough and the loop never reallocates.
  text.reserve(bytes + block.size());
  while (text.size() < bytes) text += block;
  return text;
}

// Works on a copy, so the caller can still compare or print the original tree.
List normalized(const List& list) {
  List copy = list;
  normalize_list(copy);
  return copy;
}

}  // namespace math::testing
