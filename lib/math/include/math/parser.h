// Formula text to formula tree. The text is a LaTeX subset with one command
// of the system's own (\tnfont{N}{...}, the alternate family N). Reading never
// fails: whatever is not understood becomes characters, empty atoms or
// upright function names, and text after a stray "}", a top-level "&", "\\",
// \right or \end is ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "math/atom.h"

namespace math {

// Lists nest at most this deep. A list that would lie deeper is read as
// empty and skipped up to where it ends (its matching "}", "&", "\\", \right
// or \end), so that the text after it reads as it would without the limit; a
// command that would open a level there reads as an empty atom.
inline constexpr std::uint32_t kMaxDepth = 256;

// How a list ended.
enum class Terminator : std::uint8_t { Close, EndOfInput, Right, Column, Row, End };

struct ParsedList {
  List atoms;
  Terminator end = Terminator::EndOfInput;
};

// The reader's state: the text as scalar values, the read position and the
// nesting counter. Every step reads from `pos` on and leaves `pos` after what
// it consumed.
class Parser {
 public:
  explicit Parser(std::string_view text);  // lenient UTF-8: faults read as U+FFFD
  explicit Parser(std::u32string text);

  std::u32string chars;
  std::size_t pos = 0;
  std::uint32_t depth = 0;

  // Atoms up to the end of the list, with what ended it.
  ParsedList parse_list();
  // One argument: a braced list, one command atom or one character (empty at
  // the end of the input).
  List parse_braced_list();
  // Reads one argument as the last atom's superscript (or subscript), after
  // appending an empty atom to an empty list.
  void attach_script(List& list, bool superscript);
  // The name after a backslash: ASCII letters, or one of " !,:;#$%&_" as a
  // one-character name, or empty (nothing consumed).
  std::string read_name();
  // "{name}" after optional whitespace (to the first "}" or the end); empty
  // when no "{" follows.
  std::string read_braced_name();
  // The command after a backslash (`pos` is past the backslash).
  Atom parse_command_atom_inner();
  // A fence delimiter: a character, "\{", "\}", "\|" or a delimiter name.
  char32_t read_delim();
  // After \begin: the environment's name and its rows of cells.
  field::Matrix parse_matrix();

 private:
  bool at_end() const { return pos >= chars.size(); }
  void skip_whitespace();
  Terminator skip_list();
  Atom command_atom(std::string_view name);
  List read_root_index();
  void read_text(List& out, std::string_view command);
  void read_styled(List& out, std::string_view command);
};

// The top-level list of a formula text.
List parse(std::string_view text);

// The character of a symbol command ("alpha", "leq", "rangle", ...), or none.
std::optional<char32_t> command_symbol(std::string_view name);

}  // namespace math
