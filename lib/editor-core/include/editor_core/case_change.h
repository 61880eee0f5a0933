// Title and sentence case over the Turkish letter case of case_mapping.h,
// the mapping of a text by a case-change mode and the character data of
// the run under an offset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor_core/spans.h"
#include "udf_model/document.h"

namespace editor_core {

// The case-change modes of Editor::change_case; any other value is upper.
enum class CaseMode : std::uint8_t { Upper = 0, Lower = 1, Title = 2, Sentence = 3, Toggle = 4 };

// Every character after white space (or at the start) upper-cased, every
// other one lower-cased: a quote or bracket after a space takes the
// capital's place.
std::u32string tr_title(std::u32string_view text);
// The first letter or digit of the text and after each ".", "!", "?" or
// line feed upper-cased, everything else lower-cased.
std::u32string tr_sentence(std::u32string_view text);
// The text mapped by a mode number (values past Toggle map as Upper).
std::u32string map_case(std::uint8_t mode, std::u32string_view text);

// The style and attributes of a text run.
struct CharData {
  udf_model::CharStyle style;
  udf_model::AttrMap attrs;
};

namespace char_data_at {
// The last text run in walk order (at any depth) with start <= offset < end
// replaces `out`; `out` stays as it was when none covers the offset.
void walk(const std::vector<udf_model::Element>& elements, Offset offset, std::optional<CharData>& out);
}  // namespace char_data_at

}  // namespace editor_core
