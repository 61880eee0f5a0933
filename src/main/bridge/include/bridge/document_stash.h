// The document the page handed over for output (previews, printing, PDF):
// one buffer per process. Every reader works on its own copy, so a new
// stash that arrives while a print runs does not disturb it.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavrin_app {

inline constexpr std::string_view kNothingStashed = "belge saklanmadı (önce stash_doc)";

class DocumentStash {
 public:
  // Replaces the whole content with a copy of `bytes`; answers its length.
  std::size_t replace(std::span<const std::uint8_t> bytes);
  // A copy of the stashed bytes, or kNothingStashed when it is empty.
  base::Result<std::vector<std::uint8_t>> copy() const;
  // Empties it (after a successful PDF export).
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::uint8_t> bytes_;
};

DocumentStash& process_document_stash();

}  // namespace tavrin_app
