/*
 * Builds a list of usable font faces and serves it to the page's font commands. A scan admits
 * faces that cover a set of letters, keeps one per family, bold and italic, then adds aliases for
 * document families that are not installed. A face's position in the list is its handle:
 * font_faces_of_families gives positions out and catalogue_face_bytes takes them back, so both
 * must see the same catalogue. font_catalogue keeps one for the life of the process.
 */
#include "shell/font_catalogue.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "base/utf8.h"
#include "bridge/json_writer.h"
#include "font/collection.h"
#include "snapshot/font_folders.h"
#include "snapshot/fontset.h"

namespace tavrin_app {
namespace {

namespace fonts = snapshot::fontset;

// A face has to cover every one of these to be admitted; lacking a single one leaves it out.
constexpr char32_t kTurkishCoverage[] = {0x41, 0x61, 0x11F, 0x11E, 0x15F, 0x15E, 0x131, 0x130, 0xE7, 0xF6, 0xFC};

// Names are compared exactly, case included.
constexpr std::string_view kSkippedFamilies[] = {
    "Ebrima",       "MS Gothic",       "Yu Gothic",          "MS PGothic",        "MS UI Gothic",
    "Yu Gothic UI", "Microsoft YaHei", "Microsoft YaHei UI", "Microsoft PhagsPa", "Sans Serif Collection"};

constexpr std::string_view kMathFamily = "Cambria Math";

// The Windows families documents are written with that have a stand-in in
// the font set's alias table.
constexpr std::string_view kDocumentFamilies[] = {
    "Times New Roman", "Arial",   "Courier New",  "Calibri", "Cambria",         "Consolas",         "Tahoma",
    "Verdana",         "Georgia", "Trebuchet MS", "Segoe UI Symbol", "Arial Unicode MS", "Cambria Math"};

// Whether a subfamily names nothing but the four basic styles ("Book",
// "Bold Oblique") rather than a weight or width of its own.
bool is_plain_style(std::string_view subfamily) {
  static constexpr std::string_view kWords[] = {"regular", "book", "normal", "roman", "bold", "italic", "oblique"};
  const std::string lower = fonts::lower_family_name(subfamily);
  std::string_view rest = lower;
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    const std::string_view word = rest.substr(0, space);
    // "Bold Oblique" passes word by word, while "Light Italic" fails at "light". Doubled spaces
    // give empty words, which are ignored, and an empty subfamily counts as plain.
    if (!word.empty() && std::find(std::begin(kWords), std::end(kWords), word) == std::end(kWords)) return false;
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  return true;
}

bool is_skipped(std::string_view family) {
  return std::find(std::begin(kSkippedFamilies), std::end(kSkippedFamilies), family) != std::end(kSkippedFamilies);
}

// Valid UTF-8 is copied unchanged; other bytes are decoded one scalar at a time and encoded again,
// so the result can go into JSON text.
std::string lossy_text(std::string_view bytes) {
  if (base::is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  std::size_t pos = 0;
  while (pos < bytes.size()) base::append_utf8(out, base::next_scalar(bytes, pos));
  return out;
}

using StyleKey = std::tuple<std::string, bool, bool>;

}  // namespace

FontCatalogue scan_system_fonts(const std::vector<std::string>& folders) {
  const std::vector<fonts::InstalledFace> described = fonts::scan_faces(fonts::font_files(folders));

  // The admitted faces in scan order, and for each style key the place of
  // the one that wins it.
  std::vector<const fonts::InstalledFace*> admitted;
  // The values are places in the admitted list, not in the scan result.
  std::map<StyleKey, std::size_t> winner;
  for (std::size_t i = 0; i < described.size();) {
    // The faces of one file lie together; it is read once for all of them.
    std::size_t end = i;
    while (end < described.size() && described[end].path == described[i].path) ++end;
    // A file is read only if at least one of its faces is not on the skip list.
    bool wanted = false;
    for (std::size_t k = i; k < end; ++k) wanted |= !is_skipped(described[k].info.family);
    if (wanted) {
      // A file that cannot be read just drops its faces; the scan goes on.
      if (auto bytes = fonts::read_font_file(described[i].path)) {
        const base::ByteView file(bytes->data(), bytes->size());
        for (std::size_t k = i; k < end; ++k) {
          const fonts::InstalledFace& face = described[k];
          if (is_skipped(face.info.family) || !font::covers_all(file, face.index, kTurkishCoverage)) continue;
          const StyleKey key{face.info.family, face.info.bold, face.info.italic};
          // The first face of a key wins unless a plain style follows a special one. With "Light"
          // at place 0 and "Regular" at place 1 under one key, emplace keeps 0 and the test below
          // moves the win to 1. A later "Book" changes nothing, as the winner is already plain.
          const auto [it, first] = winner.emplace(key, admitted.size());
          if (!first && !is_plain_style(admitted[it->second]->info.subfamily) && is_plain_style(face.info.subfamily)) {
            it->second = admitted.size();
          }
          // Losing faces are added too, so that the size taken above is the place of this face.
          admitted.push_back(&face);
        }
      }
    }
    i = end;
  }

  std::vector<std::size_t> chosen;
  for (const auto& [key, place] : winner) chosen.push_back(place);
  // The map yields its winners in key order; sorting the places brings back scan order.
  std::sort(chosen.begin(), chosen.end());

  FontCatalogue catalogue;
  std::map<StyleKey, std::size_t> by_key;
  for (const std::size_t place : chosen) {
    const fonts::InstalledFace& face = *admitted[place];
    by_key[{face.info.family, face.info.bold, face.info.italic}] = catalogue.size();
    catalogue.push_back(CatalogueFace{face.info.family, lossy_text(face.path), face.index, face.info.bold,
                                      face.info.italic, face.info.family == kMathFamily});
  }

  for (const std::string_view family : kDocumentFamilies) {
    // The alias table is asked with the lower-case name, but the family it returns is looked up
    // below with its exact spelling.
    const auto stand_in = fonts::stand_in_family(fonts::lower_family_name(family));
    if (!stand_in) continue;
    for (const bool bold : {false, true}) {
      for (const bool italic : {false, true}) {
        if (by_key.contains({std::string(family), bold, italic})) continue;
        const auto it = by_key.find({std::string(*stand_in), bold, italic});
        if (it == by_key.end()) continue;
        CatalogueFace alias = catalogue[it->second];
        alias.family = std::string(family);
        alias.is_math = family == kMathFamily;
        catalogue.push_back(std::move(alias));
      }
    }
  }
  return catalogue;
}

const FontCatalogue& font_catalogue() {
  // Initialised once, by the first caller, while others arriving meanwhile wait. Fonts installed
  // later are not seen until the process restarts.
  static const FontCatalogue catalogue = scan_system_fonts(fonts::font_folders());
  return catalogue;
}

void warm_font_catalogue() {
  // Starts the scan ahead of the first command; the thread is detached, so nobody learns when it
  // ends.
  std::thread([] { (void)font_catalogue(); }).detach();
}

std::optional<std::vector<std::uint8_t>> catalogue_face_bytes(const FontCatalogue& catalogue, std::uint64_t index) {
  if (index >= catalogue.size()) return std::nullopt;
  const CatalogueFace& face = catalogue[index];
  auto bytes = fonts::read_font_file(face.path);
  if (!bytes) return std::nullopt;
  // Face 0 gets the whole file as it stands; later faces are cut out of their collection.
  if (face.face_index == 0) return std::move(bytes).value();
  // Checked before the cast, which would turn 4294967296 into 0 and pick the wrong face.
  if (face.face_index > UINT32_MAX) return std::nullopt;
  return font::extract_face(base::ByteView(bytes->data(), bytes->size()), static_cast<std::uint32_t>(face.face_index));
}

std::vector<FontFace> font_faces_of_families(const FontCatalogue& catalogue,
                                             std::span<const std::string_view> families) {
  std::vector<FontFace> faces;
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    const CatalogueFace& face = catalogue[i];
    if (std::find(families.begin(), families.end(), face.family) == families.end()) continue;
    // The index is the place in the whole catalogue, not in this filtered list.
    faces.push_back(FontFace{i, face.family, face.bold, face.italic});
  }
  return faces;
}

std::vector<std::string> font_family_list(const FontCatalogue& catalogue) {
  std::vector<std::string> families;
  for (const CatalogueFace& face : catalogue) {
    // Math families are left out of the list but can still be found by name through
    // font_faces_of_families.
    if (!face.is_math) families.push_back(face.family);
  }
  std::sort(families.begin(), families.end());
  // unique removes only neighbours, hence the sort; a family with regular and bold faces would
  // otherwise be listed twice.
  families.erase(std::unique(families.begin(), families.end()), families.end());
  return families;
}

void register_font_commands(Dispatcher& dispatcher, std::function<const FontCatalogue&()> catalogue) {
  auto must = [](base::Status<> status) {
    if (!status.ok()) throw std::logic_error(status.error());
  };
  // Each handler holds a copy of the function and calls it per command, so registering does not
  // itself start a scan.
  must(dispatcher.set_body("wasm_font_meta", [catalogue](const Call&) {
    return Reply::json(to_json(font_faces_of_families(catalogue(), kCoreFontFamilies)));
  }));
  must(dispatcher.set_body("wasm_font_meta_warm", [catalogue](const Call&) {
    return Reply::json(to_json(font_faces_of_families(catalogue(), kPreferredFontFamilies)));
  }));
  must(dispatcher.set_body("wasm_fonts_for_family", [catalogue](const Call& call) {
    const std::string_view family[] = {call.args().string("family")};
    return Reply::json(to_json(font_faces_of_families(catalogue(), family)));
  }));
  must(dispatcher.set_body("wasm_font_list", [catalogue](const Call&) {
    std::string out;
    json::append_list(out, font_family_list(catalogue()),
                      [](std::string& o, const std::string& family) { json::append_string(o, family); });
    return Reply::json(std::move(out));
  }));
}

}  // namespace tavrin_app
