// The text forms of attribute values in content.xml, one function per rule,
// shared by the reader and the writer so that both sides agree.
#pragma once

#include "base/number_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "udf_model/offset.h"

namespace udf_model {

// Numbers (margins, indents, sizes, tab positions). A value without a
// fraction is written as a plain integer ("20", "-3", and "0" for negative
// zero), any other as the shortest decimal that reads back to the same value
// at its own precision ("42.52", "0.0001"); never an exponent, so 1e20 is
// written with all its digits. Values the file cannot hold are mapped to
// ones it can: NaN to "0", infinities to the largest finite value of their
// sign and precision.
std::string format_number(double value);
std::string format_number(float value);
void append_number(std::string& out, double value);
void append_number(std::string& out, float value);

// Integers (offsets, codes, counts) are plain decimal.
using base::append_decimal;

// value × 1000 (at single precision) rounded half away from zero, saturating
// at the 64-bit range, NaN giving 0. Lengths whose thousandths round to 0
// count as 0 and are left out on writing; sizes compare by it.
std::int64_t thousandths(float value);

// A page length (64-bit) or any other length (32-bit): an optional sign and
// a decimal or exponent form of a finite number, no white space. Infinities,
// NaN and values beyond the type's range give none.
std::optional<double> parse_page_length(std::string_view text);
std::optional<float> parse_length(std::string_view text);

// Flags are written only when set, as "true"; on reading exactly "true" is
// true and every other value false.
inline constexpr std::string_view kTrue = "true";
constexpr bool parse_flag(std::string_view text) { return text == kTrue; }

// Unsigned decimals: an optional "+", then digits only, fitting the type.
// `startOffset` and `length` (pointer-sized), `mediaSizeName` and
// `paperOrientation` (0..255), `columnCount` (0..65535).
std::optional<Offset> parse_offset(std::string_view text);
std::optional<std::uint8_t> parse_small_code(std::string_view text);
std::optional<std::uint16_t> parse_column_count(std::string_view text);

// `Alignment`: a signed 64-bit decimal; 0..3 are the codes, any other number
// counts as 0 (left). None when the text is not such a number.
std::optional<std::uint8_t> parse_alignment(std::string_view text);

}  // namespace udf_model
