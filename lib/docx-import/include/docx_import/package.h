// The parts of a DOCX package: reading them from the archive under hard
// caps, the main document's relationships, and the parts they point to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "docx_import/context.h"
#include "zip/archive.h"

namespace docx_import {

// The whole content of the entry named exactly `name`, or none when there
// is no such entry, its content cannot be read (unsupported method,
// encryption, checksum error, past the archive's limits) or it is larger
// than `cap` bytes.
std::optional<std::vector<std::uint8_t>> read_part(zip::Archive& archive, std::string_view name,
                                                   std::uint64_t cap);

// An opened package: entries found by name in constant time, and the work
// of failed reads counted too, so that parts built to fail late (a bomb
// named by thousands of relationships) cannot make reading unbounded.
class Package {
 public:
  Package(zip::Archive archive, const Limits& limits);

  // As read_part. Absent: the error is empty; unreadable: the reader's text.
  base::Result<std::vector<std::uint8_t>> read(std::string_view name, std::uint64_t cap);

 private:
  zip::Archive archive_;
  std::unordered_map<std::string_view, std::size_t> index_;
  std::uint64_t budget_;
  std::uint64_t entry_limit_;
};

// One Relationship element.
struct Relationship {
  std::string id;
  std::string target;
  bool external = false;  // TargetMode="External": a link, never a part
  bool operator==(const Relationship&) const = default;
};

// The Relationship elements of a relationships part, in order. An element
// lacking Id or Target is left out; an XML error ends the reading with what
// came before it.
std::vector<Relationship> read_relationships(std::string_view xml);

// The archive name a relationship of the main document names: relative to
// "word/", or to the archive's root when it begins with "/"; "." and empty
// segments dropped, ".." folded. None when it climbs above the root or names
// nothing.
std::optional<std::string> resolve_target(std::string_view target);

// Target -> bytes for every relationship that names a readable part;
// external targets are never read.
MediaTable load_media(Package& package, const std::vector<Relationship>& rels, std::uint64_t part_cap);

}  // namespace docx_import
