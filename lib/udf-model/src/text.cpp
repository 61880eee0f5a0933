#include "udf_model/text.h"

#include "base/utf8.h"

namespace udf_model {

bool is_white_space(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  if (c < 0x85) return false;
  switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t first = text.size();
  std::size_t last_end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    if (!is_white_space(base::next_scalar(text, pos))) {
      if (first == text.size()) first = start;
      last_end = pos;
    }
  }
  if (first == text.size()) return text.substr(text.size());
  return text.substr(first, last_end - first);
}

std::string xml_unescape(std::string_view text) {
  // The five entities never overlap and none of their replacements can form
  // another, so one pass gives the same text as replacing each entity over
  // the whole text in turn with "&amp;" last.
  struct Entity {
    std::string_view name;  // after the "&"
    char replacement;
  };
  static constexpr Entity kEntities[] = {
      {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}, {"amp;", '&'}};

  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  for (std::size_t amp; (amp = text.find('&', i)) != std::string_view::npos;) {
    out.append(text, i, amp - i);
    const std::string_view rest = text.substr(amp + 1);
    i = amp + 1;
    char replacement = '&';
    for (const auto& entity : kEntities) {
      if (rest.starts_with(entity.name)) {
        replacement = entity.replacement;
        i += entity.name.size();
        break;
      }
    }
    out += replacement;
  }
  out.append(text, i);
  return out;
}

}  // namespace udf_model
