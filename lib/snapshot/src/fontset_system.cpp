// Font sets read from the font folders: the standard set of the desktop
// program and the per-document sets of printing, PDF export and previews.
#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "snapshot/font_folders.h"
#include "snapshot/fontset.h"

namespace snapshot::fontset {

namespace {

constexpr std::string_view kDefaultFamily = "times new roman";
constexpr std::string_view kMathFamily = "cambria math";

enum Styles : unsigned {
  kRegular = 1,
  kBold = 2,
  kItalic = 4,
  kBoldItalic = 8,
  kAllStyles = 15,
};

// The Windows families documents are written with, and the styles the
// standard set carries of each.
struct SystemFamily {
  std::string_view family;
  unsigned styles;
};

constexpr SystemFamily kSystemFamilies[] = {
    {"Times New Roman", kAllStyles},
    {"Arial", kAllStyles},
    {"Calibri", kAllStyles},
    {"Tahoma", kRegular | kBold},
    {"Verdana", kAllStyles},
    {"Courier New", kAllStyles},
    {"Georgia", kAllStyles},
    {"Cambria", kAllStyles},
    {"Trebuchet MS", kRegular | kBold},
    {"Consolas", kRegular | kBold},
    {"Segoe UI Symbol", kRegular},
    {"Arial Unicode MS", kRegular},
};

struct Style {
  unsigned flag;
  bool bold;
  bool italic;
};

constexpr Style kStyles[] = {
    {kRegular, false, false}, {kBold, true, false}, {kItalic, false, true}, {kBoldItalic, true, true}};

// Whether a subfamily names nothing but the four basic styles ("Book",
// "Bold Oblique"), as opposed to a weight or width of its own ("ExtraLight",
// "Condensed Bold") whose face carries the same style bits.
bool is_plain_style(std::string_view subfamily) {
  static constexpr std::string_view kWords[] = {"regular", "book", "normal", "roman", "bold", "italic", "oblique"};
  const std::string lower = lower_family_name(subfamily);
  std::string_view rest = lower;
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    const std::string_view word = rest.substr(0, space);
    if (!word.empty() && std::find(std::begin(kWords), std::end(kWords), word) == std::end(kWords)) return false;
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  return true;
}

using SharedFace = std::shared_ptr<const font::Font>;

// Reads face `index` of a file. A collection member is either parsed over
// the whole collection's bytes (shared with the other faces of the file
// through `files`) or cut out into a file of its own (`extract`). Damaged
// faces, whose units per em is 0, are refused.
SharedFace load_face(const std::string& path, std::uint32_t index, bool extract,
                     std::unordered_map<std::string, font::Font::Data>* files) {
  font::Font::Data data;
  if (files) {
    if (const auto it = files->find(path); it != files->end()) data = it->second;
  }
  if (!data) {
    auto bytes = read_font_file(path);
    if (!bytes) return nullptr;
    data = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes).value());
    if (files) files->emplace(path, data);
  }
  if (extract && index != 0) {
    auto member = font::extract_face(base::ByteView(data->data(), data->size()), index);
    if (!member) return nullptr;
    data = std::make_shared<const std::vector<std::uint8_t>>(std::move(*member));
    index = 0;
  }
  auto face = font::Font::parse_index(std::move(data), index);
  if (!face || face->units_per_em() == 0) return nullptr;
  return std::make_shared<const font::Font>(std::move(face).value());
}

}  // namespace

// Fills a set from the installed faces: each key from the face of the family
// itself, else from its stand-in's, registered under the family asked for.
class SetBuilder {
 public:
  struct Key {
    std::string family;
    bool bold;
    bool italic;
    friend bool operator==(const Key&, const Key&) = default;
  };

  explicit SetBuilder(bool extract_members) : extract_members_(extract_members) {
    installed_ = scan_faces(font_files(font_folders()));
    for (const InstalledFace& face : installed_) {
      index_[Key{lower_family_name(face.info.family), face.info.bold, face.info.italic}].push_back(&face);
    }
    // The first face found wins, except that a face of a weight or width of
    // its own ("ExtraLight", "Condensed") gives way to a plain one of the
    // same style bits wherever that comes.
    for (auto& [key, faces] : index_) {
      std::stable_partition(faces.begin(), faces.end(),
                            [](const InstalledFace* face) { return is_plain_style(face->info.subfamily); });
    }
  }

  // Reads, several at once, the files that would fill these keys, so that
  // filling them finds the bytes in memory. The first copy of a file's pages
  // into fresh memory is most of the cost of a set.
  void preread(const std::vector<Key>& keys) {
    std::vector<std::string> paths;
    for (const Key& key : keys) {
      for (const std::string& candidate : candidates(key.family)) {
        const auto it = index_.find(Key{candidate, key.bold, key.italic});
        if (it == index_.end()) continue;
        const std::string& path = it->second.front()->path;
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
        break;
      }
    }
    std::vector<font::Font::Data> data(paths.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
      for (std::size_t i; (i = next.fetch_add(1)) < paths.size();) {
        if (auto bytes = read_font_file(paths[i])) {
          data[i] = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes).value());
        }
      }
    };
    const std::size_t helpers = std::min<std::size_t>({std::thread::hardware_concurrency(), 8, paths.size()});
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < helpers; ++i) {
      try {
        threads.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // no more threads: the others and this one do the rest
      }
    }
    work();
    for (std::thread& thread : threads) thread.join();
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (data[i]) files_.emplace(paths[i], std::move(data[i]));
    }
  }

  // Puts the face of (family, bold, italic) into the set; false when neither
  // the family nor its stand-in has a loadable face of that style.
  bool fill(FontSet& set, std::string_view family, bool bold, bool italic) {
    const std::string folded = lower_family_name(family);
    if (auto face = installed_face(folded, bold, italic)) {
      set.put(folded, bold, italic, std::move(face));
      return true;
    }
    return false;
  }

  // The math face: the family's own face with math constants, else its
  // stand-in's.
  bool fill_math(FontSet& set) {
    for (const std::string& candidate : candidates(std::string(kMathFamily))) {
      const auto it = index_.find(Key{candidate, false, false});
      if (it == index_.end()) continue;
      for (const InstalledFace* installed : it->second) {
        auto face = load(*installed);
        if (face && face->math_constants()) {
          set.put(std::string(kMathFamily), false, false, std::move(face));
          return true;
        }
      }
    }
    return false;
  }

 private:
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return std::hash<std::string>{}(key.family) * 4 + (key.bold ? 1 : 0) + (key.italic ? 2 : 0);
    }
  };

  static std::vector<std::string> candidates(const std::string& folded) {
    std::vector<std::string> names = {folded};
    if (const auto stand_in = stand_in_family(folded)) names.push_back(lower_family_name(*stand_in));
    return names;
  }

  SharedFace installed_face(const std::string& folded, bool bold, bool italic) {
    for (const std::string& candidate : candidates(folded)) {
      const auto it = index_.find(Key{candidate, bold, italic});
      if (it == index_.end()) continue;
      // A face that cannot be loaded is passed over for the next of its key.
      for (const InstalledFace* installed : it->second) {
        if (auto face = load(*installed)) return face;
      }
    }
    return nullptr;
  }

  // Each face is read once per build, however many families it serves.
  SharedFace load(const InstalledFace& face) {
    const auto key = std::make_pair(face.path, face.index);
    if (const auto it = loaded_.find(key); it != loaded_.end()) return it->second;
    auto loaded = load_face(face.path, face.index, extract_members_, &files_);
    loaded_.emplace(key, loaded);
    return loaded;
  }

  struct PathIndexHash {
    std::size_t operator()(const std::pair<std::string, std::uint32_t>& key) const {
      return std::hash<std::string>{}(key.first) ^ key.second;
    }
  };

  bool extract_members_;
  std::vector<InstalledFace> installed_;
  // Installed faces by key, in the order they are tried.
  std::unordered_map<Key, std::vector<const InstalledFace*>, KeyHash> index_;
  std::unordered_map<std::string, font::Font::Data> files_;
  std::unordered_map<std::pair<std::string, std::uint32_t>, SharedFace, PathIndexHash> loaded_;
};

base::Result<FontSet> FontSet::system() {
  SetBuilder builder(/*extract_members=*/false);
  std::vector<SetBuilder::Key> keys;
  for (const SystemFamily& row : kSystemFamilies) {
    for (const Style& style : kStyles) {
      if (row.styles & style.flag) keys.push_back({lower_family_name(row.family), style.bold, style.italic});
    }
  }
  keys.push_back({std::string(kMathFamily), false, false});
  builder.preread(keys);
  FontSet set;
  for (const SystemFamily& row : kSystemFamilies) {
    for (const Style& style : kStyles) {
      if (row.styles & style.flag) builder.fill(set, row.family, style.bold, style.italic);
    }
  }
  builder.fill_math(set);
  if (!set.find_folded(kDefaultFamily, false, false)) {
    return base::Err{std::string("Times New Roman (times.ttf) yüklenemedi")};
  }
  set.set_default(FaceKey{std::string(kDefaultFamily), false, false});
  return set;
}

FontSet FontSet::load_families(std::span<const std::string> families, const FontSet& system_set) {
  std::vector<std::string> wanted;
  for (const std::string& family : families) wanted.push_back(lower_family_name(family));
  wanted.emplace_back(kDefaultFamily);
  wanted.emplace_back("arial");

  SetBuilder builder(/*extract_members=*/true);
  std::vector<SetBuilder::Key> keys;
  for (const std::string& family : wanted) {
    for (const Style& style : kStyles) keys.push_back({family, style.bold, style.italic});
  }
  builder.preread(keys);
  FontSet set;
  for (const std::string& family : wanted) {
    for (const Style& style : kStyles) {
      if (!set.find_folded(family, style.bold, style.italic)) builder.fill(set, family, style.bold, style.italic);
    }
  }
  if (!set.find_folded(kDefaultFamily, false, false)) return system_set;
  set.set_default(FaceKey{std::string(kDefaultFamily), false, false});
  return set;
}

bool FontSet::add_face_file(const std::string& folder, std::string_view family, bool bold, bool italic,
                            const std::string& file_name, std::uint32_t face_index) {
  auto face = load_face(folder + "/" + file_name, face_index, /*extract=*/false, nullptr);
  if (!face) return false;
  put(lower_family_name(family), bold, italic, std::move(face));
  return true;
}

}  // namespace snapshot::fontset
