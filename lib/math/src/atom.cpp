// Copy, comparison and destruction of formula trees without recursion: each
// walks the subtree with a work list of lists, so that a tree of any depth
// costs heap, never stack.
#include "math/atom.h"

#include <cmath>
#include <utility>

namespace math {

namespace {

// Calls fn(source list, target list) for each list of `s` and the matching
// list of `d`, which must hold the same alternative with the same matrix shape.
template <class Target, class Fn>
void zip_child_lists(const Atom& s, Target& d, Fn&& fn) {
  std::visit(
      [&](const auto& f) {
        using F = std::remove_cvref_t<decltype(f)>;
        if constexpr (std::is_same_v<F, field::Group> || std::is_same_v<F, field::Fenced> ||
                      std::is_same_v<F, field::Accent>) {
          fn(f.body, std::get<F>(d.field).body);
        } else if constexpr (std::is_same_v<F, field::Frac>) {
          auto& g = std::get<F>(d.field);
          fn(f.num, g.num);
          fn(f.den, g.den);
        } else if constexpr (std::is_same_v<F, field::Sqrt>) {
          fn(f.radicand, std::get<F>(d.field).radicand);
        } else if constexpr (std::is_same_v<F, field::Root>) {
          auto& g = std::get<F>(d.field);
          fn(f.index, g.index);
          fn(f.radicand, g.radicand);
        } else if constexpr (std::is_same_v<F, field::Matrix>) {
          auto& g = std::get<F>(d.field);
          for (std::size_t r = 0; r < f.rows.size(); ++r)
            for (std::size_t c = 0; c < f.rows[r].size(); ++c) fn(f.rows[r][c], g.rows[r][c]);
        }
      },
      s.field);
  if (s.sup) fn(*s.sup, *d.sup);
  if (s.sub) fn(*s.sub, *d.sub);
}

// The field with every list left empty (a matrix keeps its shape).
Field shell_field(const Field& f) {
  return std::visit(
      [](const auto& v) -> Field {
        using F = std::remove_cvref_t<decltype(v)>;
        if constexpr (std::is_same_v<F, field::Group>) {
          return field::Group{};
        } else if constexpr (std::is_same_v<F, field::Frac>) {
          return field::Frac{};
        } else if constexpr (std::is_same_v<F, field::Sqrt>) {
          return field::Sqrt{};
        } else if constexpr (std::is_same_v<F, field::Root>) {
          return field::Root{};
        } else if constexpr (std::is_same_v<F, field::Fenced>) {
          return field::Fenced{{}, v.open, v.close};
        } else if constexpr (std::is_same_v<F, field::Accent>) {
          return field::Accent{v.kind, {}};
        } else if constexpr (std::is_same_v<F, field::Matrix>) {
          field::Matrix m{v.kind, {}};
          m.rows.resize(v.rows.size());
          for (std::size_t r = 0; r < v.rows.size(); ++r) m.rows[r].resize(v.rows[r].size());
          return m;
        } else {
          return v;  // no lists inside
        }
      },
      f);
}

Atom shell_atom(const Atom& a) {
  Atom s(shell_field(a.field));
  if (a.sup) s.sup.emplace();
  if (a.sub) s.sub.emplace();
  s.bold = a.bold;
  s.italic = a.italic;
  s.font = a.font;
  return s;
}

using CopyWork = std::vector<std::pair<const List*, List*>>;

void queue_copies(const Atom& s, Atom& d, CopyWork& todo) {
  zip_child_lists(s, d, [&](const List& from, List& to) {
    if (!from.empty()) todo.emplace_back(&from, &to);
  });
}

bool same_width(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

using CompareWork = std::vector<std::pair<const List*, const List*>>;

// Compares everything of two atoms but the contents of their lists; queues
// the pairs of lists, whose lengths already agree.
bool shallow_equal(const Atom& a, const Atom& b, CompareWork& todo) {
  if (a.bold != b.bold || a.italic != b.italic || a.font != b.font) return false;
  if (a.sup.has_value() != b.sup.has_value() || a.sub.has_value() != b.sub.has_value()) return false;
  if (a.field.index() != b.field.index()) return false;
  const bool same_payload = std::visit(
      [&](const auto& x) -> bool {
        using F = std::remove_cvref_t<decltype(x)>;
        const F& y = std::get<F>(b.field);
        if constexpr (std::is_same_v<F, field::Char> || std::is_same_v<F, field::Func> ||
                      std::is_same_v<F, field::BigOp> || std::is_same_v<F, field::Empty>) {
          return x == y;
        } else if constexpr (std::is_same_v<F, field::Space>) {
          return same_width(x.em, y.em);
        } else if constexpr (std::is_same_v<F, field::Fenced>) {
          return x.open == y.open && x.close == y.close;
        } else if constexpr (std::is_same_v<F, field::Accent>) {
          return x.kind == y.kind;
        } else if constexpr (std::is_same_v<F, field::Matrix>) {
          if (x.kind != y.kind || x.rows.size() != y.rows.size()) return false;
          for (std::size_t r = 0; r < x.rows.size(); ++r)
            if (x.rows[r].size() != y.rows[r].size()) return false;
          return true;
        } else {
          return true;
        }
      },
      a.field);
  if (!same_payload) return false;
  bool sizes_agree = true;
  zip_child_lists(a, b, [&](const List& x, const List& y) {
    if (x.size() != y.size()) sizes_agree = false;
    else if (!x.empty()) todo.emplace_back(&x, &y);
  });
  return sizes_agree;
}

// Fields that hold no list.
bool is_leaf_field(const Field& f) {
  switch (static_cast<Tag>(f.index())) {
    case Tag::Empty: case Tag::Char: case Tag::Func: case Tag::BigOp: case Tag::Space:
      return true;
    default:
      return false;
  }
}

}  // namespace

Atom::Atom(const Atom& other) : Atom(shell_atom(other)) {
  CopyWork todo;
  queue_copies(other, *this, todo);
  while (!todo.empty()) {
    const auto [from, to] = todo.back();
    todo.pop_back();
    // Reserved once: the atoms pushed below never move, so the lists queued
    // from them stay valid until they are filled.
    to->reserve(from->size());
    for (const Atom& a : *from) {
      to->push_back(shell_atom(a));
      queue_copies(a, to->back(), todo);
    }
  }
}

Atom& Atom::operator=(const Atom& other) {
  if (this != &other) *this = Atom(other);
  return *this;
}

namespace {

// Takes a list apart without recursion: the lists of its atoms are moved
// out to a work list before the atoms go, so no atom owns anything nested
// when it is destroyed.
void tear_down(List& list) {
  std::vector<List> pending;
  pending.push_back(std::move(list));
  auto take = [&](List& l) {
    if (!l.empty()) pending.push_back(std::move(l));
  };
  while (!pending.empty()) {
    List next = std::move(pending.back());
    pending.pop_back();
    for (Atom& a : next) for_each_child_list(a, take);
  }
}

// Empties the lists of an atom: recursively while the nesting is shallow
// (the common case, no work list), with tear_down below that.
constexpr int kRecursiveReleaseDepth = 64;

void release(Atom& atom, int depth) {
  for_each_child_list(atom, [&](List& l) {
    if (l.empty()) return;
    if (depth >= kRecursiveReleaseDepth) {
      tear_down(l);
      return;
    }
    for (Atom& a : l)
      if (a.sup || a.sub || !is_leaf_field(a.field)) release(a, depth + 1);
    List().swap(l);
  });
}

}  // namespace

Atom::~Atom() {
  if (!sup && !sub && is_leaf_field(field)) return;
  release(*this, 0);
}

bool operator==(const Atom& a, const Atom& b) {
  CompareWork todo;
  if (!shallow_equal(a, b, todo)) return false;
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    for (std::size_t i = 0; i < x->size(); ++i)
      if (!shallow_equal((*x)[i], (*y)[i], todo)) return false;
  }
  return true;
}

namespace field {
bool operator==(const Group& a, const Group& b) { return a.body == b.body; }
bool operator==(const Frac& a, const Frac& b) { return a.num == b.num && a.den == b.den; }
bool operator==(const Sqrt& a, const Sqrt& b) { return a.radicand == b.radicand; }
bool operator==(const Root& a, const Root& b) { return a.index == b.index && a.radicand == b.radicand; }
bool operator==(const Fenced& a, const Fenced& b) {
  return a.open == b.open && a.close == b.close && a.body == b.body;
}
bool operator==(const Accent& a, const Accent& b) { return a.kind == b.kind && a.body == b.body; }
bool operator==(const Matrix& a, const Matrix& b) { return a.kind == b.kind && a.rows == b.rows; }
bool operator==(const Space& a, const Space& b) { return same_width(a.em, b.em); }
}  // namespace field

}  // namespace math
