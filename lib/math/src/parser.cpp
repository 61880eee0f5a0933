/*
 * Turns formula text into a tree of atoms by recursive descent, with one cursor that only moves
 * forward over the decoded code points. Lists are read up to a terminator, which is handed back so
 * that the caller can tell a cell, a row or an environment apart. Commands that yield a single
 * atom go through one function, while words that end a list or add several atoms are handled in
 * the list loop. Both count into the same depth, which bounds the recursion. No error is reported:
 * bad input gives empty atoms, plain names or a shorter tree.
 */
#include "math/parser.h"

#include <utility>

#include "base/number_text.h"
#include "base/utf8.h"
#include "commands.h"

namespace math {

namespace {

using detail::CommandKind;
using detail::ListWord;

bool is_whitespace(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r'; }
// Only ASCII letters count, so casting them to char when a name is collected loses nothing.
bool is_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// Characters that form a command name on their own after a backslash.
bool is_symbol_name(char32_t c) {
  switch (c) {
    case U' ': case U'!': case U',': case U':': case U';':
    case U'#': case U'$': case U'%': case U'&': case U'_':
      return true;
    default:
      return false;
  }
}

Atom char_atom(char32_t c) { return Atom(field::Char{c}); }

// Raises the nesting counter for one scope.
class Level {
 public:
  // Kept as a scope object because parse_list() and command_atom() return from many places, and
  // each has to lower the counter again.
  explicit Level(std::uint32_t& depth) : depth_(depth) { ++depth_; }
  ~Level() { --depth_; }
  // A copy would lower the same counter a second time when destroyed.
  Level(const Level&) = delete;
  Level& operator=(const Level&) = delete;

 private:
  std::uint32_t& depth_;
};

// \tnfont's number: 0 to 255 in decimal digits, anything else 0.
std::uint8_t font_number(std::string_view text) {
  const auto n = base::parse_int<std::uint32_t>(text);
  // The empty test has to come before text[0] is read. A leading plus is refused here and 256 is
  // already too large; read_styled() takes the 0 as no change of font.
  if (!n || text.empty() || text[0] == '+' || *n > 255) return 0;
  return static_cast<std::uint8_t>(*n);
}

}  // namespace

Parser::Parser(std::string_view text) : chars(base::decode_utf8(text)) {}
Parser::Parser(std::u32string text) : chars(std::move(text)) {}

void Parser::skip_whitespace() {
  while (!at_end() && is_whitespace(chars[pos])) ++pos;
}

// Reads atoms up to a terminator and consumes it, with one exception: after \right the delimiter
// is left for the caller. skip_list() has to stop at the same places, so a change here needs one
// there.
ParsedList Parser::parse_list() {
  if (depth >= kMaxDepth) return {List{}, skip_list()};
  const Level level(depth);
  ParsedList out;
  List& list = out.atoms;
  while (!at_end()) {
    const char32_t c = chars[pos];
    if (is_whitespace(c)) {
      ++pos;
    } else if (c == U'&') {
      ++pos;
      out.end = Terminator::Column;
      return out;
    } else if (c == U'}') {
      ++pos;
      out.end = Terminator::Close;
      return out;
    } else if (c == U'{') {
      ++pos;
      // Braces make one atom, so a script that follows belongs to the whole group: in "{ab}^2" the
      // 2 is on the group, not on b.
      list.emplace_back(field::Group{parse_list().atoms});
    } else if (c == U'^' || c == U'_') {
      ++pos;
      attach_script(list, c == U'^');
    } else if (c == U'\\') {
      // This is checked before a name is read, since a second backslash starts no name and the row
      // end would be missed.
      if (pos + 1 < chars.size() && chars[pos + 1] == U'\\') {
        pos += 2;
        out.end = Terminator::Row;
        return out;
      }
      ++pos;
      const std::string name = read_name();
      // These words need the list itself, either to end it or to add any number of atoms.
      // Everything else gives exactly one atom.
      switch (detail::find_list_word(name)) {
        case ListWord::End:
          // The name is consumed so that it does not turn up as atoms afterwards. It is not
          // compared with the one given to \begin.
          read_braced_name();
          out.end = Terminator::End;
          return out;
        case ListWord::Right:
          out.end = Terminator::Right;
          return out;
        case ListWord::Text:
        case ListWord::TextBold:
        case ListWord::TextItalic:
          read_text(list, name);
          break;
        case ListWord::Bold:
        case ListWord::Italic:
        case ListWord::Upright:
        case ListWord::Normal:
        case ListWord::Font:
          read_styled(list, name);
          break;
        case ListWord::None:
          list.push_back(command_atom(name));
          break;
      }
    } else {
      ++pos;
      list.push_back(char_atom(c));
    }
  }
  out.end = Terminator::EndOfInput;
  return out;
}

// A list too deep to read: consumed up to where it would have ended, counting
// braces, \left/\right and \begin/\end pairs instead of recursing. A
// backslash takes the character after it along, so escaped braces do not
// count.
Terminator Parser::skip_list() {
  std::size_t nesting = 0;
  while (!at_end()) {
    const char32_t c = chars[pos++];
    if (c == U'{') {
      ++nesting;
    } else if (c == U'}') {
      // At nesting 0 the terminator belongs to the skipped list itself; deeper down it closes
      // something opened during the skip.
      if (nesting == 0) return Terminator::Close;
      --nesting;
    } else if (c == U'&') {
      if (nesting == 0) return Terminator::Column;
    } else if (c == U'\\') {
      if (at_end()) break;
      if (!is_letter(chars[pos])) {
        if (chars[pos++] == U'\\' && nesting == 0) return Terminator::Row;
        continue;
      }
      const std::size_t start = pos;
      while (!at_end() && is_letter(chars[pos])) ++pos;
      const std::u32string_view name(chars.data() + start, pos - start);
      if (name == U"left" || name == U"begin") {
        ++nesting;
        // The delimiter is taken along because it may be a brace, which the loop would otherwise
        // count. The braced name after \begin needs no such care, as its two braces cancel out.
        if (name == U"left") read_delim();
      } else if (name == U"right") {
        // Returned with the delimiter unread, as parse_list() does, because command_atom() reads
        // it next.
        if (nesting == 0) return Terminator::Right;
        --nesting;
        read_delim();
      } else if (name == U"end") {
        if (nesting == 0) {
          read_braced_name();
          return Terminator::End;
        }
        --nesting;
      }
    }
  }
  return Terminator::EndOfInput;
}

// Reads one argument: a braced list, or else a single character or command. So "\frac12" has the
// numerator 1 and the denominator 2, and an argument missing at the end of the input is an empty
// list.
List Parser::parse_braced_list() {
  skip_whitespace();
  if (at_end()) return {};
  const char32_t c = chars[pos++];
  if (c == U'{') return parse_list().atoms;
  List one;
  one.push_back(c == U'\\' ? parse_command_atom_inner() : char_atom(c));
  return one;
}

// A second script of the same kind replaces the first: "x^a^b" keeps b.
void Parser::attach_script(List& list, bool superscript) {
  List script = parse_braced_list();
  // A script with nothing before it, as in "^2", gets an empty atom to hang on; back() on an empty
  // list would be undefined.
  if (list.empty()) list.emplace_back(field::Empty{});
  (superscript ? list.back().sup : list.back().sub) = std::move(script);
}

// Returns an empty name and leaves the cursor alone if the next character cannot start one.
std::string Parser::read_name() {
  std::string name;
  if (at_end()) return name;
  if (is_letter(chars[pos])) {
    while (!at_end() && is_letter(chars[pos])) name.push_back(static_cast<char>(chars[pos++]));
  } else if (is_symbol_name(chars[pos])) {
    name.push_back(static_cast<char>(chars[pos++]));
  }
  return name;
}

std::string Parser::read_braced_name() {
  std::string name;
  skip_whitespace();
  // Without an opening brace only whitespace has been consumed, and the caller goes on with an
  // empty name.
  if (at_end() || chars[pos] != U'{') return name;
  ++pos;
  while (!at_end()) {
    const char32_t c = chars[pos++];
    if (c == U'}') break;
    base::append_utf8(name, c);
  }
  return name;
}

Atom Parser::parse_command_atom_inner() { return command_atom(read_name()); }

Atom Parser::command_atom(std::string_view name) {
  // Arguments without braces recurse through here and not through parse_list(), as in
  // "\frac\frac\frac", so this needs its own limit. The arguments of a refused command stay unread
  // and are parsed as ordinary atoms.
  if (depth >= kMaxDepth) return Atom(field::Empty{});
  const Level level(depth);
  const detail::Command command = detail::find_command(name);
  switch (command.kind) {
    case CommandKind::Frac: {
      // Both calls move the same cursor, so the numerator has to be read in a statement before the
      // denominator.
      List num = parse_braced_list();
      List den = parse_braced_list();
      return Atom(field::Frac{std::move(num), std::move(den)});
    }
    case CommandKind::Sqrt:
      skip_whitespace();
      if (!at_end() && chars[pos] == U'[') {
        ++pos;
        List index = read_root_index();
        List radicand = parse_braced_list();
        return Atom(field::Root{std::move(index), std::move(radicand)});
      }
      return Atom(field::Sqrt{parse_braced_list()});
    case CommandKind::Left: {
      // The order follows the text: opening delimiter, body, closing delimiter. The body's list
      // ends just past \right, with the cursor in front of the closing delimiter.
      const char32_t open = read_delim();
      List body = parse_list().atoms;
      const char32_t close = read_delim();
      return Atom(field::Fenced{std::move(body), open, close});
    }
    case CommandKind::Begin:
      return Atom(parse_matrix());
    case CommandKind::Accent:
      return Atom(field::Accent{static_cast<std::uint8_t>(command.value), parse_braced_list()});
    case CommandKind::Space:
      return Atom(field::Space{command.em});
    case CommandKind::BigOp:
      return Atom(field::BigOp{command.value});
    case CommandKind::Func:
      return Atom(field::Func{std::string(name)});
    case CommandKind::Char:
      return char_atom(command.value);
    case CommandKind::None:
      break;
  }
  // Names that are no command are tried as symbols, and an unknown one is shown as a function
  // name: "\foo" gives the upright word foo's atom, a Func, instead of vanishing.
  if (const auto symbol = command_symbol(name)) return char_atom(*symbol);
  if (!name.empty()) return Atom(field::Func{std::string(name)});
  // A backslash before a character that starts no name: the character is
  // read on its own afterwards.
  return Atom(field::Empty{});
}

// The index of \sqrt[...]: item by item up to "]"; "^" and "_" are plain
// characters here and spaces are kept.
List Parser::read_root_index() {
  List index;
  while (!at_end()) {
    const char32_t c = chars[pos++];
    if (c == U']') break;
    if (c == U'\\') {
      index.push_back(parse_command_atom_inner());
    } else if (c == U'{') {
      // A bracket inside braces is read by parse_list() as a plain character, so "\sqrt[{a]b}]{x}"
      // has the index group "a]b".
      index.emplace_back(field::Group{parse_list().atoms});
    } else {
      index.push_back(char_atom(c));
    }
  }
  return index;
}

// Reads one delimiter: a character as it stands, an escaped one without its backslash, or a name
// from the table. A missing or unknown one is the null delimiter, so the fence itself is still
// built.
char32_t Parser::read_delim() {
  skip_whitespace();
  if (at_end()) return kNullDelim;
  const char32_t c = chars[pos++];
  if (c != U'\\') return c;
  if (at_end()) return kNullDelim;
  if (!is_letter(chars[pos])) {
    const char32_t d = chars[pos++];
    return d == U'|' ? U'\u2016' : d;
  }
  const std::size_t start = pos;
  while (!at_end() && is_letter(chars[pos])) ++pos;
  const std::u32string_view name(chars.data() + start, pos - start);
  static constexpr std::pair<std::u32string_view, char32_t> kNames[] = {
      {U"vert", U'|'},        {U"Vert", U'\u2016'},   {U"lceil", U'\u2308'},
      {U"rceil", U'\u2309'},  {U"lfloor", U'\u230A'}, {U"rfloor", U'\u230B'},
      {U"langle", U'\u27E8'}, {U"rangle", U'\u27E9'},
  };
  for (const auto& [n, d] : kNames)
    if (n == name) return d;
  return kNullDelim;
}

field::Matrix Parser::parse_matrix() {
  field::Matrix matrix;
  matrix.kind = detail::matrix_kind(read_braced_name());
  std::vector<List> row;
  // Each pass reads one cell. The loop ends for unclosed input too, since parse_list() then
  // reports the end of the input, which is no row end.
  for (;;) {
    ParsedList cell = parse_list();
    row.push_back(std::move(cell.atoms));
    if (cell.end == Terminator::Column) continue;
    matrix.rows.push_back(std::move(row));
    // A moved-from vector has no promised contents, so it is cleared before the next row uses it.
    row.clear();
    if (cell.end != Terminator::Row) break;
  }
  // A "\\" right before \end leaves a last row of one empty cell.
  auto& rows = matrix.rows;
  // The row is dropped only if another remains, so an empty matrix keeps its single empty cell.
  if (rows.size() > 1 && rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
  return matrix;
}

// Text mode: characters as they stand, upright (or as \textbf, \textit ask).
void Parser::read_text(List& out, std::string_view command) {
  // Italic is set outright to on or off, but bold is only set by \textbf and otherwise left to be
  // inherited.
  const std::uint8_t bold = command == "textbf" ? 1 : kInherit;
  const std::uint8_t italic = command == "textit" ? 1 : 0;
  auto emit = [&](char32_t c) {
    Atom a = char_atom(c);
    a.bold = bold;
    a.italic = italic;
    out.push_back(std::move(a));
  };
  skip_whitespace();
  if (at_end()) return;
  // Without braces the text is a single character, taken literally even if it is a backslash.
  if (chars[pos] != U'{') {
    emit(chars[pos++]);
    return;
  }
  ++pos;
  // Inner braces are kept as characters; the count only serves to find the brace that closes the
  // text.
  std::size_t nesting = 0;
  while (!at_end()) {
    const char32_t c = chars[pos++];
    if (c == U'}') {
      if (nesting == 0) return;
      --nesting;
      emit(c);
    } else if (c == U'{') {
      ++nesting;
      emit(c);
    } else if (c == U'~') {
      emit(U' ');
    } else if (c != U'\\') {
      emit(c);
    } else if (at_end()) {
      emit(c);
    } else if (!is_letter(chars[pos])) {
      const char32_t d = chars[pos++];
      switch (d) {
        // Each spacing command, whatever its width in a formula, becomes one ordinary space here,
        // and so does a double backslash.
        case U' ': case U',': case U':': case U';': case U'\\':
          emit(U' ');
          break;
        case U'!':
          break;
        case U'#': case U'$': case U'%': case U'&': case U'_': case U'{': case U'}':
          emit(d);
          break;
        default:
          emit(U'\\');
          emit(d);
      }
    } else {
      const std::size_t start = pos;
      while (!at_end() && is_letter(chars[pos])) ++pos;
      std::string name(chars.begin() + static_cast<std::ptrdiff_t>(start),
                       chars.begin() + static_cast<std::ptrdiff_t>(pos));
      if (name == "textbackslash") {
        emit(U'\\');
      } else if (name == "textasciitilde") {
        emit(U'~');
      } else if (name == "textasciicircum") {
        emit(U'^');
      } else if (const auto symbol = command_symbol(name)) {
        emit(*symbol);
      } else {
        // An unknown word is written out with its backslash, so no text is lost.
        emit(U'\\');
        for (const char ch : name) emit(static_cast<char32_t>(ch));
      }
      // "{}" only ends the command word.
      if (pos + 1 < chars.size() && chars[pos] == U'{' && chars[pos + 1] == U'}') pos += 2;
    }
  }
}

// \mathbf and its siblings: the argument's atoms join the list, restyled at
// their top level only.
void Parser::read_styled(List& out, std::string_view command) {
  const ListWord word = detail::find_list_word(command);
  // The number stands before the argument in the text, so it has to be read first.
  const std::uint8_t font = word == ListWord::Font ? font_number(read_braced_name()) : 0;
  List atoms = parse_braced_list();
  for (Atom& a : atoms) {
    switch (word) {
      // The inner command has already set its style when the outer one gets here, so where both
      // set the same property the outer one wins.
      case ListWord::Bold: a.bold = 1; break;
      case ListWord::Italic: a.italic = 1; break;
      case ListWord::Upright: a.italic = 0; break;
      case ListWord::Font:
        if (font != 0) a.font = font;
        break;
      default: break;
    }
  }
  // The atoms join the list without a group around them, so in "\mathbf{ab}^2" the script goes to
  // b alone.
  for (Atom& a : atoms) out.push_back(std::move(a));
}

// Reads one list and drops its terminator, so the result ends where that list ends: a closing
// brace that matches nothing stops the reading.
List parse(std::string_view text) {
  Parser parser(text);
  return parser.parse_list().atoms;
}

}  // namespace math
