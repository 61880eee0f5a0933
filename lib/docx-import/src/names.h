// Element names as the converters compare them.
#pragma once

#include <string_view>

namespace docx_import::detail {

// The part of a qualified name after its first ":" (the whole name when it
// has none).
inline std::string_view local_part(std::string_view qualified) {
  const std::size_t colon = qualified.find(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// The old formatting a tracked change keeps beside the current one.
inline bool is_formatting_change(std::string_view local) {
  if (!local.ends_with("PrChange")) return false;
  const std::string_view owner = local.substr(0, local.size() - 8);
  return owner == "r" || owner == "p" || owner == "sect" || owner == "tbl" || owner == "tr" || owner == "tc";
}

}  // namespace docx_import::detail
