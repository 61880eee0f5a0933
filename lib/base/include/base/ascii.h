// ASCII-only text comparisons, for names whose meaningful part is ASCII
// (file name endings, scheme names).
#pragma once

#include <string_view>

namespace base {

// Whether `text` ends with `lower_suffix` (given in lower case), ASCII
// letters compared without regard to case: file name endings such as ".docx".
bool ends_with_ascii_nocase(std::string_view text, std::string_view lower_suffix);

}  // namespace base
