// Random edits through the editing engine, for the relayout's property test
// and fuzzer: typing, Enter, Backspace joins, deleting a selection over
// pages, table rows and columns, list toggles and text-list renumbering,
// page breaks, replacing every match, entering the header or footer, undo
// and redo.
#pragma once

#include <cstdint>
#include <string>

#include "editor_core/editor.h"
#include "layout/caret_index.h"

namespace relayout_test {

// Where the choices come from: a seeded generator or a fuzzer's bytes.
class Chooser {
 public:
  virtual ~Chooser() = default;
  // A number in [0, n); 0 when n is 0.
  virtual std::uint32_t below(std::uint32_t n) = 0;
};

class Rng final : public Chooser {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  std::uint32_t below(std::uint32_t n) override {
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return n == 0 ? 0 : static_cast<std::uint32_t>(z % n);
  }

 private:
  std::uint64_t state_;
};

// One random edit; `region` is the region (0 body, 1 header, 2 footer) that
// is now and then entered and typed into. Describes what it did.
std::string random_edit(editor_core::Editor& editor, Chooser& choose, std::uint8_t region);

// What an index carried from relayout to relayout answers that one built
// afresh does not: the caret, line ends, up and down moves and clicks at
// every line, and selections over stretches of lines. Empty when none.
std::string different_answers(const layout::CaretIndex& carried, const layout::CaretIndex& fresh);

}  // namespace relayout_test
