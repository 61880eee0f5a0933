// Base64 with the standard alphabet and "=" padding. Pictures travel as base64
// text in documents, barcode images and thumbnails.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// 4 × ceil(n / 3) characters, padded with "=", no line breaks; the text is
// built in one buffer reserved with that length.
std::string base64_encode(std::span<const std::uint8_t> bytes);

// Lenient: every byte outside the 64-character alphabet is skipped (padding,
// white space and line breaks, the URL-safe "-" and "_", bytes of 0x80 and
// above), also in the middle of the text; bits that do not complete a byte at
// the end are dropped. Never fails. A data-URL prefix is not recognised: its
// letters would be decoded, so callers pass the bare base64 text.
std::vector<std::uint8_t> base64_decode(std::string_view text);

}  // namespace base
