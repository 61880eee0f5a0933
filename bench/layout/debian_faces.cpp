/*
 * Loads a fixed set of font files into a map keyed by lower-case family, bold and italic, and
 * answers lookups from it. The constructor fills the map through add, which ends the process when
 * a file fails to load, so resolve can rely on its last-resort face being there.
 */
#include "debian_faces.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace bench_layout {

DebianFaces::DebianFaces() {
  const struct {
    const char* family;
    const char* prefix;
  } families[] = {
      {"times new roman", "liberation2/LiberationSerif-"}, {"arial", "liberation2/LiberationSans-"},
      {"courier new", "liberation2/LiberationMono-"},      {"calibri", "crosextra/Carlito-"},
      {"cambria", "crosextra/Caladea-"},
  };
  const char* styles[] = {"Regular", "Bold", "Italic", "BoldItalic"};
  for (const auto& f : families) {
    // The index into styles encodes both flags: 2 is "Italic", so bold is false and italic true; 3
    // sets both.
    for (int s = 0; s < 4; ++s) add(f.family, s == 1 || s == 3, s >= 2, std::string(f.prefix) + styles[s] + ".ttf");
  }
  add("segoe ui symbol", false, false, "dejavu/DejaVuSans.ttf");
  add("arial unicode ms", false, false, "dejavu/DejaVuSans.ttf");
}

const font::Font& DebianFaces::resolve(std::string_view family, bool bold, bool italic) const {
  std::string key(family);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Italic is dropped before bold, and the family is kept over the style: bold italic "Segoe UI
  // Symbol" misses twice, then gets its regular face. An unknown family ends at regular "times new
  // roman", even when bold was asked for.
  for (const auto& [b, i] : {std::pair{bold, italic}, std::pair{bold, false}, std::pair{false, false}}) {
    if (const auto it = faces_.find({key, b, i}); it != faces_.end()) return *it->second;
  }
  return *faces_.at({"times new roman", false, false});
}

void DebianFaces::add(const std::string& family, bool bold, bool italic, const std::string& path) {
  auto face = font::Font::from_file("/usr/share/fonts/truetype/" + path);
  if (!face) {
    std::fprintf(stderr, "%s\n", face.error().message().c_str());
    std::exit(1);
  }
  faces_[{family, bold, italic}] = std::make_unique<font::Font>(*std::move(face));
}

const DebianFaces& debian_faces() {
  // Built on the first call, so callers make that call before their timed loop to keep file
  // reading out of the figures.
  static const DebianFaces faces;
  return faces;
}

}  // namespace bench_layout
