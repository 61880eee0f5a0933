// Where a face begins in a font file or collection, shared by the functions
// that read faces without parsing them.
#pragma once

#include <cstdint>
#include <optional>

#include "base/bytes.h"
#include "font/font.h"

namespace font {

inline constexpr Tag kCollectionTag = make_tag("ttcf");

inline bool is_collection(base::ByteView bytes) { return bytes.u32be(0) == kCollectionTag; }

// The offset at which face `index` starts: a collection entry that lies
// inside the buffer (the face itself may not), or 0 for index 0 of any other
// file. None when there is no such face.
inline std::optional<std::uint64_t> locate_face(base::ByteView bytes, std::uint32_t index) {
  if (!is_collection(bytes)) {
    if (index != 0) return std::nullopt;
    return std::uint64_t{0};
  }
  const auto faces = bytes.u32be(8);
  if (!faces || index >= *faces) return std::nullopt;
  const auto start = bytes.u32be(12 + 4 * std::uint64_t{index});
  if (!start) return std::nullopt;
  return std::uint64_t{*start};
}

// Whether the sfnt version at `start` is one of TrueType's.
inline bool truetype_version_at(base::ByteView bytes, std::uint64_t start) {
  const auto version = bytes.u32be(start);
  return version && (*version == 0x00010000 || *version == make_tag("true"));
}

}  // namespace font
