// The lexical pieces of a PDF file: numbers, names and strings as they are
// written into dictionaries, arrays and content streams. Every function
// appends to `out` and never fails: whatever bytes or values it is given
// become a token that a reader parses back to the same thing (or, for
// numbers that have no PDF form, the nearest one that does).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace udf_pdf {

using ByteSpan = std::span<const std::uint8_t>;

// A 32-bit float as a PDF number: an integral value as an integer ("0",
// "700"), any other value as the shortest plain decimal that reads back as
// the same float ("0.5019608", "-83.333336"); never an exponent. Integral
// values beyond the 32-bit integer range a reader must accept are written as
// reals with all their digits (1e20 as "100000002004087734272.0", the
// float's exact value). NaN and negative zero give "0", the infinities the
// largest finite float of their sign.
void append_number(std::string& out, float value);

// An integer exactly as its decimal digits.
void append_integer(std::string& out, std::int64_t value);

// A name: "/" and the bytes, each byte outside the regular characters (white
// space, the delimiters ()<>[]{}/%, "#", and bytes below 0x21 or above 0x7E)
// written as "#" and two upper-case hexadecimal digits. A NUL byte cannot
// stand in a name and is dropped.
void append_name(std::string& out, std::string_view name);

// A literal string: the bytes between parentheses, with backslash,
// parentheses and carriage return escaped (an unescaped CR would read back
// as a line feed); every other byte is written as it is.
void append_literal_string(std::string& out, ByteSpan bytes);
void append_literal_string(std::string& out, std::string_view bytes);

// A hexadecimal string: "<", two upper-case digits per byte, ">".
void append_hex_string(std::string& out, ByteSpan bytes);

}  // namespace udf_pdf
