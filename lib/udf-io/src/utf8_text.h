// UTF-8 checks and the UTF-8 to UTF-32 decode of the document text, each one
// pass over the bytes with a fast path for ASCII, which is most of a
// Turkish document.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace udf_io::detail {

// The offset of the first byte that is not part of valid UTF-8, or npos.
std::size_t find_invalid_utf8(std::string_view text);

// Appends the characters of `utf8` to `out`. Meant for checked text; should
// invalid bytes slip through, each maximal invalid sequence becomes U+FFFD,
// so the result is still one character per decoded scalar.
void append_utf32(std::u32string& out, std::string_view utf8);

}  // namespace udf_io::detail
