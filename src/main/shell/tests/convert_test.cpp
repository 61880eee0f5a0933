// The program's command-line conversion, `tavrin-app --convert IN OUT`, run
// as built, without a display: a Word package with an EMF picture becomes a
// UDF file (the picture drawn by the helper beside the program), and the
// failures end with their codes. Nothing else of start-up runs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "test_support.h"
#include "udf_io/read.h"
#include "word_package.h"

namespace {

namespace fs = std::filesystem;
using test_support::Ended;
using test_support::TempDir;

std::vector<std::uint8_t> package_with_picture() {
  return word_package::zip_of({
      {"word/document.xml",
       R"(<w:document xmlns:w="w" xmlns:r="r" xmlns:a="a" xmlns:wp="wp"><w:body>)"
       R"(<w:p><w:r><w:t>Dilekçe</w:t></w:r></w:p>)"
       R"(<w:p><w:r><w:drawing><wp:inline><wp:extent cx="360000" cy="180000"/><a:blip r:embed="rE"/>)"
       R"(</wp:inline></w:drawing></w:r></w:p></w:body></w:document>)"},
      {"word/_rels/document.xml.rels",
       R"(<Relationships><Relationship Id="rE" Target="media/image1.emf"/></Relationships>)"},
      {"word/media/image1.emf", word_package::small_emf()},
  });
}

// The program run from `folder` with `args`, no display and nothing of a
// window's environment; its data folder is `data`.
Ended convert(const fs::path& folder, const fs::path& data, std::vector<std::string> args) {
  args.insert(args.begin(), TAVRIN_APP);
  test_support::Child child(args, test_support::environment_with({{"XDG_DATA_HOME", data.string()},
                                                                  {"DISPLAY", std::nullopt},
                                                                  {"WAYLAND_DISPLAY", std::nullopt},
                                                                  {"TAVRIN_EMF_HELPER", std::nullopt},
                                                                  {"TAVRIN_NOAGENT", "1"},
                                                                  {"TAVRIN_NOSINGLE", "1"}}),
                            folder);
  return test_support::wait_for_end(child);
}

TEST(ConvertMode, AWordFileBecomesUdfWithItsMetafilePicture) {
  TempDir dir, data;
  test_support::write_file(dir / "Dilekçe.docx", word_package::as_text(package_with_picture()));

  // Relative paths are the starting folder's, not the program's.
  const Ended ended = convert(dir.path, data.path, {"--convert", "Dilekçe.docx", "çıktı.udf"});
  EXPECT_EQ(ended.code, 0) << ended.errors;
  const std::string written = test_support::read_file(dir / "çıktı.udf");
  EXPECT_EQ(ended.errors,
            "[docx] 2 paragraf · 0 tablo · 1 görsel (EMF→PNG 1) · atlanan vektör 0 · altbilgi false\n"
            "[convert] Dilekçe.docx -> çıktı.udf (" +
                std::to_string(written.size()) + " bayt)\n");
  const auto document = udf_io::parse_udf(std::vector<std::uint8_t>(written.begin(), written.end()));
  ASSERT_TRUE(document.ok()) << document.error().message;
  EXPECT_TRUE(document->text.starts_with(U"Dilekçe\n"));
  ASSERT_EQ(document->elements.size(), 2u);
  const udf_model::Paragraph* second = document->elements[1].paragraph();
  // The picture, then the run that holds the paragraph's end.
  ASSERT_TRUE(second != nullptr && second->inlines.size() == 2);
  const udf_model::Inline::Element* picture = second->inlines[0].element();
  ASSERT_TRUE(picture != nullptr);
  EXPECT_EQ(picture->name, "image");
  EXPECT_TRUE(picture->attrs.at("imageData").starts_with("iVBORw0KGgo")) << "a PNG image";

  // The conversion is all the process did: no window, no log.
  EXPECT_FALSE(fs::exists(data / "com.tavrin.editor/tavrin.log"));
}

// Any other file is copied as it is, and the flag counts wherever it
// stands; an argument before it is no document to open.
TEST(ConvertMode, AnyOtherFileIsCopiedUnchanged) {
  TempDir dir, data;
  const std::string bytes("PK\x03\x04\0\xff belge", 12);
  test_support::write_file(dir / "belge.udf", bytes);
  const Ended ended = convert(dir.path, data.path, {"başka.udf", "--convert", "belge.udf", "kopya.udf"});
  EXPECT_EQ(ended.code, 0) << ended.errors;
  EXPECT_EQ(ended.errors, "[convert] belge.udf -> kopya.udf (12 bayt)\n");
  EXPECT_EQ(test_support::read_file(dir / "kopya.udf"), bytes);
}

TEST(ConvertMode, FailuresEndWithTheirCodes) {
  TempDir dir, data;
  test_support::write_file(dir / "eski.doc", "D0CF");
  const std::string usage = "kullanim: tavrin-app --convert <girdi.docx> <cikti.udf>\n";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string errors;
  };
  const Case cases[] = {
      {{"--convert", "yok.docx", "out.udf"}, 1,
       "[convert] okunamadi: No such file or directory (os error 2)\n"},
      {{"--convert", "eski.doc", "out.udf"}, 1,
       "[convert] okunamadi: Eski .doc biçimi henüz desteklenmiyor. Word'de açıp .docx olarak kaydedin.\n"},
      {{"belge.udf", "--convert", "yok.docx"}, 2, usage},
      {{"--convert"}, 2, usage},
  };
  for (const Case& c : cases) {
    const Ended ended = convert(dir.path, data.path, c.args);
    EXPECT_EQ(ended.code, c.code) << c.args.back();
    EXPECT_EQ(ended.errors, c.errors) << c.args.back();
  }
  EXPECT_FALSE(fs::exists(dir / "out.udf"));
  EXPECT_FALSE(fs::exists(data / "com.tavrin.editor/tavrin.log"));
}

}  // namespace
