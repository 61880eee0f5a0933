// Opening Word files: the report and the diagnostic line, the choice by the
// file's name, the rasteriser's lifetime, the error texts, and the
// command-line conversion mode on real files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "docx/word_import.h"
#include "udf_io/read.h"
#include "zip/archive.h"

namespace {

namespace fs = std::filesystem;
using docx_import::ImportStats;
using tavrin_app::OpenedDocument;

// Packs the name and content pairs into an archive held in memory. The EXPECT checks don't stop
// the helper: if packing fails, the test is marked failed and an empty vector comes back, so the
// caller carries on with no bytes.
std::vector<std::uint8_t> zip_of(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip::ArchiveWriter writer;
  for (const auto& [name, data] : entries) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    EXPECT_TRUE(writer.add(name, std::span(bytes, data.size())).ok());
  }
  auto out = writer.finish();
  EXPECT_TRUE(out.ok());
  return std::move(out).value_or(std::vector<std::uint8_t>{});
}

// A Word package: two paragraphs, a table, an EMF picture, a landscape
// Letter page and a page-number footer.
std::vector<std::uint8_t> word_package() {
  // The body holds three w:p elements, one of them inside the table cell, which is the "3 par" the
  // reports below expect; the footer's own paragraph is not counted. The page size is in
  // twentieths of a point: 15840 / 20 = 792 by 12240 / 20 = 612, wider than high and so landscape.
  // The blip's rE is resolved through the relationship entry below.
  const std::string document =
      R"(<w:document xmlns:w="w" xmlns:r="r" xmlns:a="a" xmlns:wp="wp"><w:body>)"
      R"(<w:p><w:r><w:t>Dilekçe</w:t></w:r></w:p>)"
      R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:t>hücre</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)"
      R"(<w:p><w:r><w:drawing><wp:inline><wp:extent cx="127000" cy="127000"/><a:blip r:embed="rE"/></wp:inline></w:drawing></w:r></w:p>)"
      R"(<w:sectPr><w:pgSz w:w="15840" w:h="12240"/></w:sectPr></w:body></w:document>)";
  const std::string rels =
      R"(<Relationships><Relationship Id="rE" Target="media/image1.emf"/></Relationships>)";
  const std::string footer =
      R"(<w:ftr xmlns:w="w"><w:p><w:fldSimple w:instr="PAGE"/><w:r><w:t>/</w:t></w:r><w:fldSimple w:instr="NUMPAGES"/></w:p></w:ftr>)";
  // The picture is sixty filler bytes, enough because the test rasteriser ignores its input.
  // Neither the relationships nor the section properties mention the footer part, yet the import
  // test expects "altbilgi true", so its presence in the package has to be enough.
  return zip_of({{"word/document.xml", document},
                 {"word/_rels/document.xml.rels", rels},
                 {"word/media/image1.emf", std::string(60, 'e')},
                 {"word/footer1.xml", footer}});
}

// A 1 × 1 PNG.
std::vector<std::uint8_t> tiny_png() {
  return {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
          0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xDE, 0x00,
          0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x08, 0xD7, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01,
          0x01, 0x00, 0x18, 0xDD, 0x8D, 0xB0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60,
          0x82};
}

// The lines a call writes.
struct Lines {
  std::vector<std::string> lines;
  // The sink captures this object's address, so the Lines must stay in place for as long as the
  // sink may be called. Each line is copied because the view may point into a temporary string, as
  // it does in finish_word_import.
  tavrin_app::LineSink sink() {
    return [this](std::string_view line) { lines.emplace_back(line); };
  }
};

// Builds statistics without converting anything. The skipped lists are filled with identical
// entries because the report and the log line read only their sizes.
ImportStats stats(std::uint64_t paragraphs, std::uint64_t tables, std::uint64_t images, std::uint64_t converted,
                  std::size_t skipped_vectors, bool footer, std::size_t skipped_images = 0) {
  ImportStats s;
  s.paragraphs = paragraphs;
  s.tables = tables;
  s.images = images;
  s.vectors_converted = converted;
  s.skipped_vectors.resize(skipped_vectors, {"rId9", "media/a.wmf"});
  s.footer = footer;
  s.skipped_images.resize(skipped_images, {"rId8", "media/b.png"});
  return s;
}

// Sets just the two fields the report reads; the other page fields keep their defaults.
udf_model::PageFormat page(std::uint8_t code, std::uint8_t orientation = udf_model::PageFormat::kPortrait) {
  udf_model::PageFormat p;
  p.media_size = code;
  p.orientation = orientation;
  return p;
}

TEST(ImportReport, PaperLabelsSizesAndCounts) {
  using udf_model::PageFormat;
  struct Case {
    udf_model::PageFormat page;
    ImportStats stats;
    const char* report;
  };
  // The sizes printed are the table's, rounded to whole points with halves away from zero: code 4
  // is 515.91 × 728.5 and reads 516×729. Landscape swaps the two numbers and leaves the label
  // alone. Code 42 lies past the end of the table and falls back to plain A4. In the last row one
  // skipped vector and two skipped images add up to the 3 in the warning.
  const Case cases[] = {
      {page(1), stats(3, 1, 2, 0, 0, true), "Word → A4 (595×842 pt) · 3 par · 1 tablo · 2 görsel"},
      {page(1, PageFormat::kLandscape), stats(3, 1, 2, 0, 0, true), "Word → A4 (842×595 pt) · 3 par · 1 tablo · 2 görsel"},
      {page(2), stats(0, 0, 0, 0, 0, false), "Word → A5 (420×595 pt) · 0 par · 0 tablo · 0 görsel"},
      {page(3), stats(1, 0, 0, 0, 0, false), "Word → Letter (612×792 pt) · 1 par · 0 tablo · 0 görsel"},
      {page(5, PageFormat::kLandscape), stats(1, 0, 0, 0, 0, false),
       "Word → Legal (1008×612 pt) · 1 par · 0 tablo · 0 görsel"},
      // Sizes without a label of their own read "A4", with their own sizes.
      {page(0), stats(1, 0, 0, 0, 0, false), "Word → A4 (279×540 pt) · 1 par · 0 tablo · 0 görsel"},
      {page(4), stats(1, 0, 0, 0, 0, false), "Word → A4 (516×729 pt) · 1 par · 0 tablo · 0 görsel"},
      {page(9), stats(1, 0, 0, 0, 0, false), "Word → A4 (312×624 pt) · 1 par · 0 tablo · 0 görsel"},
      {page(42), stats(1, 0, 0, 0, 0, false), "Word → A4 (595×842 pt) · 1 par · 0 tablo · 0 görsel"},
      {page(1), stats(12, 2, 5, 3, 0, false),
       "Word → A4 (595×842 pt) · 12 par · 2 tablo · 5 görsel · 3 vektör görsel PNG'ye çevrildi"},
      {page(1), stats(12, 2, 5, 3, 2, false),
       "Word → A4 (595×842 pt) · 12 par · 2 tablo · 5 görsel · 3 vektör görsel PNG'ye çevrildi · ⚠ 2 görsel AKTARILAMADI"},
      // Pictures beyond the document's picture budget are not imported either.
      {page(1), stats(1, 0, 4, 0, 1, false, 2),
       "Word → A4 (595×842 pt) · 1 par · 0 tablo · 4 görsel · ⚠ 3 görsel AKTARILAMADI"},
  };
  for (const Case& c : cases) EXPECT_EQ(tavrin_app::import_report(c.stats, c.page), c.report);
  EXPECT_EQ(tavrin_app::paper_label(3).label, "Letter");
  // Comparing doubles exactly works here because the size is returned as the same literal, with no
  // arithmetic on the way.
  EXPECT_EQ(tavrin_app::paper_label(200).width, 595.28);
}

TEST(ImportReport, TheDiagnosticLine) {
  // The four skipped images passed here appear nowhere in the expected text: the diagnostic line
  // counts skipped vectors alone, while the report adds both lists together.
  EXPECT_EQ(tavrin_app::import_log_line(stats(12, 2, 5, 3, 1, true, 4)),
            "[docx] 12 paragraf · 2 tablo · 5 görsel (EMF→PNG 3) · atlanan vektör 1 · altbilgi true");
  EXPECT_EQ(tavrin_app::import_log_line(stats(0, 0, 0, 0, 0, false)),
            "[docx] 0 paragraf · 0 tablo · 0 görsel (EMF→PNG 0) · atlanan vektör 0 · altbilgi false");
}

TEST(OpenDocument, AWordFileIsConvertedWithItsOwnRasterizer) {
  // The counters tell making a rasteriser apart from using it: one factory call per import, one
  // rasteriser call per metafile.
  int made = 0, calls = 0;
  // This shared pointer plays the session. The weak pointer beside it watches the session without
  // prolonging it, so the test can see when the last owner is gone.
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> session = alive;
  const tavrin_app::MakeRasterizer make = [&made, &calls, &alive]() -> docx_import::MetafileRasterizer {
    ++made;
    // The session the rasteriser keeps alive, dropped when the conversion ends.
    std::shared_ptr<int> held = std::move(alive);
    // Capturing by value makes the returned function the owner of the session, since the local
    // handle ends with the factory call. The session therefore dies with the last copy of this
    // function.
    return [held, &calls](std::span<const std::uint8_t>) -> std::optional<std::vector<std::uint8_t>> {
      ++calls;
      return tiny_png();
    };
  };
  Lines log;
  // The upper-case extension also checks that the ending is matched without regard to case.
  OpenedDocument opened = tavrin_app::open_document_bytes("/ev/Dilekce.DOCX", word_package(), make, log.sink());
  ASSERT_TRUE(opened.bytes.ok()) << opened.bytes.error();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(calls, 1);
  // The result is still in scope at this point, so an expired session also proves that the opened
  // document holds no reference to the rasteriser.
  EXPECT_TRUE(session.expired()) << "the rasteriser lives for its conversion only";

  const auto doc = udf_io::parse_udf(*opened.bytes);
  ASSERT_TRUE(doc.ok()) << doc.error().message;
  // The converted picture takes up one character, the cedilla on the third line. The same package
  // imported without a rasteriser has an empty line there.
  EXPECT_EQ(doc->text, U"Dilekçe\nhücre\n¸\n\n");
  EXPECT_EQ(doc->page.orientation, udf_model::PageFormat::kLandscape);
  // The newline belongs to the logged line: finish_word_import adds it to the text of
  // import_log_line. The report has none.
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "[docx] 3 paragraf · 1 tablo · 1 görsel (EMF→PNG 1) · atlanan vektör 0 · altbilgi true\n"}));
  EXPECT_EQ(opened.report,
            "Word → Letter (792×612 pt) · 3 par · 1 tablo · 1 görsel · 1 vektör görsel PNG'ye çevrildi");
}

TEST(OpenDocument, WithoutARasterizerMetafilesAreLeftOut) {
  Lines log;
  // There are two ways to have no rasteriser: no factory at all, or a factory that returns an
  // empty function. Both must end with the converter receiving a null pointer, and so with the
  // same report.
  for (const tavrin_app::MakeRasterizer& make :
       {tavrin_app::MakeRasterizer{}, tavrin_app::MakeRasterizer([] { return docx_import::MetafileRasterizer{}; })}) {
    OpenedDocument opened = tavrin_app::open_document_bytes("a.docx", word_package(), make, log.sink());
    ASSERT_TRUE(opened.bytes.ok());
    // A picture that is left out moves from the image count to the warning, hence 0 görsel beside
    // 1 AKTARILAMADI.
    EXPECT_EQ(opened.report, "Word → Letter (792×612 pt) · 3 par · 1 tablo · 0 görsel · ⚠ 1 görsel AKTARILAMADI");
  }
  // The sink is shared by both rounds, so two lines mean one for each import.
  EXPECT_EQ(log.lines.size(), 2u);
}

TEST(OpenDocument, OtherFilesAndFailures) {
  const std::vector<std::uint8_t> text{'m', 'e', 't', 'i', 'n'};
  struct Case {
    const char* path;
    std::vector<std::uint8_t> bytes;
    const char* error;  // "" when the bytes pass unchanged
  };
  // The first four bytes are a ZIP entry's signature but the data ends right after them, so a
  // reader that looked at the signature alone would take this for an archive.
  const std::vector<std::uint8_t> not_zip{'P', 'K', 3, 4, 'x'};
  // The ending of the name decides, not the content: the same text passes as .txt, .udf and
  // .docx.bak but is refused as .DOC. The .docx rows fail at successive stages: the archive does
  // not open, the archive lacks the main part, and the main part has a paragraph closed by the
  // wrong tag.
  const Case cases[] = {
      {"notlar.txt", text, ""},
      {"belge.udf", text, ""},
      {"kopya.docx.bak", text, ""},
      {"ESKI.DOC", text, "Eski .doc biçimi henüz desteklenmiyor. Word'de açıp .docx olarak kaydedin."},
      {"bozuk.docx", not_zip, "Word dosyası okunamadı: docx konteyner: ZIP açılamadı: "},
      {"bos.docx", zip_of({{"word/other.xml", "<x/>"}}), "Word dosyası okunamadı: docx konteyner: word/document.xml yok"},
      {"kotu.docx", zip_of({{"word/document.xml", "<w:document><w:body><w:p></w:body></w:document>"}}),
       "Word dosyası okunamadı: docx xml: "},
  };
  for (const Case& c : cases) {
    Lines log;
    bool made = false;
    OpenedDocument opened = tavrin_app::open_document_bytes(
        c.path, c.bytes, [&made] { made = true; return docx_import::MetafileRasterizer{}; }, log.sink());
    // Neither a file passed through nor a failed conversion has a report or a log line; both come
    // from finish_word_import, which these cases don't reach.
    EXPECT_FALSE(opened.report) << c.path;
    EXPECT_TRUE(log.lines.empty()) << c.path;
    if (*c.error == 0) {
      ASSERT_TRUE(opened.bytes.ok()) << c.path;
      EXPECT_EQ(*opened.bytes, c.bytes) << c.path;
      // This is checked for files passed through and not for failures, because import_word asks
      // the factory for a rasteriser before it looks at the bytes. A broken .docx therefore sets
      // the flag too.
      EXPECT_FALSE(made) << c.path;
    } else {
      ASSERT_FALSE(opened.bytes.ok()) << c.path;
      // Three of the expected texts stop at a colon, after which the archive or XML reader's own
      // wording follows, so a prefix is compared.
      EXPECT_TRUE(opened.bytes.error().starts_with(c.error)) << c.path << ": " << opened.bytes.error();
    }
  }
}

TEST(OpenDocument, AWriteFailureKeepsTheReport) {
  // Converting without a rasteriser leaves the EMF picture out, which is why the report below
  // carries the warning.
  auto converted = docx_import::convert(word_package());
  ASSERT_TRUE(converted.ok());
  Lines log;
  // The injected writer fails on purpose. The log line and the report are made before the writer
  // runs, so both have to survive its error.
  const OpenedDocument opened = tavrin_app::finish_word_import(
      *converted, log.sink(), [](const udf_model::Document&) -> base::Result<std::vector<std::uint8_t>, udf_io::UdfError> {
        return base::Err{udf_io::UdfError::container("content.xml yazılamadı: \"çok\" büyük")};
      });
  ASSERT_FALSE(opened.bytes.ok());
  // The error's debug form is used, which puts the message in quotes and escapes the quotes inside
  // it.
  EXPECT_EQ(opened.bytes.error(), R"(UDF üretilemedi: Container("content.xml yazılamadı: \"çok\" büyük"))");
  EXPECT_EQ(opened.report, "Word → Letter (792×612 pt) · 3 par · 1 tablo · 0 görsel · ⚠ 1 görsel AKTARILAMADI");
  EXPECT_EQ(log.lines.size(), 1u);
}

// ---- the command-line conversion mode ---------------------------------------------

struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp overwrites the six X characters in place, so the pattern must be a modifiable string
    // and not a literal.
    std::string pattern = (fs::temp_directory_path() / "tavrin-docx-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    // Taking an error code keeps remove_all from throwing file-system errors out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A default-constructed iterator marks the end of the stream. A file that did not open yields an
  // empty string, so comparing the content also catches a missing file.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // before the caller's next line reads it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// The file-reading command's routine as the tests need it: the file read
// whole, then opened as its name says.
base::Result<std::vector<std::uint8_t>> read_document(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The reason is taken from errno right after the failed open, before another call can change it;
  // the missing-input case below expects this system text.
  if (!in) return base::Err{std::string(std::strerror(errno))};
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The empty factory means metafiles are left out, and the sink that does nothing drops the
  // import's own log line. The tests can then expect exactly one line, the one from run_convert.
  return std::move(tavrin_app::open_document_bytes(path, std::move(bytes), {}, [](std::string_view) {}).bytes);
}

TEST(ConvertMode, ArgumentsAndExitCodes) {
  TempDir dir;
  // The name does not end in .docx, so the three bytes pass unchanged and the success line must
  // say 3 bayt.
  const std::string udf = (dir.path / "in.udf").string();
  write_bytes(udf, {'u', 'd', 'f'});
  struct Case {
    std::vector<std::string> args;
    std::optional<int> code;
    std::string line;
  };
  const std::string out = (dir.path / "out.udf").string();
  const std::string usage = "kullanim: tavrin-app --convert <girdi.docx> <cikti.udf>\n";
  // No exit code means the arguments don't ask for a conversion, and then nothing may be printed.
  // The flag is matched exactly, may stand after other arguments, and anything past the two paths
  // is ignored. The row with the missing input comes after the successful one and names the same
  // output file, so the content check after the loop also shows that a failed read leaves an
  // existing output alone.
  const Case cases[] = {
      {{"tavrin-app"}, std::nullopt, ""},
      {{"tavrin-app", "belge.udf", "--CONVERT", "a", "b"}, std::nullopt, ""},
      {{"tavrin-app", "--convert"}, 2, usage},
      {{"tavrin-app", "--convert", udf}, 2, usage},
      {{"tavrin-app", "-x", "--convert", udf, out, "fazla"}, 0, "[convert] " + udf + " -> " + out + " (3 bayt)\n"},
      {{"tavrin-app", "--convert", (dir.path / "yok.docx").string(), out}, 1,
       "[convert] okunamadi: No such file or directory\n"},
      {{"tavrin-app", "--convert", udf, (dir.path / "yok" / "out.udf").string()}, 1, "[convert] yazilamadi: "},
  };
  for (const Case& c : cases) {
    Lines err;
    EXPECT_EQ(tavrin_app::run_convert(c.args, read_document, err.sink()), c.code) << c.args.back();
    if (c.line.empty()) {
      EXPECT_TRUE(err.lines.empty());
    } else {
      ASSERT_EQ(err.lines.size(), 1u) << c.args.back();
      // The write failure ends in text that depends on the system, so a prefix is compared and the
      // final newline is checked separately.
      EXPECT_TRUE(err.lines[0].starts_with(c.line)) << err.lines[0];
      EXPECT_TRUE(err.lines[0].ends_with("\n"));
    }
  }
  EXPECT_EQ(read_text(out), "udf");
  // A failed write must not create the missing parent folder.
  EXPECT_FALSE(fs::exists(dir.path / "yok"));
}

TEST(ConvertMode, AWordFileBecomesUdfAndRelativePathsAreTheCurrentFolders) {
  TempDir dir;
  write_bytes(dir.path / "Dilekçe.docx", word_package());
  const fs::path before = fs::current_path();
  fs::current_path(dir.path);
  Lines err;
  const std::vector<std::string> args{"tavrin-app", "--convert", "Dilekçe.docx", "çıktı.udf"};
  const std::optional<int> code = tavrin_app::run_convert(args, read_document, err.sink());
  // The current folder belongs to the whole process. It is restored before the first assertion,
  // because a failing ASSERT leaves the test at once and later tests would then start in a deleted
  // folder.
  fs::current_path(before);

  EXPECT_EQ(code, 0);
  const std::string written = read_text(dir.path / "çıktı.udf");
  ASSERT_EQ(err.lines.size(), 1u);
  // The size reported must match the bytes found in the file, which ties the message to what was
  // really written.
  EXPECT_EQ(err.lines[0], "[convert] Dilekçe.docx -> çıktı.udf (" + std::to_string(written.size()) + " bayt)\n");
  const auto doc = udf_io::parse_udf(std::vector<std::uint8_t>(written.begin(), written.end()));
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(doc->text, U"Dilekçe\nhücre\n\n\n") << "the picture paragraph is empty without a rasteriser";

  // A Word file that cannot be converted leaves no output behind.
  write_bytes(dir.path / "bozuk.docx", {'P', 'K'});
  Lines failed;
  EXPECT_EQ(tavrin_app::run_convert(
                std::vector<std::string>{"tavrin-app", "--convert", (dir.path / "bozuk.docx").string(),
                                         (dir.path / "bozuk.udf").string()},
                read_document, failed.sink()),
            1);
  ASSERT_EQ(failed.lines.size(), 1u);
  EXPECT_TRUE(failed.lines[0].starts_with("[convert] okunamadi: Word dosyası okunamadı: docx konteyner: "));
  EXPECT_FALSE(fs::exists(dir.path / "bozuk.udf"));
}

}  // namespace
