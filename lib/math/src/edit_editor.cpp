// The structural formula editor: its operations and its undo history.
#include <algorithm>
#include <cmath>
#include <utility>

#include "commands.h"
#include "math/edit/editor.h"
#include "math/edit/latex.h"
#include "math/parser.h"

namespace math::edit {

namespace {

bool is_script(SlotKind kind) { return kind == SlotKind::Superscript || kind == SlotKind::Subscript; }

// Rows may differ in length, so the widest one counts. Cell numbers in a path are row * columns +
// column with this count: with rows of 2 and 3 cells the second row starts at number 3, and number
// 2 names a cell that does not exist. The result is 0 when there are no cells.
std::size_t column_count(const field::Matrix& m) {
  std::size_t columns = 0;
  for (const auto& row : m.rows) columns = std::max(columns, row.size());
  return columns;
}

// Whether an atom holds nothing a backspace out of it would lose: an empty
// atom, or a structure whose lists are all empty; its scripts absent or empty.
bool atom_is_empty(const Atom& a) {
  // Scripts are looked at before the tag, because an empty atom can be the base of a filled
  // superscript and must then be kept.
  if ((a.sup && !a.sup->empty()) || (a.sub && !a.sub->empty())) return false;
  switch (a.tag()) {
    case Tag::Empty:
      return true;
    case Tag::Char:
    case Tag::Func:
    case Tag::BigOp:
    case Tag::Space:
      return false;
    default:
      break;
  }
  // Starts as true so that a matrix without cells counts as empty.
  bool empty = true;
  std::visit(
      [&](const auto& f) {
        using F = std::remove_cvref_t<decltype(f)>;
        if constexpr (std::is_same_v<F, field::Group> || std::is_same_v<F, field::Fenced> ||
                      std::is_same_v<F, field::Accent>) {
          empty = f.body.empty();
        } else if constexpr (std::is_same_v<F, field::Frac>) {
          empty = f.num.empty() && f.den.empty();
        } else if constexpr (std::is_same_v<F, field::Sqrt>) {
          empty = f.radicand.empty();
        } else if constexpr (std::is_same_v<F, field::Root>) {
          empty = f.index.empty() && f.radicand.empty();
        } else if constexpr (std::is_same_v<F, field::Matrix>) {
          for (const auto& row : f.rows)
            for (const auto& cell : row) empty = empty && cell.empty();
        }
      },
      a.field);
  return empty;
}

// Whether "\name" reads back as a function of that name: ASCII letters that
// are no command, symbol or list word of the language.
bool readable_function_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  // A name unknown to the three tables passes, since the reader turns such a command into an
  // upright function name. "sin" passes as a Func; "frac" fails by its kind, and "alpha" fails
  // because it is a symbol although find_command does not know it.
  const auto kind = detail::find_command(name).kind;
  return (kind == detail::CommandKind::None || kind == detail::CommandKind::Func) && !command_symbol(name) &&
         detail::find_list_word(name) == detail::ListWord::None;
}

// Sets a style byte on the atoms and on everything inside them.
void set_byte_deep(std::span<Atom> atoms, std::uint8_t Atom::*byte, std::uint8_t value) {
  // A work list instead of recursion, so deep nesting costs heap and not stack. The queued
  // pointers stay valid because the walk writes style bytes and resizes no list of the tree.
  std::vector<List*> todo;
  auto visit = [&](Atom& a) {
    a.*byte = value;
    for_each_child_list(a, [&](List& child) {
      if (!child.empty()) todo.push_back(&child);
    });
  };
  for (Atom& a : atoms) visit(a);
  while (!todo.empty()) {
    List* l = todo.back();
    todo.pop_back();
    for (Atom& a : *l) visit(a);
  }
}

// The four-iterator form compares the lengths too, so a path does not match a longer one that
// begins with it.
bool same_path(std::span<const PathStep> a, std::span<const PathStep> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

// ---- state ---------------------------------------------------------------------

MathEditor MathEditor::from_latex(std::string_view text) {
  MathEditor editor;
  editor.root_ = parse(text);
  // The path is empty, so the cursor stands at the end of the top-level list.
  editor.cursor_.index = static_cast<std::uint32_t>(editor.root_.size());
  // The base for the depth test in change(): a formula that is already too deep can still be
  // edited as long as it does not get deeper.
  editor.depth_ = latex_depth(editor.root_);
  return editor;
}

std::string MathEditor::to_latex() const { return list_to_latex(root_); }

std::string MathEditor::selected_latex() const {
  const auto span = selection_span(anchor_, cursor_);
  if (!span) return {};
  const List* list = slot_ref(root_, span->path);
  // Iterators past the end of the list would be undefined, so a span that does not fit gives an
  // empty text.
  if (list == nullptr || span->end > list->size()) return {};
  const List atoms(list->begin() + span->start, list->begin() + span->end);
  return list_to_latex(atoms);
}

MathLayout MathEditor::layout(const MathContext& context, float size) const {
  return layout_list(root_, context, size, {});
}

// The layout must have been made from the present tree. Paths are atom numbers, so an older layout
// could match a stop that now belongs to something else.
std::optional<CaretStop> MathEditor::find_caret(const MathLayout& layout) const {
  for (const CaretStop& stop : layout.carets) {
    if (stop.index == cursor_.index && same_path(layout.path(stop.path), cursor_.path)) return stop;
  }
  return std::nullopt;
}

std::optional<MathEditor::Rect> MathEditor::selection_rect(const MathLayout& layout) const {
  const auto span = selection_span(anchor_, cursor_);
  if (!span) return std::nullopt;
  bool have_start = false, have_end = false;
  Rect rect;
  bool any = false;
  for (const CaretStop& stop : layout.carets) {
    // Both ends are included: a selection from 1 to 3 takes the stops 1, 2 and 3, the left edge
    // from stop 1 and the right edge from stop 3. The path test below leaves out stops inside
    // nested lists.
    if (stop.index < span->start || stop.index > span->end) continue;
    if (!same_path(layout.path(stop.path), span->path)) continue;
    if (stop.index == span->start) {
      have_start = true;
      rect.left = stop.x;
    }
    if (stop.index == span->end) {
      have_end = true;
      rect.right = stop.x;
    }
    // The first stop sets the vertical range and later ones widen it; starting from the default
    // Rect would mix in values that belong to no stop.
    rect.top = any ? std::min(rect.top, stop.top) : stop.top;
    rect.bottom = any ? std::max(rect.bottom, stop.bottom) : stop.bottom;
    any = true;
  }
  if (!have_start || !have_end) return std::nullopt;
  return rect;
}

// ---- history -------------------------------------------------------------------

void MathEditor::push_undo(Snapshot snapshot, std::vector<Snapshot>* dropped) {
  // history_bytes_ is the sum over undo_ and redo_ together. Whatever moves a snapshot into or out
  // of either one must adjust it, or trim_history works with a wrong total.
  history_bytes_ += snapshot.bytes;
  undo_.push_back(std::move(snapshot));
  trim_history(dropped);
}

void MathEditor::trim_history(std::vector<Snapshot>* dropped) {
  // The newest snapshot always stays, however large: it is the one step back.
  while (undo_.size() > kMaxUndo || (history_bytes_ > kHistoryBudget && undo_.size() > 1)) {
    // The bytes are read before the snapshot is moved away. Snapshots reach `dropped` oldest
    // first, an order roll_back relies on.
    history_bytes_ -= undo_.front().bytes;
    if (dropped != nullptr) dropped->push_back(std::move(undo_.front()));
    undo_.pop_front();
  }
}

// Saves the tree before an edit and returns what roll_back needs to reverse the save. When the
// newest snapshot already holds the same tree nothing is pushed; either way undo_.back() equals
// the present tree afterwards, which change() uses to put the tree back.
MathEditor::SnapRecord MathEditor::snap_recorded() {
  SnapRecord record;
  if (!undo_.empty() && undo_.back().root == root_) return record;
  Snapshot snapshot{root_, cursor_, tree_bytes(root_)};
  record.pushed = true;
  for (const Snapshot& s : redo_) record.redo_bytes += s.bytes;
  // The redo bytes leave the total before the push, so steps that are about to go do not force old
  // undo steps out of the budget.
  history_bytes_ -= record.redo_bytes;
  record.redo = std::move(redo_);
  // A moved-from vector has no guaranteed contents, so it is emptied explicitly.
  redo_.clear();
  push_undo(std::move(snapshot), &record.dropped);
  return record;
}

void MathEditor::snap() { (void)snap_recorded(); }

// Must run while the snapshot pushed by snap_recorded is still the newest one, because it removes
// undo_.back() without looking at it.
void MathEditor::roll_back(SnapRecord record) {
  if (!record.pushed) return;
  history_bytes_ -= undo_.back().bytes;
  undo_.pop_back();
  // Dropped snapshots are stored oldest first, so they go back in reverse: from [s1, s2], s2 is
  // put in front first, then s1, and s1 is the oldest again.
  for (auto it = record.dropped.rbegin(); it != record.dropped.rend(); ++it) {
    history_bytes_ += it->bytes;
    undo_.push_front(std::move(*it));
  }
  redo_ = std::move(record.redo);
  history_bytes_ += record.redo_bytes;
}

// The frame around an edit: save, run, then keep or reverse. `op` returns whether the tree
// changed, not whether it did something; an operation that just moved the cursor returns false,
// and the move stays while the history is restored.
template <class Op>
bool MathEditor::change(Op&& op, bool keeps_selection) {
  // Copied before the operation runs, because a refused edit must bring back the cursor and the
  // selection as well as the tree.
  const Position cursor = cursor_;
  const std::optional<Position> anchor = anchor_;
  SnapRecord record = snap_recorded();
  const bool changed = op();
  // An edit ends the selection (an anchor left standing would select what
  // was just typed); restyling keeps it for the next style.
  if (!keeps_selection) anchor_.reset();
  if (!changed) {
    // Nothing changed in the tree: the history stays as it was (a cursor
    // move the operation made stands).
    roll_back(std::move(record));
    return false;
  }
  // Both conditions below matter. With the limit at 256, going from 256 to 257 is refused, while
  // an edit that brings a formula from 258 down to 257 is accepted.
  const std::uint32_t depth = latex_depth(root_);
  if (depth > kMaxDepth && depth > depth_) {
    // The text would nest deeper than the reader reads: part of the formula
    // would be lost on the next read. Put everything back.
    root_ = undo_.back().root;
    cursor_ = cursor;
    anchor_ = anchor;
    // Comes last, because the tree was just copied from the newest snapshot and this call may
    // remove that snapshot.
    roll_back(std::move(record));
    return false;
  }
  depth_ = depth;
  return true;
}

void MathEditor::restore(Snapshot snapshot) {
  // The caller has already taken the snapshot off its stack; here its bytes leave the total. The
  // anchor is dropped further down, since its path belonged to the tree being replaced.
  history_bytes_ -= snapshot.bytes;
  root_ = std::move(snapshot.root);
  cursor_ = std::move(snapshot.cursor);
  anchor_.reset();
  depth_ = latex_depth(root_);
}

bool MathEditor::undo() {
  while (!undo_.empty()) {
    Snapshot snapshot = std::move(undo_.back());
    undo_.pop_back();
    // A snapshot equal to the tree would make undo appear to do nothing, so it is discarded and
    // the next older one tried. Such snapshots can come from snap() or from restyling atoms with
    // the value they already had.
    if (snapshot.root == root_) {
      history_bytes_ -= snapshot.bytes;
      continue;
    }
    Snapshot current{std::move(root_), cursor_, 0};
    // Measured on current.root, because root_ has been moved from and holds no usable tree until
    // restore() fills it.
    current.bytes = tree_bytes(current.root);
    history_bytes_ += current.bytes;
    redo_.push_back(std::move(current));
    restore(std::move(snapshot));
    return true;
  }
  return false;
}

bool MathEditor::redo() {
  if (redo_.empty()) return false;
  Snapshot snapshot = std::move(redo_.back());
  redo_.pop_back();
  Snapshot current{std::move(root_), cursor_, 0};
  current.bytes = tree_bytes(current.root);
  // Restoring first takes the redone snapshot's bytes off the total, so the trimming in push_undo
  // does not count them. Snapshots dropped there are gone for good, as a redo is not rolled back.
  restore(std::move(snapshot));
  push_undo(std::move(current), nullptr);
  return true;
}

// ---- building blocks -------------------------------------------------------------

List MathEditor::take_selection() {
  const auto span = selection_span(anchor_, cursor_);
  // Cleared before the early returns, so the selection has ended even when nothing is taken.
  anchor_.reset();
  if (!span) return {};
  List* list = slot_mut(root_, span->path);
  if (list == nullptr || span->end > list->size()) return {};
  List taken(std::make_move_iterator(list->begin() + span->start),
             std::make_move_iterator(list->begin() + span->end));
  list->erase(list->begin() + span->start, list->begin() + span->end);
  // The old index may lie past the shortened list: after taking 2 to 5 with the cursor at 5, the
  // cursor goes to 2. An insertion that follows therefore lands where the selection stood.
  cursor_ = {span->path, span->start};
  return taken;
}

bool MathEditor::insert_struct_after(Atom atom) {
  List* list = cursor_list();
  if (list == nullptr) return false;
  // A cursor index past the end counts as the end of the list.
  const std::uint32_t at = std::min<std::uint32_t>(cursor_.index, static_cast<std::uint32_t>(list->size()));
  list->insert(list->begin() + at, std::move(atom));
  cursor_.index = at + 1;
  return true;
}

// The caller must name a slot that this atom really has, since the new path step is not checked.
// The cell number is 0, which for a matrix means the first cell.
bool MathEditor::insert_struct_enter(Atom atom, SlotKind kind) {
  List* list = cursor_list();
  if (list == nullptr) return false;
  const std::uint32_t at = std::min<std::uint32_t>(cursor_.index, static_cast<std::uint32_t>(list->size()));
  list->insert(list->begin() + at, std::move(atom));
  cursor_.path.push_back({at, 0, kind});
  cursor_.index = 0;
  return true;
}

bool MathEditor::delete_selection_inner() {
  if (!has_selection()) return false;
  return !take_selection().empty();
}

// ---- inserting ---------------------------------------------------------------------

// Frac, Sqrt, Root, Accent and Fenced: with a selection it moves into the
// structure's main list (the radicand, the body, the numerator) and the cursor
// steps over it (enters the denominator of a fraction); without one the cursor
// enters the empty main list.
bool MathEditor::insert_wrapping(Atom atom, SlotKind slot, bool selection_enters) {
  // Tested before the selection is taken, so a cursor that leads to no list does not cost the
  // selected atoms.
  if (cursor_list() == nullptr) return false;
  if (has_selection()) {
    // This also moves the cursor to the start of the selection, so the structure takes its place.
    List selected = take_selection();
    std::visit(
        [&](auto& f) {
          using F = std::remove_cvref_t<decltype(f)>;
          if constexpr (std::is_same_v<F, field::Frac>) {
            f.num = std::move(selected);
          } else if constexpr (std::is_same_v<F, field::Sqrt> || std::is_same_v<F, field::Root>) {
            f.radicand = std::move(selected);
          } else if constexpr (std::is_same_v<F, field::Fenced> || std::is_same_v<F, field::Accent>) {
            f.body = std::move(selected);
          }
        },
        atom.field);
    // Used for fractions: with "ab" selected the result is ab over an empty denominator, ready to
    // be typed.
    if (selection_enters) return insert_struct_enter(std::move(atom), SlotKind::Denominator);
    return insert_struct_after(std::move(atom));
  }
  return insert_struct_enter(std::move(atom), slot);
}

bool MathEditor::insert_frac() {
  return change([&] { return insert_wrapping(Atom(field::Frac{}), SlotKind::Numerator, true); });
}

bool MathEditor::insert_sqrt() {
  return change([&] { return insert_wrapping(Atom(field::Sqrt{}), SlotKind::Radicand, false); });
}

// The index is left empty and the cursor starts in the radicand.
bool MathEditor::insert_root() {
  return change([&] { return insert_wrapping(Atom(field::Root{}), SlotKind::Radicand, false); });
}

bool MathEditor::insert_accent(std::uint8_t kind) {
  return change([&] {
    field::Accent accent;
    accent.kind = kind;
    return insert_wrapping(Atom(std::move(accent)), SlotKind::AccentBody, false);
  });
}

// Does not call change() itself, because insert_char_inner uses it from inside a running change().
bool MathEditor::insert_fenced_inner(char32_t open, char32_t close) {
  field::Fenced fenced;
  fenced.open = open;
  fenced.close = close;
  return insert_wrapping(Atom(std::move(fenced)), SlotKind::FenceBody, false);
}

bool MathEditor::insert_fenced(char32_t open, char32_t close) {
  return change([&] { return insert_fenced_inner(open, close); });
}

bool MathEditor::insert_func(std::string_view name) {
  // Refused before change(), so a bad name leaves the selection and the history alone.
  if (!readable_function_name(name)) return false;
  return change([&] {
    if (cursor_list() == nullptr) return false;
    delete_selection_inner();
    return insert_struct_after(Atom(field::Func{std::string(name)}));
  });
}

bool MathEditor::insert_bigop(char32_t op) {
  return change([&] {
    if (cursor_list() == nullptr) return false;
    delete_selection_inner();
    Atom atom(field::BigOp{op});
    // Both limits exist from the start, though empty, so the cursor can enter the lower one at
    // once and reach the upper one by moving up.
    atom.sup.emplace();
    atom.sub.emplace();
    return insert_struct_enter(std::move(atom), SlotKind::Subscript);
  });
}

bool MathEditor::insert_matrix(std::uint32_t rows, std::uint32_t columns, std::uint8_t kind) {
  rows = std::max<std::uint32_t>(rows, 1);
  columns = std::max<std::uint32_t>(columns, 1);
  // Multiplied in 64 bits: 65536 * 65536 would wrap to 0 in 32 bits and pass the test.
  if (std::uint64_t{rows} * columns > kMaxNewCells) return false;
  return change([&] {
    if (cursor_list() == nullptr) return false;
    delete_selection_inner();
    field::Matrix matrix;
    matrix.kind = kind;
    matrix.rows.assign(rows, std::vector<List>(columns));
    return insert_struct_enter(Atom(std::move(matrix)), SlotKind::Cell);
  });
}

bool MathEditor::insert_latex(std::string_view text) {
  List atoms = parse(text);
  return change([&] {
    if (cursor_list() == nullptr) return false;
    const bool deleted = delete_selection_inner();
    // Text that yields no atoms acts as a plain delete of the selection, and the result says
    // whether that removed something.
    if (atoms.empty()) return deleted;
    // Fetched after the deletion, which may have moved the cursor to another list.
    List* list = cursor_list();
    const std::uint32_t at = std::min<std::uint32_t>(cursor_.index, static_cast<std::uint32_t>(list->size()));
    list->insert(list->begin() + at, std::make_move_iterator(atoms.begin()), std::make_move_iterator(atoms.end()));
    // Moving the atoms out leaves the vector's size as it was, so it still gives the number
    // inserted.
    cursor_.index = at + static_cast<std::uint32_t>(atoms.size());
    return true;
  });
}

// An opening bracket inserts a whole fence, or wraps the selection in one. A closing bracket at
// the end of a fence body, or a space at the end of a script, can just step out; those cases
// return false because the tree is unchanged. Other characters replace the selection.
bool MathEditor::insert_char_inner(char32_t c) {
  switch (c) {
    case U'(':
      return insert_fenced_inner(U'(', U')');
    case U'[':
      return insert_fenced_inner(U'[', U']');
    case U'{':
      return insert_fenced_inner(U'{', U'}');
    default:
      break;
  }
  const List* list = cursor_list();
  if (list == nullptr) return false;
  const bool at_end = cursor_.index >= list->size();
  if ((c == U')' || c == U']' || c == U'}') && at_end && !cursor_.path.empty() &&
      cursor_.path.back().kind == SlotKind::FenceBody) {
    const PathStep step = cursor_.path.back();
    const List* parent = slot_ref(root_, std::span(cursor_.path).first(cursor_.path.size() - 1));
    // The last path step names an atom in the parent list, found through the path without that
    // step. Both the atom number and the type are checked before the fence is used.
    const auto* fenced = parent != nullptr && step.atom < parent->size() ? (*parent)[step.atom].as<field::Fenced>()
                                                                          : nullptr;
    // The character has to be this fence's own closer: typing "]" at the end of a "(" ... ")" body
    // inserts it as an ordinary character.
    if (fenced != nullptr && fenced->close == c) {
      // The closing character the fence already draws: step out of it.
      cursor_.path.pop_back();
      cursor_.index = step.atom + 1;
      anchor_.reset();
      return false;
    }
  }
  // After typing 2 in the superscript of x, a space puts the cursor behind x with its script. Away
  // from the end of the script a space is inserted as a character.
  if (c == U' ' && at_end && !cursor_.path.empty() && is_script(cursor_.path.back().kind)) {
    // A copy, because pop_back destroys the step that is still needed for the new index.
    const PathStep step = cursor_.path.back();
    cursor_.path.pop_back();
    cursor_.index = step.atom + 1;
    anchor_.reset();
    return false;
  }
  delete_selection_inner();
  Atom atom(field::Char{c});
  return insert_struct_after(std::move(atom));
}

bool MathEditor::insert_char(char32_t c) {
  return change([&] { return insert_char_inner(c); });
}

bool MathEditor::insert_script_inner(bool superscript) {
  const SlotKind wanted = superscript ? SlotKind::Superscript : SlotKind::Subscript;
  if (cursor_list() == nullptr) return false;
  // Inside a script, asking for the same kind again just leaves it. Asking for the other kind
  // leaves it and goes on with the same base: from the superscript of atom 0 the index becomes 1,
  // the base below becomes 0, and the subscript of atom 0 is entered.
  if (!cursor_.path.empty() && is_script(cursor_.path.back().kind)) {
    const PathStep step = cursor_.path.back();
    cursor_.path.pop_back();
    cursor_.index = step.atom + 1;
    anchor_.reset();
    if (step.kind == wanted) return false;
  }
  anchor_.reset();
  List* list = cursor_list();
  if (list == nullptr) return false;
  bool changed = false;
  std::uint32_t base = std::min<std::uint32_t>(cursor_.index, static_cast<std::uint32_t>(list->size()));
  // The base is the atom before the cursor. At the start of a list there is none, so an empty atom
  // is inserted to carry the script.
  if (base == 0) {
    list->insert(list->begin(), Atom(field::Empty{}));
    changed = true;
  } else {
    --base;
  }
  // Taken after the possible insertion, which may move the atoms of the list.
  Atom& atom = (*list)[base];
  std::optional<List>& script = superscript ? atom.sup : atom.sub;
  if (!script) {
    script.emplace();
    changed = true;
  }
  // A script that already exists keeps its contents and is entered at its start; in that case
  // `changed` stays false and no undo step remains.
  cursor_.path.push_back({base, 0, wanted});
  cursor_.index = 0;
  return changed;
}

bool MathEditor::insert_script(bool superscript) {
  return change([&] { return insert_script_inner(superscript); });
}

// ---- deleting -----------------------------------------------------------------------

bool MathEditor::delete_selection() {
  return change([&] { return delete_selection_inner(); });
}

// Tries, in this order, the selection, the atom before the cursor, and then the edge of the slot.
// At an edge the cursor moves back to the partner slot or out of the structure, and the structure
// itself goes only when it is empty. Pure cursor moves return false.
bool MathEditor::backspace_inner() {
  if (has_selection()) return delete_selection_inner();
  anchor_.reset();
  List* list = cursor_list();
  if (list == nullptr) return false;
  if (cursor_.index > 0) {
    const std::uint32_t at = std::min<std::uint32_t>(cursor_.index, static_cast<std::uint32_t>(list->size()));
    if (at == 0) return false;
    // The atom goes whole, with its scripts and everything inside it: a backspace right after a
    // fraction removes the fraction.
    list->erase(list->begin() + (at - 1));
    cursor_.index = at - 1;
    return true;
  }
  if (cursor_.path.empty()) return false;
  const PathStep step = cursor_.path.back();
  // A separate copy, because cursor_ is reassigned below while the parent is still in use.
  Path parent_path(cursor_.path.begin(), cursor_.path.end() - 1);
  List* parent = slot_mut(root_, parent_path);
  if (parent == nullptr || step.atom >= parent->size()) return false;
  Atom& owner = (*parent)[step.atom];
  // The start of the denominator leads to the end of the numerator, so backspacing on empties both
  // parts before the fraction itself can go.
  if (step.kind == SlotKind::Denominator) {
    if (const auto* frac = owner.as<field::Frac>()) {
      cursor_.path.back().kind = SlotKind::Numerator;
      cursor_.index = static_cast<std::uint32_t>(frac->num.size());
      return false;
    }
  }
  // Likewise the start of the subscript leads to the end of the superscript, if the atom has one,
  // even an empty one.
  if (step.kind == SlotKind::Subscript && owner.sup) {
    cursor_.path.back().kind = SlotKind::Superscript;
    cursor_.index = static_cast<std::uint32_t>(owner.sup->size());
    return false;
  }
  // The cursor lands in front of the owner, an index that stays valid if the owner is erased next:
  // it then points at whatever followed.
  cursor_ = {std::move(parent_path), step.atom};
  if (atom_is_empty(owner)) {
    parent->erase(parent->begin() + step.atom);
    return true;
  }
  return false;
}

bool MathEditor::backspace() {
  return change([&] { return backspace_inner(); });
}

bool MathEditor::delete_fwd() {
  return change([&] {
    if (has_selection()) return delete_selection_inner();
    anchor_.reset();
    List* list = cursor_list();
    // At the end of a list nothing happens; unlike backspace, this does not leave the slot. After
    // an erase the index stays and stands before the next atom.
    if (list == nullptr || cursor_.index >= list->size()) return false;
    list->erase(list->begin() + cursor_.index);
    return true;
  });
}

// ---- moving ---------------------------------------------------------------------------

namespace {

// The index of the cursor among the positions, or none.
std::optional<std::size_t> find_position(const CaretPositions& positions, const Position& cursor) {
  for (std::size_t i = 0; i < positions.entries.size(); ++i) {
    const auto& e = positions.entries[i];
    if (e.index == cursor.index && same_path(positions.path(e), cursor.path)) return i;
  }
  return std::nullopt;
}

}  // namespace

// Steps through the flat sequence from collect_positions, so entering and leaving nested lists
// needs no special case here. The selection ends even when the cursor cannot move.
bool MathEditor::move_left() {
  anchor_.reset();
  const CaretPositions positions = collect_positions(root_);
  const auto at = find_position(positions, cursor_);
  // A cursor that matches no position stays where it is.
  if (!at || *at == 0) return false;
  const auto& e = positions.entries[*at - 1];
  const auto path = positions.path(e);
  cursor_ = {Path(path.begin(), path.end()), e.index};
  return true;
}

bool MathEditor::move_right() {
  anchor_.reset();
  const CaretPositions positions = collect_positions(root_);
  const auto at = find_position(positions, cursor_);
  // Written as a sum because size() - 1 would wrap around for an empty sequence.
  if (!at || *at + 1 >= positions.entries.size()) return false;
  const auto& e = positions.entries[*at + 1];
  const auto path = positions.path(e);
  cursor_ = {Path(path.begin(), path.end()), e.index};
  return true;
}

namespace {

// Three attempts in order: the partner slot of the same atom, a script of the atom before the
// cursor, then the list one level out. An attempt that finds no caret leaves the cursor untouched
// and the next one follows; with none left the result is false.
bool move_vertically(const List& root, const MathLayout& layout, Position& cursor, float x, bool up) {
  auto try_path = [&](const Path& path) {
    const auto index = nearest_x_caret(layout, path, x);
    if (!index) return false;
    cursor = {path, *index};
    return true;
  };
  if (!cursor.path.empty()) {
    const PathStep step = cursor.path.back();
    std::optional<SlotKind> partner;
    if (step.kind == SlotKind::Numerator && !up) partner = SlotKind::Denominator;
    if (step.kind == SlotKind::Denominator && up) partner = SlotKind::Numerator;
    if (step.kind == SlotKind::Superscript && !up) partner = SlotKind::Subscript;
    if (step.kind == SlotKind::Subscript && up) partner = SlotKind::Superscript;
    if (partner) {
      Path path = cursor.path;
      path.back().kind = *partner;
      // The partner may not exist. Moving down from the superscript of an atom without a subscript
      // fails here and ends up in the enclosing list if the next attempt fails too.
      if (slot_ref(root, path) != nullptr && try_path(path)) return true;
    }
  }
  if (cursor.index > 0) {
    const List* list = slot_ref(root, cursor.path);
    if (list != nullptr && cursor.index <= list->size()) {
      const Atom& before = (*list)[cursor.index - 1];
      // With the cursor behind x in x^2, moving up enters the superscript.
      if (up ? before.sup.has_value() : before.sub.has_value()) {
        Path path = cursor.path;
        path.push_back({cursor.index - 1, 0, up ? SlotKind::Superscript : SlotKind::Subscript});
        if (try_path(path)) return true;
      }
    }
  }
  // Goes out a single level, at the nearest x: up from a numerator reaches the list that holds the
  // fraction.
  if (!cursor.path.empty()) {
    Path path(cursor.path.begin(), cursor.path.end() - 1);
    if (try_path(path)) return true;
  }
  return false;
}

}  // namespace

bool MathEditor::move_up(const MathContext& context, float size) {
  anchor_.reset();
  // Laid out afresh because the caret's x, which the vertical move tries to keep, is not stored
  // with the cursor.
  const MathLayout laid = layout(context, size);
  const auto caret = find_caret(laid);
  if (!caret) return false;
  return move_vertically(root_, laid, cursor_, caret->x, true);
}

bool MathEditor::move_down(const MathContext& context, float size) {
  anchor_.reset();
  const MathLayout laid = layout(context, size);
  const auto caret = find_caret(laid);
  if (!caret) return false;
  return move_vertically(root_, laid, cursor_, caret->x, false);
}

bool MathEditor::set_cursor_to_point(const MathContext& context, float size, float x, float y) {
  // A NaN x would make the scores NaN, so that no comparison succeeds and the first stop wins
  // whatever the point was.
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  anchor_.reset();
  const MathLayout laid = layout(context, size);
  const CaretStop* best = nullptr;
  float best_score = 0;
  for (const CaretStop& stop : laid.carets) {
    const float dy = y < stop.top ? stop.top - y : (y > stop.bottom ? y - stop.bottom : 0.0f);
    // Vertical distance weighs four times as much as horizontal. The height term favours small
    // stops where several overlap: at a point within both, a stop 20 high and 3 away scores 3 + 2
    // = 5, one 10 high and 3.5 away scores 3.5 + 1 = 4.5, and the script-sized one wins.
    const float score = dy * 4 + std::fabs(x - stop.x) + 0.1f * std::max(stop.bottom - stop.top, 0.0f);
    // On equal scores the earlier stop stays.
    if (best == nullptr || score < best_score) {
      best = &stop;
      best_score = score;
    }
  }
  if (best == nullptr) return false;
  const auto path = laid.path(best->path);
  cursor_ = {Path(path.begin(), path.end()), best->index};
  return true;
}

// ---- selecting ---------------------------------------------------------------------------

bool MathEditor::select_left() {
  // The first selecting step fixes the anchor; later ones move just the cursor.
  if (!anchor_) anchor_ = cursor_;
  if (cursor_.index > 0) {
    --cursor_.index;
    return true;
  }
  if (cursor_.path.empty()) return false;
  const PathStep step = cursor_.path.back();
  cursor_.path.pop_back();
  // At the start of a nested list the cursor goes out to just before the atom that holds it, while
  // the anchor stays inside, so the two ends may lie in different lists.
  cursor_.index = step.atom;
  return true;
}

bool MathEditor::select_right() {
  if (!anchor_) anchor_ = cursor_;
  const List* list = cursor_list();
  if (list == nullptr) return false;
  if (cursor_.index < list->size()) {
    ++cursor_.index;
    return true;
  }
  if (cursor_.path.empty()) return false;
  const PathStep step = cursor_.path.back();
  cursor_.path.pop_back();
  // Goes out behind the owning atom, the mirror of select_left, which goes out in front of it.
  cursor_.index = step.atom + 1;
  return true;
}

// Selects the list the cursor is in, not the whole formula: inside a numerator it takes the
// numerator. An empty list leaves no selection.
void MathEditor::select_all() {
  const List* list = cursor_list();
  if (list == nullptr || list->empty()) {
    anchor_.reset();
    return;
  }
  anchor_ = Position{cursor_.path, 0};
  cursor_.index = static_cast<std::uint32_t>(list->size());
}

bool MathEditor::extend_to_point(const MathContext& context, float size, float x, float y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  if (!anchor_) anchor_ = cursor_;
  const MathLayout laid = layout(context, size);
  // The search stays in the anchor's list and goes by x alone, so a drag above or below the
  // formula still selects along that list.
  const auto index = nearest_x_caret(laid, anchor_->path, x);
  if (!index) return false;
  cursor_ = {anchor_->path, *index};
  return true;
}

// ---- styling -------------------------------------------------------------------------------

bool MathEditor::style_selection(std::uint8_t Atom::*byte, std::optional<std::uint8_t> value) {
  // Worked out before change(), so a call without a selection touches neither the history nor the
  // anchor.
  const auto span = selection_span(anchor_, cursor_);
  if (!span) return false;
  return change([&] {
    List* list = slot_mut(root_, span->path);
    if (list == nullptr || span->end > list->size()) return false;
    const std::span<Atom> atoms(list->data() + span->start, span->end - span->start);
    std::uint8_t v = 0;
    if (value) {
      v = *value;
    } else {
      // A toggle: off when every selected atom has it on, else on (the
      // inherited value counts as off).
      const bool all_on = std::all_of(atoms.begin(), atoms.end(), [&](const Atom& a) { return a.*byte == 1; });
      // The selected atoms decide, not the lists inside them, and a mixture turns everything on:
      // bytes 1 and 0 both become 1, and a second toggle makes both 0.
      v = all_on ? 0 : 1;
    }
    // Nested atoms are written too, so a style byte of their own cannot differ from the one just
    // chosen.
    set_byte_deep(atoms, byte, v);
    return true;
  }, true);
}

// The font is given by the caller; bold and italic pass no value, which makes style_selection
// toggle.
bool MathEditor::set_selection_font(std::uint8_t font) { return style_selection(&Atom::font, font); }
bool MathEditor::toggle_selection_bold() { return style_selection(&Atom::bold, std::nullopt); }
bool MathEditor::toggle_selection_italic() { return style_selection(&Atom::italic, std::nullopt); }

// ---- matrix ----------------------------------------------------------------------------------

bool MathEditor::matrix_op_inner(MatrixOp op) {
  // The path length serves as "no cell found", since it is no valid step number.
  std::size_t cell_step = cursor_.path.size();
  // Searched from the inner end, so the cursor may be deeper than the cell, as in a fraction
  // inside it, and with nested matrices the innermost one is changed. The form of the loop also
  // copes with an empty path.
  for (std::size_t i = cursor_.path.size(); i-- > 0;) {
    if (cursor_.path[i].kind == SlotKind::Cell) {
      cell_step = i;
      break;
    }
  }
  if (cell_step == cursor_.path.size()) return false;
  const PathStep step = cursor_.path[cell_step];
  List* list = slot_mut(root_, std::span(cursor_.path).first(cell_step));
  if (list == nullptr || step.atom >= list->size()) return false;
  auto* matrix = (*list)[step.atom].as<field::Matrix>();
  if (matrix == nullptr) return false;
  const std::size_t n = column_count(*matrix);
  if (n == 0) return false;
  // With 3 columns, cell 5 is row 1, column 2. The check for 0 columns above keeps these divisions
  // defined.
  const std::size_t r = step.cell / n;
  const std::size_t c = step.cell % n;
  // In a ragged matrix a number can name a cell its short row does not have.
  if (r >= matrix->rows.size() || c >= matrix->rows[r].size()) return false;
  if (op == MatrixOp::DeleteRow && matrix->rows.size() < 2) return false;
  if (op == MatrixOp::DeleteColumn && n < 2) return false;

  // Padding a ragged matrix (read from text) to full rows: refused when it
  // would create an unreasonable number of cells.
  std::size_t padding = 0;
  // Cannot go below zero, because n is the longest row: rows of 3 and 1 cells need 2 more.
  for (const auto& row : matrix->rows) padding += n - row.size();
  const std::size_t added = op == MatrixOp::AddRow ? n : (op == MatrixOp::AddColumn ? matrix->rows.size() : 0);
  if (padding + added > kMaxNewCells) return false;
  const std::uint64_t new_columns = op == MatrixOp::AddColumn ? n + 1 : (op == MatrixOp::DeleteColumn ? n - 1 : n);
  const std::uint64_t new_rows = op == MatrixOp::AddRow ? matrix->rows.size() + 1
                                                        : (op == MatrixOp::DeleteRow ? matrix->rows.size() - 1
                                                                                     : matrix->rows.size());
  if (new_rows * new_columns > UINT32_MAX) return false;  // cell indices must fit a path step
  // Done after the last refusal, so a refused operation leaves a ragged matrix as it was. From
  // here on each row has n cells, which the inserts and erases below rely on.
  for (auto& row : matrix->rows) row.resize(n);

  std::size_t row = r, column = c, columns = n;
  switch (op) {
    case MatrixOp::AddRow:
      matrix->rows.insert(matrix->rows.begin() + static_cast<std::ptrdiff_t>(r + 1), std::vector<List>(n));
      row = r + 1;
      break;
    case MatrixOp::DeleteRow:
      matrix->rows.erase(matrix->rows.begin() + static_cast<std::ptrdiff_t>(r));
      // Deleting the last of 3 rows has r = 2 and 2 rows left, so the cursor goes to row 1;
      // otherwise it stays at r, now the row that followed.
      row = std::min(r, matrix->rows.size() - 1);
      break;
    case MatrixOp::AddColumn:
      for (auto& cells : matrix->rows) cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(c + 1), List{});
      column = c + 1;
      columns = n + 1;
      break;
    case MatrixOp::DeleteColumn:
      for (auto& cells : matrix->rows) cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(c));
      // n is still the old count, so the last remaining column is n - 2.
      column = std::min(c, n - 2);
      columns = n - 1;
      break;
  }
  // Steps below the cell are cut off, as they may lead into a cell that was deleted or is no
  // longer the current one.
  cursor_.path.resize(cell_step + 1);
  // Numbered with the new column count: adding a column at row 1, column 1 of a 3-column matrix
  // gives 1 * 4 + 2 = 6. With the old count the number would point at another cell.
  cursor_.path.back().cell = static_cast<std::uint32_t>(row * columns + column);
  cursor_.index = 0;
  anchor_.reset();
  return true;
}

bool MathEditor::matrix_op(MatrixOp op) {
  return change([&] { return matrix_op_inner(op); });
}

}  // namespace math::edit
