#include "shell/file_read.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bridge/start_state.h"
#include "test_support.h"
#include "udf_io/read.h"
#include "word_package.h"

namespace {

namespace fs = std::filesystem;
using namespace tavrin_app;
using test_support::TempDir;

std::string outcome(std::string_view path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return "error: " + bytes.error();
  return "bytes: " + std::string(bytes->begin(), bytes->end());
}

void sparse_file(const fs::path& path, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

TEST(ReadFileBytes, RegularFilesOnlyAndWordFilesAfterReading) {
  (void)process_start_state().take_import_report();
  TempDir dir;
  test_support::write_file(dir / "plain.txt", "merhaba");
  test_support::write_file(dir / "Dilekce.DOCX", "PK");
  test_support::write_file(dir / "old.Doc", "D0CF");
  test_support::write_file(dir / "a.udf", std::string("PK\0\x01", 4));
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

  const std::vector<std::pair<std::string, std::string>> cases = {
      {(dir / "plain.txt").string(), "bytes: merhaba"},
      {(dir / "a.udf").string(), "bytes: " + std::string("PK\0\x01", 4)},
      // Converted once read: "PK" is no package.
      {(dir / "Dilekce.DOCX").string(),
       "error: Word dosyası okunamadı: docx konteyner: ZIP açılamadı: ZIP dizin sonu kaydı bulunamadı"},
      {(dir / "old.Doc").string(),
       "error: Eski .doc biçimi henüz desteklenmiyor. Word'de açıp .docx olarak kaydedin."},
      // Read first: a missing Word file is a read error.
      {(dir / "missing.doc").string(), "error: No such file or directory (os error 2)"},
      {(dir / "missing.udf").string(), "error: No such file or directory (os error 2)"},
      {dir.path.string(), "error: Is a directory (os error 21)"},
      // A FIFO nobody writes to would hold a blocking open forever.
      {(dir / "fifo").string(), "error: düzenli bir dosya değil"},
      {"/dev/zero", "error: düzenli bir dosya değil"},
      {(dir / "plain.txt").string() + std::string("\0.udf", 5), "error: yol NUL karakteri içeriyor"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(outcome(path), expected) << path;
  EXPECT_EQ(process_start_state().take_import_report(), std::nullopt) << "no Word file was converted";
}

// A Word file opens as the UDF bytes of its conversion, whatever the case
// of its ending, and leaves its report as the last import report.
TEST(ReadFileBytes, AWordFileOpensAsUdfAndLeavesItsReport) {
  TempDir dir;
  const auto docx = word_package::zip_of(
      {{"word/document.xml",
        R"(<w:document xmlns:w="w"><w:body><w:p><w:r><w:t>Sayın Mahkeme</w:t></w:r></w:p><w:tbl><w:tr><w:tc>)"
        R"(<w:p><w:r><w:t>hücre</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)"
        R"(<w:sectPr><w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/></w:sectPr></w:body></w:document>)"}});
  test_support::write_file(dir / "Dilekce.DocX", word_package::as_text(docx));
  (void)process_start_state().take_import_report();

  const auto bytes = read_file_bytes((dir / "Dilekce.DocX").string());
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  const auto document = udf_io::parse_udf(*bytes);
  ASSERT_TRUE(document.ok()) << document.error().message;
  EXPECT_EQ(document->text, U"Sayın Mahkeme\nhücre\n");
  EXPECT_EQ(process_start_state().take_import_report(), "Word → A4 (842×595 pt) · 2 par · 1 tablo · 0 görsel");
  EXPECT_EQ(process_start_state().take_import_report(), std::nullopt) << "taken out once";
}

TEST(ReadFileBytes, FilesAbove256MiBAreRefused) {
  TempDir dir;
  sparse_file(dir / "limit.udf", static_cast<off_t>(kMaxReadBytes));
  sparse_file(dir / "over.udf", static_cast<off_t>(kMaxReadBytes + 1));
  EXPECT_EQ(outcome((dir / "over.udf").string()), "error: dosya çok büyük (256 MiB üstü)");
  const auto limit = read_file_bytes((dir / "limit.udf").string());
  ASSERT_TRUE(limit.ok()) << limit.error();
  EXPECT_EQ(limit->size(), kMaxReadBytes);
}

TEST(ReadFileBytes, TheCommandAnswersBytes) {
  TempDir dir;
  test_support::write_file(dir / "a.udf", "UDF");
  Dispatcher dispatcher;
  register_file_commands(dispatcher);
  std::optional<Reply> reply;
  dispatcher.call("read_file_bytes", Body::json(R"({"path":")" + (dir / "a.udf").string() + "\"}"),
                  Context(std::string(kAppOrigin)), [&](Reply r) { reply = std::move(r); });
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->kind(), Reply::Kind::Bytes);
  EXPECT_EQ(std::string(reply->byte_data().begin(), reply->byte_data().end()), "UDF");
}

}  // namespace
