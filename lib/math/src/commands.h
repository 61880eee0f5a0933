// The command words of the formula language, shared by the reader and the
// writer.
#pragma once

#include <cstdint>
#include <string_view>

namespace math::detail {

enum class CommandKind : std::uint8_t {
  None,    // not a command of this table
  Frac,    // \frac, \dfrac, \tfrac
  Sqrt,    // \sqrt, with or without [index]
  Left,    // \left ... \right
  Begin,   // \begin{env} ... \end{env}
  Accent,  // value: accent kind
  Space,   // em: width
  BigOp,   // value: operator character
  Func,    // a named function, kept by name
  Char,    // an escaped character (\#, \$, \%, \&, \_): value
};

struct Command {
  CommandKind kind = CommandKind::None;
  char32_t value = 0;
  float em = 0;
};

// The structure, spacing, operator and function commands (symbol commands
// are looked up apart, after these).
Command find_command(std::string_view name);

// Words handled by the list reader itself rather than as one atom.
enum class ListWord : std::uint8_t {
  None,
  End,         // \end{env}
  Right,       // \right
  Text,        // \text, \textrm, \textnormal
  TextBold,    // \textbf
  TextItalic,  // \textit
  Bold,        // \mathbf, \boldsymbol
  Italic,      // \mathit
  Upright,     // \mathrm
  Normal,      // \mathnormal
  Font,        // \tnfont{N}
};
ListWord find_list_word(std::string_view name);

// Writer names: the big operator of a character ("sum" for any other), the
// accent of a kind ("hat" for unknown kinds), the environment of a matrix kind
// ("matrix" for unknown kinds).
std::string_view big_operator_name(char32_t op);
std::string_view accent_name(std::uint8_t kind);
std::string_view matrix_environment(std::uint8_t kind);
// The matrix kind an environment name selects (0 for any other name).
std::uint8_t matrix_kind(std::string_view name);

}  // namespace math::detail
