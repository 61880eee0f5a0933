// The font set: the parsed faces that every run of a document is drawn with,
// keyed by family and style, with a default face and a fixed fallback order.
//
// Family names compare after full lower-casing, so "Times New Roman" and
// "TIMES NEW ROMAN" are one family. Selection never fails: a style the family
// lacks falls back to a nearer one, an unknown family to the default face
// (Times New Roman regular in every set the builders make).
//
// Sets are built three ways: natively from the system font folders once at
// start-up (`system`) or per document for output (`load_families`), and in
// the engine module from faces the page hands over as bytes (`from_bytes`).
// A built set is read-only and may be shared between threads; copies share
// their faces.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "font/font.h"
#include "layout/font_resolver.h"

namespace snapshot::fontset {

// The family name with every letter lower-cased (full lower-casing: "İ"
// becomes "i̇", two characters). Covers ASCII, Latin-1, Latin Extended-A and
// Additional, Greek, Cyrillic and full-width Latin; other characters are kept.
std::string lower_family_name(std::string_view family);

// A face's place in a set: the lower-cased family and the two style flags.
struct FaceKey {
  std::string family;
  bool bold = false;
  bool italic = false;

  friend bool operator==(const FaceKey&, const FaceKey&) = default;
};

// A face as the page supplies it: the family and style it is to be known by,
// and the font file's bytes.
struct FaceBytes {
  std::string family;
  bool bold = false;
  bool italic = false;
  std::vector<std::uint8_t> bytes;
};

class FontSet final : public layout::FontResolver {
 public:
  // An empty set whose default key names Times New Roman regular.
  FontSet();

  // The face for the request: (family, bold, italic), else (family, bold,
  // regular), else (family, regular), else the default face. An empty set
  // answers a built-in face without outlines whose every character is
  // unmapped, so that nothing that draws text can fail.
  const font::Font& select(std::string_view family, bool bold, bool italic) const;
  const font::Font& resolve(std::string_view family, bool bold, bool italic) const override {
    return select(family, bold, italic);
  }

  // The face under exactly this key, or null.
  const font::Font* find(std::string_view family, bool bold, bool italic) const;

  const FaceKey& default_key() const { return default_key_; }
  bool empty() const { return families_.empty(); }
  // Number of keys that hold a face.
  std::size_t size() const;
  // The lower-cased family names of the set, sorted by byte order, each once.
  std::vector<std::string> families() const;

  // Puts the face under (family lower-cased, bold, italic), replacing any
  // face there. A face whose units per em is 0 cannot be laid out (sizes are
  // divided by it) and is refused as damaged: false.
  bool insert(std::string_view family, bool bold, bool italic, font::Font face);

  // A set of the faces that parse, in order; a later face with the same key
  // replaces an earlier one. The default is Times New Roman regular when
  // present, else the first face taken.
  static FontSet from_bytes(std::vector<FaceBytes> faces);
  // The same into this set. The default key stays unless it names no face.
  void add_from_bytes(std::vector<FaceBytes> faces);

#ifndef __wasm__
  // The standard set of the desktop program, read from the font folders (see
  // font_folders.h): the Windows families documents use, each style from the
  // installed face of that family or else from its stand-in, plus "cambria
  // math". Fails with "Times New Roman (times.ttf) yüklenemedi" when neither
  // Times New Roman regular nor its stand-in can be loaded.
  static base::Result<FontSet> system();

  // A set for one document: the faces of the named families and of Times New
  // Roman and Arial, each style from the installed family or its stand-in,
  // read anew from the font folders. When no regular Times New Roman comes
  // out, the answer is a copy of `system_set` (the set built at start-up), so
  // that output never stops the program.
  static FontSet load_families(std::span<const std::string> families, const FontSet& system_set);

  // Loads face `face_index` of the file `folder`/`file_name` and puts it
  // under (family, bold, italic) as insert does. False, leaving the set as it
  // was, when the file cannot be read or the face does not parse or is
  // damaged.
  bool add_face_file(const std::string& folder, std::string_view family, bool bold, bool italic,
                     const std::string& file_name, std::uint32_t face_index = 0);
#endif

 private:
  using SharedFace = std::shared_ptr<const font::Font>;
  // The faces of one family, indexed by style_slot.
  using Styles = std::array<SharedFace, 4>;

  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };

  static constexpr std::size_t style_slot(bool bold, bool italic) { return (bold ? 1u : 0u) + (italic ? 2u : 0u); }

  const font::Font* find_folded(std::string_view family, bool bold, bool italic) const;
  // Puts an already shared face under an already lower-cased family.
  void put(std::string family, bool bold, bool italic, SharedFace face);
  void set_default(FaceKey key);

  std::unordered_map<std::string, Styles, NameHash, std::equal_to<>> families_;
  FaceKey default_key_;
  SharedFace default_face_;

#ifndef __wasm__
  friend class SetBuilder;
#endif
};

}  // namespace snapshot::fontset
