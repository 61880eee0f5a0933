// Positions in the formula tree: resolving paths, the selection between an
// anchor and the cursor, caret positions in document order.
#include <algorithm>
#include <cmath>

#include "math/edit/editor.h"

namespace math::edit {

namespace {

// Turns positions in the formula tree into lists, ranges and orderings. A path is a chain of
// steps, each naming an atom of the current list and one of its slots, and lookups follow it from
// the root, giving null as soon as a step does not fit the tree. The collector walks the same
// slots the other way, building paths as it descends, so its matrix cell numbers must follow the
// same formula as the lookup. The selection, caret and size functions keep no state between calls.
template <class ListT>
ListT* step_into(ListT& list, const PathStep& step) {
  if (step.atom >= list.size()) return nullptr;
  auto& atom = list[step.atom];
  switch (step.kind) {
    case SlotKind::Superscript:
      return atom.sup ? &*atom.sup : nullptr;
    case SlotKind::Subscript:
      return atom.sub ? &*atom.sub : nullptr;
    case SlotKind::Body:
      if (auto* g = std::get_if<field::Group>(&atom.field)) return &g->body;
      return nullptr;
    case SlotKind::Numerator:
      if (auto* f = std::get_if<field::Frac>(&atom.field)) return &f->num;
      return nullptr;
    case SlotKind::Denominator:
      if (auto* f = std::get_if<field::Frac>(&atom.field)) return &f->den;
      return nullptr;
    case SlotKind::Radicand:
      if (auto* s = std::get_if<field::Sqrt>(&atom.field)) return &s->radicand;
      if (auto* r = std::get_if<field::Root>(&atom.field)) return &r->radicand;
      return nullptr;
    case SlotKind::Index:
      if (auto* r = std::get_if<field::Root>(&atom.field)) return &r->index;
      return nullptr;
    case SlotKind::FenceBody:
      if (auto* f = std::get_if<field::Fenced>(&atom.field)) return &f->body;
      return nullptr;
    case SlotKind::AccentBody:
      if (auto* a = std::get_if<field::Accent>(&atom.field)) return &a->body;
      return nullptr;
    case SlotKind::Cell: {
      auto* m = std::get_if<field::Matrix>(&atom.field);
      if (m == nullptr) return nullptr;
      std::size_t columns = 0;
      for (const auto& row : m->rows) columns = std::max(columns, row.size());
      if (columns == 0) return nullptr;
      // Cells are numbered row by row with the widest row as stride, so short rows leave gaps.
      // With rows of 3 and 2 cells, cell 4 is row 1, column 1, while cell 5 would be row 1, column
      // 2 and gives null.
      const std::size_t r = step.cell / columns;
      const std::size_t c = step.cell % columns;
      if (r >= m->rows.size() || c >= m->rows[r].size()) return nullptr;
      return &m->rows[r][c];
    }
  }
  return nullptr;
}

// ListT is deduced as const or mutable, so one walk serves both accessors. An empty path yields
// the root itself.
template <class ListT>
ListT* resolve(ListT& root, std::span<const PathStep> path) {
  ListT* list = &root;
  for (const PathStep& step : path) {
    list = step_into(*list, step);
    if (list == nullptr) return nullptr;
  }
  return list;
}

}  // namespace

const List* slot_ref(const List& root, std::span<const PathStep> path) { return resolve(root, path); }
List* slot_mut(List& root, std::span<const PathStep> path) { return resolve(root, path); }

// Finds the deepest list common to both positions and widens each side to whole atoms there. With
// the anchor at index 3 of the root and the cursor in the numerator of atom 1, the sides are (3,
// 3) and (1, 2), giving the range 1 to 3. Two slots of one atom select that whole atom.
std::optional<Selection> selection_span(const std::optional<Position>& anchor, const Position& cursor) {
  if (!anchor) return std::nullopt;
  const Path& a = anchor->path;
  const Path& c = cursor.path;
  std::size_t k = 0;
  while (k < a.size() && k < c.size() && a[k] == c[k]) ++k;
  // A side that ends at depth k stands between atoms of that list; a side
  // that goes deeper stands inside the atom its step k names.
  auto side = [&](const Position& p) -> std::pair<std::uint32_t, std::uint32_t> {
    if (p.path.size() == k) return {p.index, p.index};
    return {p.path[k].atom, p.path[k].atom + 1};
  };
  const auto [a0, a1] = side(*anchor);
  const auto [c0, c1] = side(cursor);
  Selection s;
  s.path.assign(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(k));
  s.start = std::min(a0, c0);
  s.end = std::max(a1, c1);
  // Equality means both positions stand at the same gap of the same list; a side inside an atom
  // spans at least one.
  if (s.start >= s.end) return std::nullopt;
  return s;
}

namespace {

class PositionCollector {
 public:
  CaretPositions out;

  // Emits the caret before the first atom, then for each atom its inner positions followed by the
  // caret after it. A root holding one fraction with a single plain character above and an empty
  // denominator gives root 0, numerator 0, numerator 1, denominator 0, root 1.
  void list(const List& atoms) {
    // The offset must be taken before the steps are appended. The path is stored once per list,
    // and all entries of that list share this reference.
    const PathRef ref{static_cast<std::uint32_t>(out.steps.size()), static_cast<std::uint32_t>(path_.size())};
    out.steps.insert(out.steps.end(), path_.begin(), path_.end());
    out.entries.push_back({ref, 0});
    for (std::uint32_t i = 0; i < atoms.size(); ++i) {
      slots(atoms[i], i);
      out.entries.push_back({ref, i + 1});
    }
  }

 private:
  // The pop must match the push, since list() copies path_ as the path of whatever it is visiting.
  void child(const List& l, PathStep step) {
    path_.push_back(step);
    list(l);
    path_.pop_back();
  }

  void slots(const Atom& a, std::uint32_t i) {
    std::visit(
        [&](const auto& f) {
          using F = std::remove_cvref_t<decltype(f)>;
          if constexpr (std::is_same_v<F, field::Group>) {
            child(f.body, {i, 0, SlotKind::Body});
          } else if constexpr (std::is_same_v<F, field::Frac>) {
            child(f.num, {i, 0, SlotKind::Numerator});
            child(f.den, {i, 0, SlotKind::Denominator});
          } else if constexpr (std::is_same_v<F, field::Sqrt>) {
            child(f.radicand, {i, 0, SlotKind::Radicand});
          } else if constexpr (std::is_same_v<F, field::Root>) {
            child(f.index, {i, 0, SlotKind::Index});
            child(f.radicand, {i, 0, SlotKind::Radicand});
          } else if constexpr (std::is_same_v<F, field::Fenced>) {
            child(f.body, {i, 0, SlotKind::FenceBody});
          } else if constexpr (std::is_same_v<F, field::Accent>) {
            child(f.body, {i, 0, SlotKind::AccentBody});
          } else if constexpr (std::is_same_v<F, field::Matrix>) {
            // Same stride as in step_into; a different one would make collected paths resolve to
            // other cells.
            std::size_t columns = 0;
            for (const auto& row : f.rows) columns = std::max(columns, row.size());
            for (std::size_t r = 0; r < f.rows.size(); ++r) {
              for (std::size_t c = 0; c < f.rows[r].size(); ++c) {
                // Cells whose index does not fit a path step cannot be
                // addressed (the typesetter leaves them out too).
                const std::uint64_t cell = std::uint64_t{r} * columns + c;
                if (cell > UINT32_MAX) break;
                child(f.rows[r][c], {i, static_cast<std::uint32_t>(cell), SlotKind::Cell});
              }
            }
          }
        },
        a.field);
    // Scripts follow the atom's own slots, superscript first.
    if (a.sup) child(*a.sup, {i, 0, SlotKind::Superscript});
    if (a.sub) child(*a.sub, {i, 0, SlotKind::Subscript});
  }

  Path path_;
};

}  // namespace

CaretPositions collect_positions(const List& root) {
  PositionCollector collector;
  collector.list(root);
  // A member is not moved implicitly on return, so without the move the vectors would be copied.
  return std::move(collector.out);
}

// Considers only stops in exactly the given list, and gives no value if the layout has none there.
std::optional<std::uint32_t> nearest_x_caret(const MathLayout& layout, std::span<const PathStep> path, float x) {
  std::optional<std::uint32_t> best;
  float best_distance = 0;
  for (const CaretStop& stop : layout.carets) {
    const auto stop_path = layout.path(stop.path);
    // The four-iterator form also compares lengths, so a stop in an enclosing or nested list does
    // not match.
    if (!std::equal(stop_path.begin(), stop_path.end(), path.begin(), path.end())) continue;
    const float distance = std::fabs(stop.x - x);
    // The strict comparison keeps the earlier stop on a tie.
    if (!best || distance < best_distance) {
      best = stop.index;
      best_distance = distance;
    }
  }
  return best;
}

// Uses an explicit stack, so nesting depth does not consume call stack. Three plain characters
// without scripts weigh 24 + 3 * 128 = 408.
std::size_t tree_bytes(const List& list) {
  // Fixed weights rather than sizeof, so that the history keeps the same
  // snapshots natively and in the engine module.
  constexpr std::size_t kAtom = 128;
  constexpr std::size_t kList = 24;
  std::size_t bytes = kList;
  std::vector<const List*> todo{&list};
  while (!todo.empty()) {
    const List* l = todo.back();
    todo.pop_back();
    for (const Atom& a : *l) {
      bytes += kAtom;
      if (const auto* f = a.as<field::Func>()) bytes += f->name.size();
      if (const auto* m = a.as<field::Matrix>()) bytes += kList * m->rows.size();
      for_each_child_list(a, [&](const List& child) {
        // A child list is charged when found, even if empty; its atoms are charged once it is
        // popped.
        bytes += kList;
        if (!child.empty()) todo.push_back(&child);
      });
    }
  }
  return bytes;
}

}  // namespace math::edit
