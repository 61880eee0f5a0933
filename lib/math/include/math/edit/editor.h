// The structural formula editor: the user types into the formula tree rather
// than into its text. Positions are (path, index) pairs into the tree's lists;
// the view, pointing and vertical movement use the typesetter's caret stops.
//
// Every operation that changes the formula first takes an undo snapshot and
// ends the selection (restyling keeps it). An
// operation after which the written text would nest deeper than the reader
// reads (math::kMaxDepth, counted as the writer nests its output) does
// nothing at all: the tree, the cursor and the history stay as they were, so
// the formula always survives being written and read back.
//
// The undo history keeps whole copies of the tree: at most kMaxUndo of them,
// and fewer when their total size passes kHistoryBudget (the oldest go first;
// the newest is always kept).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "math/atom.h"
#include "math/layout.h"

namespace math::edit {

// A place between atoms: before atom `index` of the list at `path` (index =
// length: after its last atom).
struct Position {
  Path path;
  std::uint32_t index = 0;

  friend bool operator==(const Position&, const Position&) = default;
};

// Whole atoms [start, end) of the list at `path`.
struct Selection {
  Path path;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// The list a path names, or null when a step does not match the tree: an
// atom index past its list, a slot its atom does not have (Body needs a
// Group, Numerator and Denominator a Frac, Radicand a Sqrt or a Root, Index a
// Root, FenceBody a Fenced, AccentBody an Accent, Superscript and Subscript a
// present script), or a Cell whose index, divided by the column count (the
// longest row), is not a row of the matrix with that many cells.
const List* slot_ref(const List& root, std::span<const PathStep> path);
List* slot_mut(List& root, std::span<const PathStep> path);

// The atoms between an anchor and the cursor, always within one list: where
// the two stand in different lists, the innermost list holding both, with a
// side that lies deeper counting as the whole atom that contains it. None
// without an anchor or when the span is empty. (Whether the span still lies
// inside the tree is the caller's to check.)
std::optional<Selection> selection_span(const std::optional<Position>& anchor, const Position& cursor);

// Every caret position in document order, the order of left and right
// movement: for each list its position 0, then for each atom the positions
// of its slots (field lists, matrix cells row by row, superscript,
// subscript) and the position after it. Paths are stored once per list.
struct CaretPositions {
  struct Entry {
    PathRef path;
    std::uint32_t index = 0;
  };
  std::vector<PathStep> steps;
  std::vector<Entry> entries;

  std::span<const PathStep> path(const Entry& entry) const {
    return std::span<const PathStep>(steps).subspan(entry.path.offset, entry.path.count);
  }
};
CaretPositions collect_positions(const List& root);

// The index of the caret stop of the list at `path` whose x is nearest to
// `x` (the earlier stop on ties); none when the list has no stops.
std::optional<std::uint32_t> nearest_x_caret(const MathLayout& layout, std::span<const PathStep> path, float x);

// Matrix operations of matrix_op.
enum class MatrixOp : std::uint8_t { AddRow = 0, DeleteRow = 1, AddColumn = 2, DeleteColumn = 3 };

// Snapshots the history keeps at most, and the size (in bytes of tree) past
// which the oldest are dropped.
inline constexpr std::size_t kMaxUndo = 200;
inline constexpr std::size_t kHistoryBudget = std::size_t{32} << 20;
// Cells a matrix operation or insertion may create at once: padding a
// ragged matrix to its longest row, or a new matrix.
inline constexpr std::size_t kMaxNewCells = 65536;

class MathEditor {
 public:
  // An empty formula, the cursor in it.
  MathEditor() = default;
  // The formula of `text`, the cursor at its end.
  static MathEditor from_latex(std::string_view text);

  const List& root() const { return root_; }
  const Position& cursor() const { return cursor_; }
  const std::optional<Position>& anchor() const { return anchor_; }
  std::size_t undo_depth() const { return undo_.size(); }
  std::size_t redo_depth() const { return redo_.size(); }

  std::string to_latex() const;
  // The selected atoms as formula text; empty without a selection.
  std::string selected_latex() const;

  // The formula laid out at `size` from the top-level list.
  MathLayout layout(const MathContext& context, float size) const;
  // The caret stop at the cursor, and the selection's rectangle (left, right,
  // top, bottom) over the stops of its list.
  std::optional<CaretStop> find_caret(const MathLayout& layout) const;
  struct Rect {
    float left = 0, right = 0, top = 0, bottom = 0;
  };
  std::optional<Rect> selection_rect(const MathLayout& layout) const;

  // ---- inserting (each answers whether the formula changed) ------------------
  bool insert_char(char32_t c);
  bool insert_frac();
  bool insert_sqrt();
  bool insert_root();
  // A superscript (true) or subscript on the atom before the cursor; the same
  // key inside a script of that kind leaves it.
  bool insert_script(bool superscript);
  bool insert_bigop(char32_t op);
  // Refused for a name the reader would not read back as this function:
  // empty, not ASCII letters, or a command or symbol name of the language.
  bool insert_func(std::string_view name);
  bool insert_accent(std::uint8_t kind);
  bool insert_fenced(char32_t open, char32_t close);
  bool insert_matrix(std::uint32_t rows, std::uint32_t columns, std::uint8_t kind);
  bool insert_latex(std::string_view text);

  // ---- deleting --------------------------------------------------------------
  bool backspace();
  bool delete_fwd();
  bool delete_selection();

  // ---- moving (the answers say whether the cursor moved) ---------------------
  bool move_left();
  bool move_right();
  bool move_up(const MathContext& context, float size);
  bool move_down(const MathContext& context, float size);
  // The caret stop nearest to a layout point; false for a point that is not
  // finite.
  bool set_cursor_to_point(const MathContext& context, float size, float x, float y);

  // ---- selecting -------------------------------------------------------------
  bool select_left();
  bool select_right();
  void select_all();
  bool extend_to_point(const MathContext& context, float size, float x, float y);
  bool has_selection() const { return selection_span(anchor_, cursor_).has_value(); }

  // ---- styling the selection (answers whether there was one) -----------------
  bool set_selection_font(std::uint8_t font);
  bool toggle_selection_bold();
  bool toggle_selection_italic();

  // ---- matrix (answers whether the matrix changed) ---------------------------
  bool matrix_add_row() { return matrix_op(MatrixOp::AddRow); }
  bool matrix_del_row() { return matrix_op(MatrixOp::DeleteRow); }
  bool matrix_add_col() { return matrix_op(MatrixOp::AddColumn); }
  bool matrix_del_col() { return matrix_op(MatrixOp::DeleteColumn); }
  // The innermost matrix around the cursor: its cells padded to the longest
  // row (refused when that would create more than kMaxNewCells), then the
  // row or column at the cursor added after it or removed.
  bool matrix_op(MatrixOp op);

  // ---- history ---------------------------------------------------------------
  bool undo();
  bool redo();

  // ---- building blocks of the operations ---------------------------------------
  // Pushes the current tree and cursor onto the undo list unless the newest
  // snapshot holds an equal tree; a push empties the redo list.
  void snap();
  // Removes the selected atoms from their list and answers them; the cursor
  // stays where they began, without an anchor.
  List take_selection();
  // Puts an atom at the cursor and steps over it, or enters its slot `kind`
  // (cell 0 of a matrix); false when the cursor does not resolve.
  bool insert_struct_after(Atom atom);
  bool insert_struct_enter(Atom atom, SlotKind kind);

 private:
  struct Snapshot {
    List root;
    Position cursor;
    std::size_t bytes = 0;
  };
  // What snap() changed, so that a refused operation can put it back.
  struct SnapRecord {
    bool pushed = false;
    std::vector<Snapshot> dropped;  // oldest first
    std::deque<Snapshot> redo;
    std::size_t redo_bytes = 0;
  };

  // Runs one changing operation: snapshot, the operation, then the depth
  // check. An operation that changes no atom leaves the history as it was
  // (its cursor move stands); one refused for depth leaves everything as it
  // was. Afterwards the anchor is gone unless `keeps_selection` (restyling
  // keeps the selection for the next style).
  template <class Op>
  bool change(Op&& op, bool keeps_selection = false);
  SnapRecord snap_recorded();
  void roll_back(SnapRecord record);
  void trim_history(std::vector<Snapshot>* dropped);
  void push_undo(Snapshot snapshot, std::vector<Snapshot>* dropped);

  bool delete_selection_inner();
  bool insert_char_inner(char32_t c);
  bool insert_fenced_inner(char32_t open, char32_t close);
  bool insert_wrapping(Atom atom, SlotKind slot, bool selection_enters);
  bool backspace_inner();
  bool insert_script_inner(bool superscript);
  bool matrix_op_inner(MatrixOp op);
  bool style_selection(std::uint8_t Atom::*byte, std::optional<std::uint8_t> value);
  List* cursor_list() { return slot_mut(root_, cursor_.path); }
  const List* cursor_list() const { return slot_ref(root_, cursor_.path); }
  void restore(Snapshot snapshot);

  List root_;
  Position cursor_;
  std::optional<Position> anchor_;
  std::deque<Snapshot> undo_;
  std::deque<Snapshot> redo_;
  std::size_t history_bytes_ = 0;  // undo and redo together
  std::uint32_t depth_ = 1;        // latex_depth(root_)
};

// Bytes a tree holds on the heap, counted the same way natively and in the
// module: atoms, list and row buffers and function names.
std::size_t tree_bytes(const List& list);

}  // namespace math::edit
