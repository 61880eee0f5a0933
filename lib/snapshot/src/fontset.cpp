// Selection in a font set, and sets built from faces handed over as bytes.
#include "snapshot/fontset.h"

#include <algorithm>

#include "base/panic.h"

namespace snapshot::fontset {

namespace {

constexpr std::string_view kDefaultFamily = "times new roman";

// Stores big-endian, as sfnt files are. The 32-bit fields below get only one half written this
// way, the other staying zero from the buffer's initial fill.
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t value) {
  out[at] = static_cast<std::uint8_t>(value >> 8);
  out[at + 1] = static_cast<std::uint8_t>(value);
}

// A face with one glyph that has no outline and a half-em advance, and no
// character map: what an empty set draws with.
const font::Font& blank_face() {
  // Built on the first call and kept until the program ends, so select can hand out a reference to
  // it.
  static const font::Font face = [] {
    // Offsets counted from the end of the table directory, each a multiple of 4: head takes 54
    // bytes, so maxp starts at 56. The file is 108 bytes of header and directory plus 112 of
    // tables.
    constexpr std::size_t kHead = 0, kMaxp = 56, kHhea = 64, kHmtx = 100, kLoca = 104, kEnd = 112;
    struct Table {
      const char* tag;
      std::size_t offset;
      std::size_t length;
    };
    constexpr Table kTables[] = {{"head", kHead, 54}, {"hhea", kHhea, 36}, {"hmtx", kHmtx, 4},
                                 {"loca", kLoca, 8},  {"maxp", kMaxp, 6},  {"glyf", kEnd, 0}};
    constexpr std::size_t kDirectory = 12 + 16 * std::size(kTables);
    std::vector<std::uint8_t> bytes(kDirectory + kEnd, 0);
    put16(bytes, 0, 1);  // sfnt version 1.0
    put16(bytes, 4, std::size(kTables));
    for (std::size_t i = 0; i < std::size(kTables); ++i) {
      const std::size_t record = 12 + 16 * i;
      for (std::size_t c = 0; c < 4; ++c) bytes[record + c] = static_cast<std::uint8_t>(kTables[i].tag[c]);
      // Low half of the 32-bit offset at record + 8: for loca, 108 + 104 = 212.
      put16(bytes, record + 10, static_cast<std::uint16_t>(kDirectory + kTables[i].offset));
      put16(bytes, record + 14, static_cast<std::uint16_t>(kTables[i].length));
    }
    const std::size_t head = kDirectory + kHead;
    put16(bytes, head, 1);                // version 1.0
    put16(bytes, head + 12, 0x5F0F);      // magic number
    put16(bytes, head + 14, 0x3CF5);
    put16(bytes, head + 18, 1000);        // units per em
    put16(bytes, head + 50, 1);           // long loca
    put16(bytes, kDirectory + kMaxp, 0);  // version 0.5: glyph count only
    put16(bytes, kDirectory + kMaxp + 2, 0x5000);
    put16(bytes, kDirectory + kMaxp + 4, 1);
    const std::size_t hhea = kDirectory + kHhea;
    put16(bytes, hhea, 1);
    put16(bytes, hhea + 4, 800);                          // ascender
    put16(bytes, hhea + 6, static_cast<std::uint16_t>(-200));  // descender
    put16(bytes, hhea + 34, 1);                           // one long metric
    put16(bytes, kDirectory + kHmtx, 500);
    auto parsed = font::Font::parse(std::move(bytes));
    TAVRIN_ASSERT(parsed.ok());
    return std::move(parsed).value();
  }();
  return face;
}

// Whether the name needs no lower-casing: ASCII without capitals.
bool already_lower(std::string_view family) {
  return std::none_of(family.begin(), family.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || (byte >= 'A' && byte <= 'Z');
  });
}

}  // namespace

FontSet::FontSet() : default_key_{std::string(kDefaultFamily), false, false} {}

// Expects a name already lower-cased by lower_family_name; an unknown family and an empty style
// slot both give nullptr.
const font::Font* FontSet::find_folded(std::string_view family, bool bold, bool italic) const {
  const auto it = families_.find(family);
  if (it == families_.end()) return nullptr;
  return it->second[style_slot(bold, italic)].get();
}

const font::Font* FontSet::find(std::string_view family, bool bold, bool italic) const {
  if (already_lower(family)) return find_folded(family, bold, italic);
  return find_folded(lower_family_name(family), bold, italic);
}

const font::Font& FontSet::select(std::string_view family, bool bold, bool italic) const {
  // Declared out here because family is made to view it and must stay valid through the lookup
  // below.
  std::string folded;
  if (!already_lower(family)) {
    folded = lower_family_name(family);
    family = folded;
  }
  if (const auto it = families_.find(family); it != families_.end()) {
    const Styles& styles = it->second;
    // Bold italic falls back to bold, then regular; italic alone goes straight to regular. A
    // family with only an italic face therefore yields the default face when asked for regular.
    for (const std::size_t slot : {style_slot(bold, italic), style_slot(bold, false), style_slot(false, false)}) {
      if (styles[slot]) return *styles[slot];
    }
  }
  return default_face_ ? *default_face_ : blank_face();
}

std::size_t FontSet::size() const {
  std::size_t count = 0;
  for (const auto& [family, styles] : families_) {
    count += static_cast<std::size_t>(std::count_if(styles.begin(), styles.end(), [](const SharedFace& f) { return f != nullptr; }));
  }
  return count;
}

std::vector<std::string> FontSet::families() const {
  std::vector<std::string> names;
  names.reserve(families_.size());
  for (const auto& [family, styles] : families_) names.push_back(family);
  std::sort(names.begin(), names.end());
  return names;
}

void FontSet::put(std::string family, bool bold, bool italic, SharedFace face) {
  // Keeps default_face_ in step when the default key's face arrives late or is replaced. The
  // comparison and the copy come before the next line moves family and face away.
  if (default_key_.bold == bold && default_key_.italic == italic && default_key_.family == family) {
    default_face_ = face;
  }
  families_[std::move(family)][style_slot(bold, italic)] = std::move(face);
}

bool FontSet::insert(std::string_view family, bool bold, bool italic, font::Font face) {
  if (face.units_per_em() == 0) return false;
  put(lower_family_name(family), bold, italic, std::make_shared<const font::Font>(std::move(face)));
  return true;
}

// key.family must already be lower-cased, as it is looked up unchanged. With no such face
// default_face_ stays null, but the key is remembered so that a later put can supply it.
void FontSet::set_default(FaceKey key) {
  default_face_ = nullptr;
  if (const auto it = families_.find(key.family); it != families_.end()) {
    default_face_ = it->second[style_slot(key.bold, key.italic)];
  }
  default_key_ = std::move(key);
}

FontSet FontSet::from_bytes(std::vector<FaceBytes> faces) {
  FontSet set;
  set.add_from_bytes(std::move(faces));
  return set;
}

void FontSet::add_from_bytes(std::vector<FaceBytes> faces) {
  std::optional<FaceKey> first;
  for (FaceBytes& record : faces) {
    auto face = font::Font::parse(std::move(record.bytes));
    // Only the bytes were moved out of record, so its family and style are still usable. A face
    // that fails to parse or is refused by insert is skipped without stopping the rest.
    if (!face || !insert(record.family, record.bold, record.italic, std::move(face).value())) continue;
    if (!first) first = FaceKey{lower_family_name(record.family), record.bold, record.italic};
  }
  // put may have set the default during the loop, and an existing default is left alone. If a
  // first batch holds only Arial bold, that key becomes the default, and Times New Roman arriving
  // in a later batch does not displace it.
  if (default_face_ || !first) return;
  // No face under the default key yet: Times New Roman regular when it has
  // arrived, else the first face taken here.
  if (find_folded(kDefaultFamily, false, false)) {
    set_default(FaceKey{std::string(kDefaultFamily), false, false});
  } else {
    set_default(std::move(*first));
  }
}

}  // namespace snapshot::fontset
