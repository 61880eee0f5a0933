// Font sets read from font folders, on folders pinned with TAVRIN_FONT_DIRS:
// which installed face fills each key, stand-ins, the order faces are found
// in, collections, and what happens without Times New Roman.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "font/collection.h"
#include "snapshot/font_folders.h"
#include "snapshot/fontset.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using snapshot::fontset::FontSet;

const fs::path kDebian = "/usr/share/fonts/truetype";

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A fresh, empty folder of this test binary.
fs::path fresh_folder(const std::string& name) {
  const fs::path dir = fonttest::output_dir() / "folders" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void link(const fs::path& target, const fs::path& link_path) {
  fs::create_directories(link_path.parent_path());
  fs::create_symlink(target, link_path);
}

void write(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// The Georgia fixture with other units per em and style bits, to tell
// copies apart.
Bytes georgia(std::uint16_t units_per_em, std::uint16_t mac_style = 0) {
  Bytes bytes = fonttest::fixture_bytes("georgia.ttf");
  const std::uint32_t head = fonttest::table_offset(bytes, "head");
  bytes[head + 18] = static_cast<std::uint8_t>(units_per_em >> 8);
  bytes[head + 19] = static_cast<std::uint8_t>(units_per_em);
  bytes[head + 44] = static_cast<std::uint8_t>(mac_style >> 8);
  bytes[head + 45] = static_cast<std::uint8_t>(mac_style);
  return bytes;
}

// Whether the face was loaded from this file (its data is the file's bytes).
::testing::AssertionResult from_file(const font::Font& face, const fs::path& file) {
  const Bytes bytes = fonttest::read_file(file);
  const auto data = face.data().bytes();
  if (std::equal(data.begin(), data.end(), bytes.begin(), bytes.end())) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the face is not " << file << " (" << data.size() << " bytes)";
}

TEST(SystemSet, EachStyleFromTheFamilyOrItsStandIn) {
  const fs::path dir = fresh_folder("system");
  for (const char* style : {"Regular", "Bold", "Italic", "BoldItalic"}) {
    link(kDebian / ("liberation2/LiberationSerif-" + std::string(style) + ".ttf"),
         dir / ("serif/LiberationSerif-" + std::string(style) + ".ttf"));
  }
  // DejaVu Sans's light and condensed faces carry the regular style bits too
  // and sort before DejaVuSans.ttf.
  for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-ExtraLight.ttf",
                           "DejaVuSansCondensed.ttf", "DejaVuSerif-Bold.ttf", "DejaVuMathTeXGyre.ttf"}) {
    link(kDebian / "dejavu" / file, dir / "dejavu" / file);
  }
  link(fonttest::fixture_dir() / "georgia.ttf", dir / "georgia.ttf");
  const ScopedEnv pin("TAVRIN_FONT_DIRS", dir.string());

  auto built = FontSet::system();
  ASSERT_TRUE(built) << built.error();
  const FontSet& set = *built;
  const fs::path serif = kDebian / "liberation2";
  const fs::path dejavu = kDebian / "dejavu";
  struct Case {
    const char* family;
    bool bold;
    bool italic;
    fs::path file;
  };
  const Case cases[] = {
      {"TIMES NEW ROMAN", true, true, serif / "LiberationSerif-BoldItalic.ttf"},
      {"Times New Roman", false, true, serif / "LiberationSerif-Italic.ttf"},
      {"Tahoma", false, false, dejavu / "DejaVuSans.ttf"},
      {"Tahoma", true, true, dejavu / "DejaVuSans-Bold.ttf"},  // Tahoma has no italics
      {"Verdana", false, true, dejavu / "DejaVuSans.ttf"},     // no oblique installed
      {"Segoe UI Symbol", true, false, dejavu / "DejaVuSans.ttf"},
      // The installed Georgia fills its regular key, the stand-in the others.
      {"Georgia", false, false, fonttest::fixture_dir() / "georgia.ttf"},
      {"Georgia", true, false, dejavu / "DejaVuSerif-Bold.ttf"},
      // Neither Arial nor its stand-in is installed: the default face.
      {"Arial", true, false, serif / "LiberationSerif-Regular.ttf"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(from_file(set.select(c.family, c.bold, c.italic), c.file))
        << c.family << (c.bold ? " bold" : "") << (c.italic ? " italic" : "");
  }

  const font::Font* math = set.find("Cambria Math", false, false);
  ASSERT_TRUE(math);
  EXPECT_TRUE(from_file(*math, dejavu / "DejaVuMathTeXGyre.ttf"));
  EXPECT_TRUE(math->math_constants());
  // Faces are known by the Windows family only; one file serves every family
  // it stands in for.
  EXPECT_FALSE(set.find("Liberation Serif", false, false));
  EXPECT_FALSE(set.find("DejaVu Sans", false, false));
  EXPECT_EQ(&set.select("Tahoma", false, false), &set.select("Verdana", false, false));
  EXPECT_EQ(set.default_key().family, "times new roman");
}

// On the Debian font packages every Windows family of the standard set is
// served by its stand-in, style by style.
TEST(SystemSet, StandInsOfTheDebianFontPackages) {
  ::unsetenv("TAVRIN_FONT_DIRS");
  const ScopedEnv home("HOME", fresh_folder("home").string());  // no user fonts
  const ScopedEnv data("XDG_DATA_HOME", (fonttest::output_dir() / "folders/home/.local/share").string());
  auto built = FontSet::system();
  ASSERT_TRUE(built) << built.error();
  const std::vector<std::pair<std::string, std::vector<std::string>>> families = {
      // family, then its regular, bold, italic and bold italic files
      {"Times New Roman", {"liberation2/LiberationSerif-Regular", "liberation2/LiberationSerif-Bold",
                           "liberation2/LiberationSerif-Italic", "liberation2/LiberationSerif-BoldItalic"}},
      {"Arial", {"liberation2/LiberationSans-Regular", "liberation2/LiberationSans-Bold",
                 "liberation2/LiberationSans-Italic", "liberation2/LiberationSans-BoldItalic"}},
      {"Courier New", {"liberation2/LiberationMono-Regular", "liberation2/LiberationMono-Bold",
                       "liberation2/LiberationMono-Italic", "liberation2/LiberationMono-BoldItalic"}},
      {"Calibri", {"crosextra/Carlito-Regular", "crosextra/Carlito-Bold", "crosextra/Carlito-Italic",
                   "crosextra/Carlito-BoldItalic"}},
      {"Cambria", {"crosextra/Caladea-Regular", "crosextra/Caladea-Bold", "crosextra/Caladea-Italic",
                   "crosextra/Caladea-BoldItalic"}},
      {"Verdana", {"dejavu/DejaVuSans", "dejavu/DejaVuSans-Bold", "dejavu/DejaVuSans-Oblique",
                   "dejavu/DejaVuSans-BoldOblique"}},
      {"Georgia", {"dejavu/DejaVuSerif", "dejavu/DejaVuSerif-Bold", "dejavu/DejaVuSerif-Italic",
                   "dejavu/DejaVuSerif-BoldItalic"}},
      // Only regular and bold: italics fall back to them.
      {"Tahoma", {"dejavu/DejaVuSans", "dejavu/DejaVuSans-Bold", "dejavu/DejaVuSans", "dejavu/DejaVuSans-Bold"}},
      {"Trebuchet MS", {"dejavu/DejaVuSans", "dejavu/DejaVuSans-Bold", "dejavu/DejaVuSans", "dejavu/DejaVuSans-Bold"}},
      {"Consolas", {"liberation2/LiberationMono-Regular", "liberation2/LiberationMono-Bold",
                    "liberation2/LiberationMono-Regular", "liberation2/LiberationMono-Bold"}},
      // The fallback faces: regular only.
      {"Segoe UI Symbol", {"dejavu/DejaVuSans", "dejavu/DejaVuSans", "dejavu/DejaVuSans", "dejavu/DejaVuSans"}},
      {"Arial Unicode MS", {"dejavu/DejaVuSans", "dejavu/DejaVuSans", "dejavu/DejaVuSans", "dejavu/DejaVuSans"}},
  };
  for (const auto& [family, files] : families) {
    for (int style = 0; style < 4; ++style) {
      EXPECT_TRUE(from_file(built->select(family, style & 1, style & 2), kDebian / (files[style] + ".ttf")))
          << family << " style " << style;
    }
  }
  const font::Font* math = built->find("cambria math", false, false);
  ASSERT_TRUE(math);
  EXPECT_TRUE(from_file(*math, kDebian / "dejavu/DejaVuMathTeXGyre.ttf"));
  EXPECT_EQ(built->size(), 37u);  // 36 faces of 12 families, and the math face
}

TEST(SystemSet, FirstFaceFoundWinsInFolderThenPathOrder) {
  const fs::path first = fresh_folder("first");
  const fs::path second = fresh_folder("second");
  link(kDebian / "liberation2/LiberationSerif-Regular.ttf", first / "z/LiberationSerif-Regular.ttf");
  write(first / "a.ttf", georgia(0));     // damaged: passed over
  write(first / "b.ttf", georgia(3000));  // sorts before z/georgia.ttf
  write(first / "z/georgia.ttf", georgia(1000));
  write(first / "c.ttf.bak", georgia(4000, 0x0001));  // not a font file name
  write(first / "D.TTF", georgia(5000, 0x0002));      // extension in capitals
  write(first / "huge.ttc", Bytes{'t', 't', 'c', 'f', 0, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
  write(first / "empty.ttf", Bytes{});
  fs::create_directories(first / "folder.ttf");
  fs::create_directory_symlink(first, first / "z/loop");  // entered once
  write(second / "a.ttf", georgia(2000));
  const ScopedEnv pin("TAVRIN_FONT_DIRS", first.string() + ":" + second.string());

  auto set = FontSet::system();
  ASSERT_TRUE(set) << set.error();
  EXPECT_EQ(set->select("Georgia", false, false).units_per_em(), 3000);
  EXPECT_EQ(set->select("Georgia", true, false).units_per_em(), 3000);
  EXPECT_EQ(set->select("Georgia", false, true).units_per_em(), 5000);

  const auto files = snapshot::fontset::font_files(snapshot::fontset::font_folders());
  const std::vector<std::string> want = {
      (first / "D.TTF").string(),      (first / "a.ttf").string(),
      (first / "b.ttf").string(),      (first / "empty.ttf").string(),
      (first / "huge.ttc").string(),   (first / "z/LiberationSerif-Regular.ttf").string(),
      (first / "z/georgia.ttf").string(), (second / "a.ttf").string(),
  };
  EXPECT_EQ(files, want);
}

TEST(SystemSet, FailsWithoutTimesNewRoman) {
  const fs::path empty = fresh_folder("empty");
  const fs::path no_serif = fresh_folder("no-serif");
  link(kDebian / "dejavu/DejaVuSans.ttf", no_serif / "DejaVuSans.ttf");
  write(no_serif / "times.ttf", georgia(0));
  for (const fs::path& dir : {empty, no_serif, fonttest::output_dir() / "folders/does-not-exist"}) {
    const ScopedEnv pin("TAVRIN_FONT_DIRS", dir.string());
    auto set = FontSet::system();
    ASSERT_FALSE(set) << dir;
    EXPECT_EQ(set.error(), "Times New Roman (times.ttf) yüklenemedi");
  }
}

TEST(LoadFamilies, TheNamedFamiliesWithTimesAndArial) {
  const fs::path dir = fresh_folder("document");
  link(kDebian / "liberation2/LiberationSerif-Regular.ttf", dir / "LiberationSerif-Regular.ttf");
  link(kDebian / "liberation2/LiberationSerif-Bold.ttf", dir / "LiberationSerif-Bold.ttf");
  link(kDebian / "dejavu/DejaVuSans.ttf", dir / "DejaVuSans.ttf");
  link(kDebian / "dejavu/DejaVuSans-Bold.ttf", dir / "DejaVuSans-Bold.ttf");
  link(kDebian / "dejavu/DejaVuMathTeXGyre.ttf", dir / "DejaVuMathTeXGyre.ttf");
  link(fonttest::fixture_dir() / "trio.ttc", dir / "trio.ttc");  // Basic, Hinted, Fan
  const ScopedEnv pin("TAVRIN_FONT_DIRS", dir.string());
  auto built = FontSet::system();
  ASSERT_TRUE(built) << built.error();
  const FontSet& system = *built;

  const std::vector<std::string> families = {"Tahoma", "TAHOMA", "Hinted", "Yok"};
  const FontSet set = FontSet::load_families(families, system);
  // Arial's stand-in is not installed; "Yok" is nowhere; no math face.
  EXPECT_EQ(set.families(), (std::vector<std::string>{"hinted", "tahoma", "times new roman"}));
  EXPECT_TRUE(from_file(set.select("tahoma", true, true), kDebian / "dejavu/DejaVuSans-Bold.ttf"));
  EXPECT_TRUE(from_file(set.select("Times New Roman", true, false), kDebian / "liberation2/LiberationSerif-Bold.ttf"));

  // A collection member other than the first is cut out into a file of its own.
  const Bytes trio = fonttest::fixture_bytes("trio.ttc");
  const auto hinted = font::extract_face(base::ByteView(trio.data(), trio.size()), 1);
  ASSERT_TRUE(hinted);
  const auto data = set.select("Hinted", false, false).data().bytes();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), hinted->begin(), hinted->end()));

  // Without Times New Roman the start-up set is used, faces and all.
  const ScopedEnv none("TAVRIN_FONT_DIRS", fresh_folder("document-empty").string());
  const FontSet fallback = FontSet::load_families(families, system);
  EXPECT_EQ(fallback.families(), system.families());
  EXPECT_EQ(&fallback.select("Times New Roman", false, false), &system.select("Times New Roman", false, false));
  EXPECT_TRUE(fallback.find("Cambria Math", false, false));
}

TEST(AddFaceFile, LoadsOneFaceOfAFile) {
  const fs::path dir = fresh_folder("add");
  write(dir / "damaged.ttf", georgia(0));
  FontSet set;
  EXPECT_TRUE(set.add_face_file((kDebian / "liberation2").string(), "Times New Roman", false, true,
                                "LiberationSerif-Italic.ttf"));
  EXPECT_TRUE(from_file(*set.find("times new roman", false, true), kDebian / "liberation2/LiberationSerif-Italic.ttf"));

  // A collection member keeps the whole collection's bytes.
  EXPECT_TRUE(set.add_face_file(fonttest::fixture_dir().string(), "Hinted", false, false, "trio.ttc", 1));
  EXPECT_TRUE(from_file(*set.find("hinted", false, false), fonttest::fixture_dir() / "trio.ttc"));
  EXPECT_TRUE(set.find("hinted", false, false)->table(font::make_tag("fpgm")));

  for (const auto& [file, index] : std::vector<std::pair<std::string, std::uint32_t>>{
           {"missing.ttf", 0}, {"damaged.ttf", 0}, {"../add", 0}}) {
    EXPECT_FALSE(set.add_face_file(dir.string(), "Times New Roman", false, true, file, index)) << file;
  }
  EXPECT_FALSE(set.add_face_file(fonttest::fixture_dir().string(), "Fazla", false, false, "trio.ttc", 3));
  EXPECT_EQ(set.size(), 2u);
  EXPECT_TRUE(from_file(*set.find("times new roman", false, true), kDebian / "liberation2/LiberationSerif-Italic.ttf"));
}

// The scan reads files piece by piece; it must describe every face exactly as
// a read of the whole file does, for sound, cut and collection files alike.
TEST(ScanFaces, DescribesFacesAsTheWholeFileDoes) {
  const fs::path dir = fresh_folder("scan");
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(kDebian)) {
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  files.push_back((fonttest::fixture_dir() / "trio.ttc").string());
  // Cut in the middle of its name strings, and in its directory.
  const Bytes serif = fonttest::read_file(kDebian / "liberation2/LiberationSerif-Regular.ttf");
  const std::uint32_t name = fonttest::table_offset(serif, "name");
  write(dir / "cut-names.ttf", Bytes(serif.begin(), serif.begin() + name + 700));
  write(dir / "cut-directory.ttf", Bytes(serif.begin(), serif.begin() + 40));
  write(dir / "huge.ttc", Bytes{'t', 't', 'c', 'f', 0, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
  for (const char* file : {"cut-names.ttf", "cut-directory.ttf", "huge.ttc"}) files.push_back((dir / file).string());

  std::vector<snapshot::fontset::InstalledFace> whole;
  for (const std::string& file : files) {
    const Bytes bytes = fonttest::read_file(file);
    const base::ByteView view(bytes.data(), bytes.size());
    const std::uint32_t count = font::face_count(view);
    for (std::uint32_t index = 0; index < count && index < 16; ++index) {
      if (auto info = font::face_info(view, index)) whole.push_back({file, index, *info});
    }
  }
  const auto scanned = snapshot::fontset::scan_faces(files);
  ASSERT_EQ(scanned.size(), whole.size());
  for (std::size_t i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(scanned[i].path, whole[i].path);
    EXPECT_EQ(scanned[i].index, whole[i].index);
    EXPECT_EQ(scanned[i].info, whole[i].info) << whole[i].path;
  }
  EXPECT_GE(whole.size(), 40u);
  // The cut name table still yields the names whose strings survive.
  EXPECT_TRUE(std::any_of(scanned.begin(), scanned.end(), [&](const auto& face) {
    return face.path == (dir / "cut-names.ttf").string();
  }));
}

TEST(FontFolders, PinnedOrTheSystemAndUserFolders) {
  {
    const ScopedEnv pin("TAVRIN_FONT_DIRS", "/a::/b c:");
    EXPECT_EQ(snapshot::fontset::font_folders(), (std::vector<std::string>{"/a", "/b c"}));
  }
  {
    const ScopedEnv pin("TAVRIN_FONT_DIRS", "");
    EXPECT_TRUE(snapshot::fontset::font_folders().empty());
  }
  ::unsetenv("TAVRIN_FONT_DIRS");
  const ScopedEnv home("HOME", "/home/kullanici");
  {
    const ScopedEnv data("XDG_DATA_HOME", "/veri");
    EXPECT_EQ(snapshot::fontset::font_folders(),
              (std::vector<std::string>{"/usr/share/fonts", "/usr/local/share/fonts", "/veri/fonts"}));
  }
  const ScopedEnv relative("XDG_DATA_HOME", "goreli");  // not absolute: ignored
  EXPECT_EQ(snapshot::fontset::font_folders(),
            (std::vector<std::string>{"/usr/share/fonts", "/usr/local/share/fonts", "/home/kullanici/.local/share/fonts"}));
}

}  // namespace
