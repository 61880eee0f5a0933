// The stash: the document bytes the page hands over before it asks for
// previews, a print or a PDF file. One per process (one window); every
// reader takes its own copy, so a new stash never disturbs work on the old.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavrin_app {

inline constexpr std::string_view kEmptyStashError = "belge saklanmadı (önce stash_doc)";

// Replaces the stash with a copy of the bytes; answers how many it holds.
// An empty body empties it.
std::uint64_t stash_doc(std::span<const std::uint8_t> bytes);

// A copy of the stashed bytes, or kEmptyStashError.
base::Result<std::vector<std::uint8_t>> stashed_doc_bytes();

// Empties the stash (a PDF export does, once its file is made).
void empty_stash();

}  // namespace tavrin_app
