// Letter case with the Turkish rules: i and İ are the dotted pair, ı and I
// the dotless one; every other character takes its full default mapping
// (base/unicode.h), one character at a time, with no look at its
// neighbours. Results can be longer than the input ("ß" upper-cases to
// "SS"): callers that keep offsets use the result's own length.
#pragma once

#include <string>
#include <string_view>

namespace editor_core {

// i becomes İ, ı becomes I, everything else its full upper-case mapping.
std::u32string tr_upper(std::u32string_view text);
// I becomes ı, İ becomes i, everything else its lower-case mapping (a
// capital sigma always becomes σ).
std::u32string tr_lower(std::u32string_view text);
// Each character upper-cased when that changes it, lower-cased otherwise.
std::u32string tr_toggle(std::u32string_view text);

// The same mappings appended for one character.
void append_tr_upper(std::u32string& out, char32_t c);
void append_tr_lower(std::u32string& out, char32_t c);

}  // namespace editor_core
