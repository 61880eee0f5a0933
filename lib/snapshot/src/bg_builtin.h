// The built-in background images: complete image files in the program's
// read-only data, natively only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace snapshot::detail {

std::optional<std::span<const std::uint8_t>> builtin_bg_module(std::string_view id);

}  // namespace snapshot::detail
