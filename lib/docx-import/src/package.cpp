/*
 * Gets bytes out of a zip package by part name and follows relationship targets to the parts they
 * point at. Package indexes the entries once and draws its reads from one shared byte budget, so
 * the order of reads decides which parts still get through when it runs low. load_media ties the
 * pieces together: relationships from read_relationships go through resolve_target to a part name,
 * and the bytes are kept under the target as it was written.
 */
#include "docx_import/package.h"

#include <algorithm>

#include "base/number_text.h"
#include "docx_import/xml.h"
#include "zip/inflate.h"

namespace docx_import {

// Draws on no budget, and a missing part, a failed read and one over the cap all come back as
// nullopt. The cap is compared only after the archive has read the whole entry.
std::optional<std::vector<std::uint8_t>> read_part(zip::Archive& archive, std::string_view name,
                                                   std::uint64_t cap) {
  const std::optional<std::size_t> index = archive.find(name);
  if (!index) return std::nullopt;
  auto bytes = archive.read(*index);
  if (!bytes || bytes->size() > cap) return std::nullopt;
  return std::move(bytes).value();
}

Package::Package(zip::Archive archive, const Limits& limits)
    : archive_(std::move(archive)), budget_(limits.zip.max_total_size), entry_limit_(limits.zip.max_entry_size) {
  // The first entry of a name wins, as in zip::Archive::find.
  for (std::size_t i = 0; i < archive_.size(); ++i) index_.try_emplace(archive_.entry(i).name, i);
}

// An absent name gives an empty error text, while the other failures here carry a message or the
// archive's own error.
base::Result<std::vector<std::uint8_t>> Package::read(std::string_view name, std::uint64_t cap) {
  const auto found = index_.find(name);
  if (found == index_.end()) return base::Err{std::string()};
  const zip::Entry& entry = archive_.entry(found->second);
  if (budget_ == 0) return base::Err{std::string("okuma bütçesi tükendi")};
  // A failed read may have inflated up to the archive's per-part limit
  // before it stopped: charge what it could have cost (at least a byte, so
  // that reading ends even when every part fails at once).
  const std::uint64_t worst = std::max<std::uint64_t>(
      1, std::min<std::uint64_t>(entry.method == zip::kMethodStored ? entry.compressed_size
                                                                    : zip::max_inflated_size(entry.compressed_size),
                                 entry_limit_));
  auto bytes = archive_.read(found->second);
  if (!bytes) {
    budget_ -= std::min(budget_, worst);
    return base::Err{std::move(bytes).error()};
  }
  // Charged before the cap check, since an oversized part has been inflated all the same. Any
  // budget above zero admits a read, so the last part may exceed what is left; the min stops the
  // unsigned count from wrapping.
  budget_ -= std::min<std::uint64_t>(budget_, bytes->size());
  if (bytes->size() > cap) {
    return base::Err{"bölüm " + base::decimal(bytes->size()) + " bayt, sınır " + base::decimal(cap) + " bayt"};
  }
  return std::move(bytes).value();
}

std::vector<Relationship> read_relationships(std::string_view xml) {
  std::vector<Relationship> rels;
  PartReader reader(xml);
  for (;;) {
    auto event = reader.next();
    // A parse error ends the list quietly, and the relationships read before it are kept.
    if (!event || event->kind == xml::EventKind::end_of_input) break;
    if (event->kind != xml::EventKind::start_tag && event->kind != xml::EventKind::empty_tag) continue;
    if (!is(*event, "Relationship")) continue;
    std::optional<std::string> id, target;
    bool external = false;
    for (const xml::Attribute& a : event->attributes) {
      if (a.name == "Id" && !id) id = a.value();
      else if (a.name == "Target" && !target) target = a.value();
      else if (a.name == "TargetMode") external = a.value() == "External";
    }
    if (!id || !target) continue;
    rels.push_back({std::move(*id), std::move(*target), external});
  }
  return rels;
}

// Relative targets start from "word": "media/a.png" gives "word/media/a.png" and "../x.xml" gives
// "x.xml", but "../../x.xml" climbs past the root and gives nullopt.
std::optional<std::string> resolve_target(std::string_view target) {
  std::vector<std::string_view> segments;
  if (target.starts_with('/')) {
    target.remove_prefix(1);
  } else {
    segments.push_back("word");
  }
  while (!target.empty()) {
    const std::size_t slash = target.find('/');
    const std::string_view segment = target.substr(0, slash);
    target = slash == std::string_view::npos ? std::string_view() : target.substr(slash + 1);
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (segments.empty()) return std::nullopt;
      segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  if (segments.empty()) return std::nullopt;
  std::string name;
  for (const std::string_view segment : segments) {
    if (!name.empty()) name += '/';
    name += segment;
  }
  return name;
}

MediaTable load_media(Package& package, const std::vector<Relationship>& rels, std::uint64_t part_cap) {
  MediaTable media;
  for (const Relationship& rel : rels) {
    // A target already loaded is not read, or charged, again.
    if (rel.external || media.contains(rel.target)) continue;
    const std::optional<std::string> name = resolve_target(rel.target);
    if (!name) continue;
    auto bytes = package.read(*name, part_cap);
    if (bytes) media.emplace(rel.target, std::move(bytes).value());
  }
  return media;
}

}  // namespace docx_import
