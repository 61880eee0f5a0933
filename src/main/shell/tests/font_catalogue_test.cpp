#include "shell/font_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/collection.h"
#include "snapshot/font_folders.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace tavrin_app;
using test_support::TempDir;

// The folders of make_faces.py, made once for all tests here.
class FontCatalogueTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempDir;
    const std::string out = test_support::run_to_end(
        {TAVRIN_PYTHON, SHELL_TEST_DIR "/make_faces.py", folder_->path.string()}, test_support::environment_with({}));
    catalogue_ = new FontCatalogue(scan_system_fonts({(*folder_ / "one").string(), (*folder_ / "two").string()}));
  }
  static void TearDownTestSuite() {
    delete catalogue_;
    delete folder_;
  }
  static const FontCatalogue& catalogue() { return *catalogue_; }
  static std::string file_of(const CatalogueFace& face) { return fs::path(face.path).filename().string(); }

  static TempDir* folder_;
  static FontCatalogue* catalogue_;
};

TempDir* FontCatalogueTest::folder_ = nullptr;
FontCatalogue* FontCatalogueTest::catalogue_ = nullptr;

struct Expected {
  std::string family;
  std::string file;
  std::uint64_t face_index;
  bool bold;
  bool italic;
  bool is_math;
};

TEST_F(FontCatalogueTest, AdmitsTurkishTrueTypeFacesOncePerStyleAndNamesTheDocumentFamilies) {
  // Left out: Beta and Delta Italic (no "ğ"), Gamma (CFF outlines), Eta
  // (".ttf.bak"), MS Gothic (a skipped family), the second folder's Alfa (the
  // first folder wins). Epsilon's plain Book face wins over the ExtraLight
  // one that sorts first. Times New Roman and Arial come from their stand-ins
  // where no face of their own has the style.
  const std::vector<Expected> expected = {
      {"Zeta", "ZETA.TTF", 0, false, false, false},
      {"Alfa", "alfa.ttf", 0, false, false, false},
      {"Delta", "delta.ttc", 0, false, false, false},
      {"Delta", "delta.ttc", 1, true, false, false},
      {"Epsilon", "epsilon-b-book.ttf", 0, false, false, false},
      {"Cambria Math", "math.ttf", 0, false, false, true},
      {"Liberation Sans", "sans.ttf", 0, false, false, false},
      {"Liberation Serif", "serif-bold.ttf", 0, true, false, false},
      {"Liberation Serif", "serif.ttf", 0, false, false, false},
      {"Arial", "arialbd.ttf", 0, true, false, false},
      {"Times New Roman", "serif.ttf", 0, false, false, false},
      {"Times New Roman", "serif-bold.ttf", 0, true, false, false},
      {"Arial", "sans.ttf", 0, false, false, false},
  };
  ASSERT_EQ(catalogue().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const CatalogueFace& face = catalogue()[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(face.family, expected[i].family);
    EXPECT_EQ(file_of(face), expected[i].file);
    EXPECT_EQ(face.face_index, expected[i].face_index);
    EXPECT_EQ(face.bold, expected[i].bold);
    EXPECT_EQ(face.italic, expected[i].italic);
    EXPECT_EQ(face.is_math, expected[i].is_math);
  }
}

TEST_F(FontCatalogueTest, FaceBytesAreWholeFilesOrTheCutOutMember) {
  const auto whole = catalogue_face_bytes(catalogue(), 1);
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole, snapshot::fontset::read_font_file((*folder_ / "one/alfa.ttf").string()).value());

  // Face 0 of a collection is the whole collection; face 1 a font of its own.
  const auto collection = catalogue_face_bytes(catalogue(), 2);
  ASSERT_TRUE(collection);
  EXPECT_EQ(*collection, snapshot::fontset::read_font_file((*folder_ / "one/delta.ttc").string()).value());
  const auto member = catalogue_face_bytes(catalogue(), 3);
  ASSERT_TRUE(member);
  const base::ByteView member_view(member->data(), member->size());
  EXPECT_EQ(font::face_count(member_view), 1u);
  const auto info = font::face_info(member_view, 0);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->family, "Delta");
  EXPECT_TRUE(info->bold);

  EXPECT_FALSE(catalogue_face_bytes(catalogue(), catalogue().size()));
  FontCatalogue gone = {{"X", (*folder_ / "missing.ttf").string(), 0, false, false, false}};
  EXPECT_FALSE(catalogue_face_bytes(gone, 0));
}

// The four commands through the bridge, as the page gets them.
TEST_F(FontCatalogueTest, CommandsAnswerRecordsOfTheCatalogue) {
  Dispatcher dispatcher;
  register_font_commands(dispatcher, []() -> const FontCatalogue& { return catalogue(); });
  auto ask = [&](std::string_view name, std::string args) {
    std::string answer;
    EXPECT_TRUE(dispatcher.call(name, Body::json(std::move(args)), Context(std::string(kAppOrigin)),
                                [&](Reply reply) { answer = reply.text(); }));
    return answer;
  };
  EXPECT_EQ(ask("wasm_font_meta", "{}"),
            R"([{"idx":5,"family":"Cambria Math","bold":false,"italic":false},)"
            R"({"idx":9,"family":"Arial","bold":true,"italic":false},)"
            R"({"idx":10,"family":"Times New Roman","bold":false,"italic":false},)"
            R"({"idx":11,"family":"Times New Roman","bold":true,"italic":false},)"
            R"({"idx":12,"family":"Arial","bold":false,"italic":false}])");
  EXPECT_EQ(ask("wasm_font_meta_warm", "{}"), "[]") << "no preferred family here, and never a core one";
  EXPECT_EQ(ask("wasm_fonts_for_family", R"({"family":"Delta"})"),
            R"([{"idx":2,"family":"Delta","bold":false,"italic":false},)"
            R"({"idx":3,"family":"Delta","bold":true,"italic":false}])");
  EXPECT_EQ(ask("wasm_fonts_for_family", R"({"family":"times new roman"})"), "[]");
  EXPECT_EQ(ask("wasm_font_list", "{}"),
            R"(["Alfa","Arial","Delta","Epsilon","Liberation Sans","Liberation Serif","Times New Roman","Zeta"])");
}

TEST(FontCatalogue, FolderThatCannotBeReadGivesNothing) {
  EXPECT_TRUE(scan_system_fonts({"/nonexistent/fonts"}).empty());
}

}  // namespace
