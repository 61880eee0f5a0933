// The formula tree: a formula is a list of atoms, and every slot of a
// structure (a fraction's numerator, a script, a matrix cell) is such a list.
//
// Trees may be deep (the reader allows 256 levels; the editor and callers may
// build deeper ones by hand), so copying, comparing and destroying an atom
// walk its subtree with an explicit work list instead of recursing: none of
// them can exhaust the stack, natively or in the engine module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace math {

struct Atom;
using List = std::vector<Atom>;

// Accent kinds and matrix kinds as stored in the tree.
enum AccentKind : std::uint8_t { kHat = 0, kBar = 1, kVec = 2, kTilde = 3, kDot = 4, kDdot = 5 };
enum MatrixKind : std::uint8_t {
  kPlainMatrix = 0,  // matrix
  kParenMatrix = 1,  // pmatrix
  kBracketMatrix = 2,  // bmatrix
  kBraceMatrix = 3,  // Bmatrix
  kBarMatrix = 4,  // vmatrix
  kDoubleBarMatrix = 5,  // Vmatrix
};

// The null delimiter: a fence side that draws nothing.
inline constexpr char32_t kNullDelim = U'.';

// Style bytes of an atom.
inline constexpr std::uint8_t kInherit = 2;  // bold and italic: take the default
inline constexpr std::uint8_t kDefaultFont = 0;  // the formula's own family
inline constexpr std::uint8_t kMathFont = 255;  // the mathematical font

namespace field {
struct Empty {
  bool operator==(const Empty&) const = default;
};
struct Char {
  char32_t c = 0;
  bool operator==(const Char&) const = default;
};
struct Group {
  List body;
};
struct Frac {
  List num, den;
};
struct Sqrt {
  List radicand;
};
struct Root {
  List index, radicand;
};
struct Fenced {
  List body;
  char32_t open = kNullDelim, close = kNullDelim;
};
struct Func {
  std::string name;
  bool operator==(const Func&) const = default;
};
struct BigOp {
  char32_t op = 0;
  bool operator==(const BigOp&) const = default;
};
struct Accent {
  std::uint8_t kind = kHat;
  List body;
};
struct Matrix {
  std::uint8_t kind = kPlainMatrix;
  std::vector<std::vector<List>> rows;  // rows may differ in length
};
struct Space {
  float em = 0;  // width in em
};
}  // namespace field

// What an atom is. The alternatives stand in a fixed order: the index of the
// alternative is the tag that the editor's paths and the module refer to.
using Field = std::variant<field::Empty, field::Char, field::Group, field::Frac, field::Sqrt,
                           field::Root, field::Fenced, field::Func, field::BigOp, field::Accent,
                           field::Matrix, field::Space>;

enum class Tag : std::uint8_t {
  Empty = 0,
  Char = 1,
  Group = 2,
  Frac = 3,
  Sqrt = 4,
  Root = 5,
  Fenced = 6,
  Func = 7,
  BigOp = 8,
  Accent = 9,
  Matrix = 10,
  Space = 11,
};

struct Atom {
  std::optional<List> sup;  // absent: no superscript; present and empty: a placeholder
  std::optional<List> sub;
  Field field;
  std::uint8_t bold = kInherit;  // 0 not bold, 1 bold, 2 inherit
  std::uint8_t italic = kInherit;  // 0 upright, 1 italic, 2 inherit
  std::uint8_t font = kDefaultFont;  // 0 default, 1-254 alternate family, 255 math font

  Atom() = default;
  Atom(Field f) : field(std::move(f)) {}  // NOLINT: an atom is its field plus defaults
  Atom(const Atom& other);
  Atom(Atom&&) noexcept = default;
  Atom& operator=(const Atom& other);
  Atom& operator=(Atom&&) noexcept = default;
  ~Atom();

  Tag tag() const { return static_cast<Tag>(field.index()); }
  bool is_default_style() const { return bold == kInherit && italic == kInherit && font == kDefaultFont; }

  template <class F>
  F* as() {
    return std::get_if<F>(&field);
  }
  template <class F>
  const F* as() const {
    return std::get_if<F>(&field);
  }

  // Structural equality: fields, scripts (absent differs from empty) and
  // style bytes, at every depth.
  friend bool operator==(const Atom& a, const Atom& b);
};

namespace field {
// The same equality for fields on their own (the variant's == uses them).
bool operator==(const Group& a, const Group& b);
bool operator==(const Frac& a, const Frac& b);
bool operator==(const Sqrt& a, const Sqrt& b);
bool operator==(const Root& a, const Root& b);
bool operator==(const Fenced& a, const Fenced& b);
bool operator==(const Accent& a, const Accent& b);
bool operator==(const Matrix& a, const Matrix& b);
// Widths compare as numbers, except that a NaN width equals a NaN width.
bool operator==(const Space& a, const Space& b);
}  // namespace field

// Calls fn(list) for each list the atom holds directly: its field's lists in
// document order (matrix cells row by row), then superscript, then subscript.
template <class AtomT, class Fn>
void for_each_child_list(AtomT& atom, Fn&& fn) {
  std::visit(
      [&](auto& f) {
        using F = std::remove_cvref_t<decltype(f)>;
        if constexpr (std::is_same_v<F, field::Group>) {
          fn(f.body);
        } else if constexpr (std::is_same_v<F, field::Frac>) {
          fn(f.num);
          fn(f.den);
        } else if constexpr (std::is_same_v<F, field::Sqrt>) {
          fn(f.radicand);
        } else if constexpr (std::is_same_v<F, field::Root>) {
          fn(f.index);
          fn(f.radicand);
        } else if constexpr (std::is_same_v<F, field::Fenced> || std::is_same_v<F, field::Accent>) {
          fn(f.body);
        } else if constexpr (std::is_same_v<F, field::Matrix>) {
          for (auto& row : f.rows)
            for (auto& cell : row) fn(cell);
        }
      },
      atom.field);
  if (atom.sup) fn(*atom.sup);
  if (atom.sub) fn(*atom.sub);
}

}  // namespace math
