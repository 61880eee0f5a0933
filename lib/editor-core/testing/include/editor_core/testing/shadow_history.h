// A history of full copies that follows the undo rules step by step beside
// an editor's real history: after every undo and redo the editor's state must
// equal the copy, and the entry costs must agree. It catches changes to the
// document that bypass the editor's rule for changing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "editor_core/editor.h"

namespace editor_core::testing {

class ShadowHistory : public HistoryProbe {
 public:
  // Attaches itself to the editor until destroyed.
  explicit ShadowHistory(Editor& editor);
  ~ShadowHistory() override;
  ShadowHistory(const ShadowHistory&) = delete;
  ShadowHistory& operator=(const ShadowHistory&) = delete;

  void on_snapshot(const Editor& editor) override;
  void on_undo(const Editor& editor) override;
  void on_redo(const Editor& editor) override;
  void on_open_group() override;
  void on_close_group() override;
  void on_restored(const Editor& editor) override;

  // The first disagreement after an undo or redo, or empty.
  const std::string& error() const { return error_; }
  // Whether the counts and costs of both histories agree now; empty if so.
  std::string compare_costs() const;

  static std::size_t full_cost(const Snapshot& state);
  // Names the first field in which two states differ, or gives empty.
  static std::string difference(const Snapshot& expected, const Snapshot& actual);

 private:
  Editor& editor_;
  std::deque<Snapshot> undo_;
  std::deque<std::size_t> costs_;
  std::size_t cost_ = 0;
  std::vector<Snapshot> redo_;
  std::uint32_t depth_ = 0;
  bool group_snapshotted_ = false;
  std::optional<Snapshot> expected_;
  std::string error_;
};

}  // namespace editor_core::testing
