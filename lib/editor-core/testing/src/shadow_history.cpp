/*
 * Keeps a second undo history made of full snapshots beside the editor's own, fed by the editor's
 * probe callbacks. Before an undo or redo the shadow moves its own entry into expected_ and stores
 * the current state on the opposite stack; on_restored then compares the editor's result with that
 * copy. The first mismatch stays in error_, while compare_costs tests counts, costs and group
 * state on request.
 */
#include "editor_core/testing/shadow_history.h"

#include <limits>

namespace editor_core::testing {

ShadowHistory::ShadowHistory(Editor& editor) : editor_(editor) { editor_.history_probe = this; }

ShadowHistory::~ShadowHistory() {
  // Clears the pointer only if it still refers to this object, so a probe attached later stays in
  // place.
  if (editor_.history_probe == this) editor_.history_probe = nullptr;
}

std::size_t ShadowHistory::full_cost(const Snapshot& state) {
  return add_sat(snapshot_cost::text_bytes(state.text), snapshot_cost::walk(state.elements));
}

// Names the first part that differs, from text down to region, or returns empty when the states
// agree.
std::string ShadowHistory::difference(const Snapshot& expected, const Snapshot& actual) {
  if (expected.text != actual.text) return "metin";
  if (expected.elements.size() != actual.elements.size())
    return "öğe sayısı " + std::to_string(expected.elements.size()) + " yerine " +
           std::to_string(actual.elements.size());
  for (std::size_t i = 0; i < expected.elements.size(); ++i)
    if (expected.elements[i] != actual.elements[i]) return "öğe " + std::to_string(i);
  if (expected.page != actual.page) return "sayfa biçimi";
  if (expected.styles != actual.styles) return "biçem listesi";
  if (expected.anchor != actual.anchor || expected.caret != actual.caret) return "seçim";
  if (expected.region != actual.region) return "bölge";
  return {};
}

void ShadowHistory::on_snapshot(const Editor& editor) {
  if (depth_ > 0) {
    // Only the first snapshot of a group counts. Undo leaves the flag set, so a group whose entry
    // was undone records no second one.
    if (group_snapshotted_) return;
    group_snapshotted_ = true;
  }
  undo_.push_back(editor.capture());
  redo_.clear();
  const std::size_t cost = full_cost(undo_.back());
  cost_ = add_sat(cost_, cost);
  costs_.push_back(cost);
  // Drops the oldest entries until both limits hold, but keeps the newest even when it alone
  // exceeds the budget.
  while (undo_.size() > 1 && (undo_.size() > kUndoEntryLimit || cost_ > kUndoCostBudget)) {
    undo_.pop_front();
    cost_ = sub_sat(cost_, costs_.front());
    costs_.pop_front();
  }
}

void ShadowHistory::on_undo(const Editor& editor) {
  // Cleared first, so an undo on an empty stack leaves no expectation and on_restored reports any
  // restore that follows.
  expected_.reset();
  if (undo_.empty()) return;
  expected_ = std::move(undo_.back());
  undo_.pop_back();
  cost_ = sub_sat(cost_, costs_.back());
  costs_.pop_back();
  // Has to run before the editor restores anything, or the redo entry would hold the state being
  // returned to.
  redo_.push_back(editor.capture());
}

void ShadowHistory::on_redo(const Editor& editor) {
  expected_.reset();
  if (redo_.empty()) return;
  expected_ = std::move(redo_.back());
  redo_.pop_back();
  Snapshot now = editor.capture();
  // An entry returning to the undo stack is priced anew, because redo entries carry no stored
  // cost.
  const std::size_t cost = full_cost(now);
  cost_ = add_sat(cost_, cost);
  costs_.push_back(cost);
  undo_.push_back(std::move(now));
}

void ShadowHistory::on_open_group() {
  if (depth_ != std::numeric_limits<std::uint32_t>::max()) ++depth_;
}

void ShadowHistory::on_close_group() {
  const std::uint32_t before = depth_;
  if (depth_ > 0) --depth_;
  // Closing the outermost group, or closing with none open, lets the next group take a snapshot
  // again.
  if (before <= 1) group_snapshotted_ = false;
}

void ShadowHistory::on_restored(const Editor& editor) {
  if (!expected_) {
    if (error_.empty()) error_ = "gölge geçmişte kayıt yokken geri alındı ya da yinelendi";
    return;
  }
  const std::string diff = difference(*expected_, editor.capture());
  if (!diff.empty() && error_.empty()) error_ = "geri yüklenen durum tam kopyadan farklı: " + diff;
  expected_.reset();
}

std::string ShadowHistory::compare_costs() const {
  if (editor_.undo_count() != undo_.size())
    return "geri alma kayıt sayısı " + std::to_string(editor_.undo_count()) + ", gölge " + std::to_string(undo_.size());
  if (editor_.redo_count() != redo_.size())
    return "yineleme kayıt sayısı " + std::to_string(editor_.redo_count()) + ", gölge " + std::to_string(redo_.size());
  if (editor_.undo_cost() != cost_) return "geri alma maliyeti gölgeden farklı";
  // Compares both lengths as well as the values, in order from the oldest entry.
  if (!std::equal(costs_.begin(), costs_.end(), editor_.undo_costs().begin(), editor_.undo_costs().end()))
    return "kayıt maliyetleri gölgeden farklı";
  if (editor_.group_depth() != depth_ || editor_.group_snapshotted() != group_snapshotted_)
    return "grup durumu gölgeden farklı";
  return {};
}

}  // namespace editor_core::testing
