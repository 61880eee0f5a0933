// Storage of the undo and redo histories. An entry does not copy the
// document: it keeps the selection and the state's cost at its snapshot and
// a journal of what every later change replaced (old top-level elements, old
// text, exact offset shifts, old values of one attribute, the old page format
// or styles). Undo replays a journal backwards, putting the old values back,
// and the values it takes out form the redo entry's journal, and the other
// way round.
//
// Only the Editor writes here (editor.h); the types are public so that an
// Editor stays a plain value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "editor_core/function_ref.h"
#include "udf_model/document.h"

namespace editor_core {

using udf_model::Offset;

namespace journal {

// The text [at, at + inserted) replaced `removed`.
struct Text {
  Offset at = 0;
  std::u32string removed;
  Offset inserted = 0;
};
// The top-level elements [first, first + inserted) replaced `removed`.
struct Elements {
  std::size_t first = 0;
  std::vector<udf_model::Element> removed;
  std::size_t inserted = 0;
};
// Every inline start inside the top-level elements [first, last) moved by
// exactly `delta` (no start saturated; such elements are kept as Elements).
struct Shift {
  std::size_t first = 0;
  std::size_t last = 0;
  std::int64_t delta = 0;
};
struct Page {
  udf_model::PageFormat removed;
};
struct Styles {
  std::vector<udf_model::NamedStyle> removed;
};
// The attribute `key` of single attribute maps held `removed` (none: the map
// did not have it). A map is named by its top-level element and its place in
// for_each_attr_map's order, so that a change to a few paragraphs of a large
// table or of a whole document keeps only those values, not copies of the
// elements.
struct Attr {
  struct Item {
    std::size_t element = 0;
    std::size_t map = 0;
    std::optional<std::string> removed;
  };
  std::string key;
  std::vector<Item> items;  // in the order the changes happened
};

using Step = std::variant<Text, Elements, Shift, Page, Styles, Attr>;

}  // namespace journal

struct HistoryEntry {
  std::vector<journal::Step> steps;  // in the order the changes happened
  Offset anchor = 0;
  Offset caret = 0;
  std::uint8_t region = 0;
  std::uint64_t state_cost = 0;  // the cost of the state this entry restores
  std::size_t bytes = 0;         // what the steps hold, as counted by step_bytes
};

// An estimate of the heap memory a step holds, for the history's own count.
std::size_t step_bytes(const journal::Step& step);
std::size_t element_bytes(const udf_model::Element& element);

// Every attribute map inside a top-level element, in a fixed order: a
// paragraph's own, then its inlines' in order; a table's, then per row the
// row's and per cell the cell's and its elements'; a container's, then its
// children's. `text` is true for the maps of paragraphs and text runs.
void for_each_attr_map(udf_model::Element& element, FnRef<void(udf_model::AttrMap& attrs, bool text)> visit);
// Puts the step's old values into `elements`, last item first, keeping the
// values it replaces, so that the step becomes the one that goes the other
// way. An item whose map is not there is left alone (replaying an entry
// backwards restores the state each item was recorded in, so it always is).
void swap_attribute_values(std::vector<udf_model::Element>& elements, journal::Attr& step);

class History {
 public:
  std::deque<HistoryEntry> undo;  // oldest first
  std::deque<std::size_t> undo_costs;
  std::size_t undo_cost = 0;
  std::vector<HistoryEntry> redo;  // most recently undone last
  std::uint32_t group_depth = 0;
  bool group_snapshotted = false;

  // The bytes all entries hold.
  std::size_t bytes() const { return bytes_; }
  void add_bytes(std::size_t n) { bytes_ += n; }
  void sub_bytes(std::size_t n) { bytes_ = n > bytes_ ? 0 : bytes_ - n; }
  bool recording() const { return !undo.empty() || !redo.empty(); }

  // Appends a step to an entry's journal, merging it with an earlier step of
  // the same entry where the result restores the same state: adjacent text
  // changes, shifts of the same elements, and a second copy of an element
  // whose older copy is kept already.
  void append(HistoryEntry& entry, journal::Step step);
  // Appends one old attribute value, into the entry's last step when that is
  // an Attr step of the same key (its items replay in reverse order, so the
  // merged step restores what the separate ones would).
  void append_attr(HistoryEntry& entry, std::string_view key, journal::Attr::Item item);
  // Whether the entry already keeps the top-level element `index` as it was
  // before every later step that touches it, so another copy is not needed.
  static bool keeps_element(const HistoryEntry& entry, std::size_t index);

 private:
  // Replaces `before` of the entry's count by `after`, here and in bytes().
  void recount(HistoryEntry& entry, std::size_t before, std::size_t after);
  std::size_t bytes_ = 0;
};

}  // namespace editor_core
