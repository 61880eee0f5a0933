// The engine module carries no background images: the page fetches the one
// its document uses and registers it.
#include "bg_builtin.h"

namespace snapshot::detail {

std::optional<std::span<const std::uint8_t>> builtin_bg_module(std::string_view) { return std::nullopt; }

}  // namespace snapshot::detail
