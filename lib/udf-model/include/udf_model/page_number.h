// The page-number setting of a header or footer, its `pageNumber-spec`
// attribute: "BSP32_" followed by the setting's bits as an unsigned 32-bit
// decimal. What the bits mean belongs to the layout and the editor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace udf_model::page_number {

inline constexpr std::string_view kSpecAttribute = "pageNumber-spec";
inline constexpr std::string_view kSpecPrefix = "BSP32_";

// The bits of a spec: the prefix, then an optional "+" and one or more digits
// whose value fits 32 bits. Anything else gives none.
std::optional<std::uint32_t> parse(std::string_view spec);

// The `pageNumber-spec` text of `bits`, which `parse` reads back.
std::string format(std::uint32_t bits);

}  // namespace udf_model::page_number
