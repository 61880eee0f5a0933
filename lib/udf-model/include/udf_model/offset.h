// Positions in the document text and the attribute maps every node carries.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <string>

namespace udf_model {

// A position or a count in the document text, in characters (Unicode scalar
// values), which is also an index into the UTF-32 text buffer. Pointer-sized:
// 64-bit natively, 32-bit in the engine module.
using Offset = std::size_t;

// Starts and lengths of inlines read from a file are capped at a quarter of
// the type's range, so that start + length can never overflow.
inline constexpr Offset kMaxInlineOffset = std::numeric_limits<Offset>::max() / 4;

// start + length, saturating at the largest offset.
constexpr Offset offset_end(Offset start, Offset length) {
  return length > std::numeric_limits<Offset>::max() - start ? std::numeric_limits<Offset>::max()
                                                             : start + length;
}

// Attributes the model does not type, by name, sorted in byte order of the
// name (the order in which they are written back). Values are plain text,
// not XML-escaped. The transparent comparator allows look-ups by string_view.
using AttrMap = std::map<std::string, std::string, std::less<>>;

}  // namespace udf_model
