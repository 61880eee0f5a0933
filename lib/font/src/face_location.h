// Where a face begins in a font file or collection, shared by the functions
// that read faces without parsing them.
#pragma once

#include <cstdint>
#include <optional>

#include "base/bytes.h"
#include "font/collection.h"
#include "font/font.h"

namespace font {

inline constexpr Tag kCollectionTag = make_tag("ttcf");

inline std::optional<std::uint16_t> read16(FontFileReader& file, std::uint64_t offset) {
  const auto bytes = file.read(offset, 2);
  if (!bytes) return std::nullopt;
  return bytes->u16be(0);
}

inline std::optional<std::uint32_t> read32(FontFileReader& file, std::uint64_t offset) {
  const auto bytes = file.read(offset, 4);
  if (!bytes) return std::nullopt;
  return bytes->u32be(0);
}

inline bool is_collection(FontFileReader& file) { return read32(file, 0) == kCollectionTag; }

// The offset at which face `index` starts: a collection entry that lies
// inside the file (the face itself may not), or 0 for index 0 of any other
// file. None when there is no such face.
inline std::optional<std::uint64_t> locate_face(FontFileReader& file, std::uint32_t index) {
  if (!is_collection(file)) {
    if (index != 0) return std::nullopt;
    return std::uint64_t{0};
  }
  const auto faces = read32(file, 8);
  if (!faces || index >= *faces) return std::nullopt;
  const auto start = read32(file, 12 + 4 * std::uint64_t{index});
  if (!start) return std::nullopt;
  return std::uint64_t{*start};
}

// Whether the sfnt version at `start` is one of TrueType's.
inline bool truetype_version_at(FontFileReader& file, std::uint64_t start) {
  const auto version = read32(file, start);
  return version && (*version == 0x00010000 || *version == make_tag("true"));
}

}  // namespace font
