/*
 * Looks up the words of the formula language by binary search in constant tables sorted by byte
 * order, and maps stored values back to names for the writer. Reading goes from a name to a symbol
 * character, a command record or a list word, with an explicit "none" result for an unknown name;
 * writing goes from an operator character or a small kind number to one fixed name. The two
 * directions are kept apart, so a new operator, accent or environment must be entered on both
 * sides. "int", "oint", "prod" and "sum" stand both among the symbols and among the commands, so
 * the order in which a caller asks the tables decides what they mean.
 */
#include "commands.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "math/parser.h"

namespace math {

namespace {

struct Symbol {
  std::string_view name;
  char32_t value;
};

// Sorted by name (byte order) for binary search.
constexpr Symbol kSymbols[] = {
    {"Delta", 0x0394}, {"Gamma", 0x0393}, {"Im", 0x2111}, {"Lambda", 0x039B},
    {"Leftarrow", 0x21D0}, {"Leftrightarrow", 0x21D4}, {"Omega", 0x03A9},
    {"Phi", 0x03A6}, {"Pi", 0x03A0}, {"Psi", 0x03A8}, {"Re", 0x211C},
    {"Rightarrow", 0x21D2}, {"Sigma", 0x03A3}, {"Theta", 0x0398}, {"Vert", 0x2016},
    {"Xi", 0x039E}, {"aleph", 0x2135}, {"alpha", 0x03B1}, {"angle", 0x2220},
    {"approx", 0x2248}, {"ast", 0x2217}, {"backslash", 0x005C}, {"because", 0x2235},
    {"beta", 0x03B2}, {"bullet", 0x2219}, {"cap", 0x2229}, {"cdot", 0x00B7},
    {"cdots", 0x22EF}, {"chi", 0x03C7}, {"circ", 0x2218}, {"cong", 0x2245},
    {"cup", 0x222A}, {"dagger", 0x2020}, {"ddagger", 0x2021}, {"ddots", 0x22F1},
    {"degree", 0x00B0}, {"delta", 0x03B4}, {"div", 0x00F7}, {"dots", 0x2026},
    {"downarrow", 0x2193}, {"ell", 0x2113}, {"emptyset", 0x2205}, {"epsilon", 0x03B5},
    {"equiv", 0x2261}, {"eta", 0x03B7}, {"exists", 0x2203}, {"forall", 0x2200},
    {"gamma", 0x03B3}, {"ge", 0x2265}, {"geq", 0x2265}, {"gets", 0x2190},
    {"gg", 0x226B}, {"hbar", 0x210F}, {"hookrightarrow", 0x21AA}, {"iff", 0x21D4},
    {"implies", 0x27F6}, {"in", 0x2208}, {"infty", 0x221E}, {"int", 0x222B},
    {"iota", 0x03B9}, {"kappa", 0x03BA}, {"lambda", 0x03BB}, {"land", 0x2227},
    {"langle", 0x27E8}, {"lceil", 0x2308}, {"ldots", 0x2026}, {"le", 0x2264},
    {"leftarrow", 0x2190}, {"leftrightarrow", 0x2194}, {"leq", 0x2264},
    {"lfloor", 0x230A}, {"ll", 0x226A}, {"lnot", 0x00AC}, {"longrightarrow", 0x27F6},
    {"lor", 0x2228}, {"mapsto", 0x21A6}, {"mid", 0x2223}, {"mp", 0x2213},
    {"mu", 0x03BC}, {"nabla", 0x2207}, {"ne", 0x2260}, {"neg", 0x00AC},
    {"neq", 0x2260}, {"notin", 0x2209}, {"nu", 0x03BD}, {"oint", 0x222E},
    {"omega", 0x03C9}, {"ominus", 0x2296}, {"oplus", 0x2295}, {"otimes", 0x2297},
    {"parallel", 0x2225}, {"partial", 0x2202}, {"perp", 0x22A5}, {"phi", 0x03C6},
    {"pi", 0x03C0}, {"pm", 0x00B1}, {"prec", 0x227A}, {"prime", 0x2032},
    {"prod", 0x220F}, {"propto", 0x221D}, {"psi", 0x03C8}, {"rangle", 0x27E9},
    {"rceil", 0x2309}, {"rfloor", 0x230B}, {"rho", 0x03C1}, {"rightarrow", 0x2192},
    {"setminus", 0x2216}, {"sigma", 0x03C3}, {"sim", 0x223C}, {"simeq", 0x2243},
    {"star", 0x22C6}, {"subset", 0x2282}, {"subseteq", 0x2286}, {"succ", 0x227B},
    {"sum", 0x2211}, {"supset", 0x2283}, {"supseteq", 0x2287}, {"tau", 0x03C4},
    {"therefore", 0x2234}, {"theta", 0x03B8}, {"times", 0x00D7}, {"to", 0x2192},
    {"uparrow", 0x2191}, {"varnothing", 0x2205}, {"vdots", 0x22EE}, {"vee", 0x2228},
    {"vert", 0x007C}, {"wedge", 0x2227}, {"wp", 0x2118}, {"xi", 0x03BE},
    {"zeta", 0x03B6},
};
// Catches an entry lost or added by accident; a deliberate addition to the table has to raise this
// count.
static_assert(std::size(kSymbols) == 131);
// An entry out of order would make lower_bound miss names that are present, so the build stops
// instead. Capitals sort before small letters, which puts "Xi" ahead of "aleph".
static_assert(std::is_sorted(std::begin(kSymbols), std::end(kSymbols),
                             [](const Symbol& a, const Symbol& b) { return a.name < b.name; }));

}  // namespace

// Matching is exact and case matters: "Delta" gives 0x0394, "delta" gives 0x03B4.
std::optional<char32_t> command_symbol(std::string_view name) {
  const auto it = std::lower_bound(std::begin(kSymbols), std::end(kSymbols), name,
                                   [](const Symbol& s, std::string_view n) { return s.name < n; });
  // lower_bound gives the first name not less than the one asked for, which need not be equal:
  // "alph" lands on "alpha" and is refused here. The end test has to come first, because a name
  // after "zeta" leaves nothing to dereference.
  if (it == std::end(kSymbols) || it->name != name) return std::nullopt;
  return it->value;
}

namespace detail {

namespace {

using K = CommandKind;

struct Entry {
  std::string_view name;
  Command command;
};

// Shared by "\,", "\thinspace" and, negated, "\!", so that a thin space and a negative one cancel
// exactly.
constexpr float kSixth = 1.0f / 6.0f;

// Sorted by name (byte order).
constexpr Entry kCommands[] = {
    {" ", {K::Space, 0, 1.0f / 3.0f}},
    {"!", {K::Space, 0, -kSixth}},
    {"#", {K::Char, U'#', 0}},
    {"$", {K::Char, U'$', 0}},
    {"%", {K::Char, U'%', 0}},
    {"&", {K::Char, U'&', 0}},
    {",", {K::Space, 0, kSixth}},
    {":", {K::Space, 0, 2.0f / 9.0f}},
    {";", {K::Space, 0, 5.0f / 18.0f}},
    {"Pr", {K::Func, 0, 0}},
    {"_", {K::Char, U'_', 0}},
    {"arccos", {K::Func, 0, 0}},
    {"arcsin", {K::Func, 0, 0}},
    {"arctan", {K::Func, 0, 0}},
    {"arg", {K::Func, 0, 0}},
    {"bar", {K::Accent, 1, 0}},
    {"begin", {K::Begin, 0, 0}},
    {"bigcap", {K::BigOp, 0x22C2, 0}},
    {"bigcup", {K::BigOp, 0x22C3, 0}},
    {"bigodot", {K::BigOp, 0x2A00, 0}},
    {"bigoplus", {K::BigOp, 0x2A01, 0}},
    {"bigotimes", {K::BigOp, 0x2A02, 0}},
    {"bigvee", {K::BigOp, 0x22C1, 0}},
    {"bigwedge", {K::BigOp, 0x22C0, 0}},
    {"coprod", {K::BigOp, 0x2210, 0}},
    {"cos", {K::Func, 0, 0}},
    {"cosh", {K::Func, 0, 0}},
    {"cot", {K::Func, 0, 0}},
    {"coth", {K::Func, 0, 0}},
    {"csc", {K::Func, 0, 0}},
    {"ddot", {K::Accent, 5, 0}},
    {"deg", {K::Func, 0, 0}},
    {"det", {K::Func, 0, 0}},
    {"dfrac", {K::Frac, 0, 0}},
    {"dim", {K::Func, 0, 0}},
    {"dot", {K::Accent, 4, 0}},
    {"enspace", {K::Space, 0, 0.5f}},
    {"exp", {K::Func, 0, 0}},
    {"frac", {K::Frac, 0, 0}},
    {"gcd", {K::Func, 0, 0}},
    {"hat", {K::Accent, 0, 0}},
    {"hom", {K::Func, 0, 0}},
    {"iiint", {K::BigOp, 0x222D, 0}},
    {"iint", {K::BigOp, 0x222C, 0}},
    {"inf", {K::Func, 0, 0}},
    {"int", {K::BigOp, 0x222B, 0}},
    {"ker", {K::Func, 0, 0}},
    {"left", {K::Left, 0, 0}},
    {"lg", {K::Func, 0, 0}},
    {"lim", {K::Func, 0, 0}},
    {"liminf", {K::Func, 0, 0}},
    {"limsup", {K::Func, 0, 0}},
    {"ln", {K::Func, 0, 0}},
    {"log", {K::Func, 0, 0}},
    {"max", {K::Func, 0, 0}},
    {"min", {K::Func, 0, 0}},
    {"mod", {K::Func, 0, 0}},
    {"oint", {K::BigOp, 0x222E, 0}},
    {"overline", {K::Accent, 1, 0}},
    {"prod", {K::BigOp, 0x220F, 0}},
    {"qquad", {K::Space, 0, 2.0f}},
    {"quad", {K::Space, 0, 1.0f}},
    {"sec", {K::Func, 0, 0}},
    {"sin", {K::Func, 0, 0}},
    {"sinh", {K::Func, 0, 0}},
    {"sqrt", {K::Sqrt, 0, 0}},
    {"sum", {K::BigOp, 0x2211, 0}},
    {"sup", {K::Func, 0, 0}},
    {"tan", {K::Func, 0, 0}},
    {"tanh", {K::Func, 0, 0}},
    {"tfrac", {K::Frac, 0, 0}},
    {"thinspace", {K::Space, 0, kSixth}},
    {"tilde", {K::Accent, 3, 0}},
    {"vec", {K::Accent, 2, 0}},
    {"widehat", {K::Accent, 0, 0}},
    {"widetilde", {K::Accent, 3, 0}},
};
// Byte order also rules the punctuation names: the space comes first, and "_" belongs between "Pr"
// and "arccos", after the capitals and before the small letters.
static_assert(std::is_sorted(std::begin(kCommands), std::end(kCommands),
                             [](const Entry& a, const Entry& b) { return a.name < b.name; }));

struct WordEntry {
  std::string_view name;
  ListWord word;
};

// Several spellings share one word, for example "text", "textrm" and "textnormal"; the lookup
// result no longer tells which of them was written.
constexpr WordEntry kListWords[] = {
    {"boldsymbol", ListWord::Bold},   {"end", ListWord::End},
    {"mathbf", ListWord::Bold},       {"mathit", ListWord::Italic},
    {"mathnormal", ListWord::Normal}, {"mathrm", ListWord::Upright},
    {"right", ListWord::Right},       {"text", ListWord::Text},
    {"textbf", ListWord::TextBold},   {"textit", ListWord::TextItalic},
    {"textnormal", ListWord::Text},   {"textrm", ListWord::Text},
    {"tnfont", ListWord::Font},
};
static_assert(std::is_sorted(std::begin(kListWords), std::end(kListWords),
                             [](const WordEntry& a, const WordEntry& b) { return a.name < b.name; }));

}  // namespace

// An unknown name gives a default Command, whose kind is None, so callers test the kind. A Func
// entry carries no value: the caller must keep the name it asked with.
Command find_command(std::string_view name) {
  const auto it = std::lower_bound(std::begin(kCommands), std::end(kCommands), name,
                                   [](const Entry& e, std::string_view n) { return e.name < n; });
  if (it == std::end(kCommands) || it->name != name) return {};
  return it->command;
}

// An empty name is safe to ask for: the search stops at the first entry, the names differ, and the
// result is None.
ListWord find_list_word(std::string_view name) {
  const auto it = std::lower_bound(std::begin(kListWords), std::end(kListWords), name,
                                   [](const WordEntry& e, std::string_view n) { return e.name < n; });
  if (it == std::end(kListWords) || it->name != name) return ListWord::None;
  return it->word;
}

// The inverse of the BigOp rows in kCommands. An operator added there needs a case here too, or it
// would be written as "sum"; 0x2211 itself has no case and gets its name from the default.
std::string_view big_operator_name(char32_t op) {
  switch (op) {
    case 0x220F: return "prod";
    case 0x2210: return "coprod";
    case 0x222B: return "int";
    case 0x222C: return "iint";
    case 0x222D: return "iiint";
    case 0x222E: return "oint";
    case 0x22C0: return "bigwedge";
    case 0x22C1: return "bigvee";
    case 0x22C2: return "bigcap";
    case 0x22C3: return "bigcup";
    case 0x2A00: return "bigodot";
    case 0x2A01: return "bigoplus";
    case 0x2A02: return "bigotimes";
    default: return "sum";
  }
}

// The kind is an index into kNames, so the order must match the accent values in kCommands.
// Spellings that share a kind come back as one name: "widehat" and "hat" are both 0 and give
// "hat", "overline" and "bar" are both 1 and give "bar".
std::string_view accent_name(std::uint8_t kind) {
  static constexpr std::string_view kNames[] = {"hat", "bar", "vec", "tilde", "dot", "ddot"};
  return kind < std::size(kNames) ? kNames[kind] : kNames[0];
}

namespace {
// The position is the matrix kind, used in both directions below; reordering the names would
// change what a stored kind means.
constexpr std::string_view kEnvironments[] = {"matrix",  "pmatrix", "bmatrix",
                                              "Bmatrix", "vmatrix", "Vmatrix"};
}

std::string_view matrix_environment(std::uint8_t kind) {
  return kind < std::size(kEnvironments) ? kEnvironments[kind] : kEnvironments[0];
}

// The search starts at 1 because the plain kind is also the answer for unknown names, so "matrix"
// needs no test of its own. "pmatrix" gives 1 and "Vmatrix" gives 5; case matters, as "bmatrix"
// and "Bmatrix" are different kinds.
std::uint8_t matrix_kind(std::string_view name) {
  for (std::uint8_t k = 1; k < std::size(kEnvironments); ++k)
    if (name == kEnvironments[k]) return k;
  return kPlainMatrix;
}

}  // namespace detail
}  // namespace math
