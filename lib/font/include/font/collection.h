// Font files read without parsing a face: how many faces a collection holds,
// what a face calls itself, whether it maps a list of characters, and one
// face cut out of a collection as a file of its own.
//
// None of these fails with an error: a damaged or foreign file simply has no
// such face (none, false, or a count of 1). Every read is bounded by the
// buffer, which is the whole font file (table offsets count from its start).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace font {

// What a face calls itself in its 'name' table, and its style bits.
struct FaceInfo {
  std::string family;     // typographic family (name 16), else family (name 1)
  std::string subfamily;  // typographic subfamily (17), else subfamily (2); may be empty
  std::string full_name;  // full name (4); may be empty
  bool bold = false;      // head.macStyle bit 0
  bool italic = false;    // head.macStyle bit 1

  friend bool operator==(const FaceInfo&, const FaceInfo&) = default;
};

// A font file read by offset, for callers that do not hold the whole file:
// a scan of the font folders reads just the parts a description needs.
class FontFileReader {
 public:
  virtual ~FontFileReader() = default;
  // The bytes at [offset, offset + length), or none when they do not lie
  // inside the file. The view stays valid until the next read.
  virtual std::optional<base::ByteView> read(std::uint64_t offset, std::uint64_t length) = 0;
};

// Reads from a buffer that holds the whole file.
class BufferReader final : public FontFileReader {
 public:
  explicit BufferReader(base::ByteView bytes) : bytes_(bytes) {}
  std::optional<base::ByteView> read(std::uint64_t offset, std::uint64_t length) override {
    return bytes_.sub(offset, length);
  }

 private:
  base::ByteView bytes_;
};

// The face count of a 'ttcf' collection of at least 12 bytes (0 when it
// declares none); 1 for any other bytes.
std::uint32_t face_count(base::ByteView bytes);
std::uint32_t face_count(FontFileReader& file);

// The names and style of face `index`; none unless the face has 'glyf',
// 'name' and 'head' tables and a family name (so faces with CFF outlines are
// never described). Of several records for one name the best is taken:
// Windows US English, then other Windows, then Unicode, then Macintosh
// (decoded as Latin-1); the first of equal rank wins.
std::optional<FaceInfo> face_info(base::ByteView bytes, std::uint32_t index);
std::optional<FaceInfo> face_info(FontFileReader& file, std::uint32_t index);

// Whether face `index` maps every character, in order, to a glyph other
// than 0 through its best character map. An empty list is covered by any
// face with a usable map.
bool covers_all(base::ByteView bytes, std::uint32_t index, std::span<const char32_t> chars);

// Face `index` as a standalone font file. A single-face file is copied whole
// for index 0; a collection member gets its own header and directory, every
// table copied unchanged (shared tables included) and 4-byte aligned, with
// checksums written as 0. None for a member whose tables together are longer
// than the whole file (tables of a sound face do not overlap).
std::optional<std::vector<std::uint8_t>> extract_face(base::ByteView bytes, std::uint32_t index);

}  // namespace font
