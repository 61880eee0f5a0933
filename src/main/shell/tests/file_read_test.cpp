#include "shell/file_read.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_support.h"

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
  TempDir dir;
  test_support::write_file(dir / "plain.txt", "merhaba");
  test_support::write_file(dir / "Dilekce.DOCX", "PK");
  test_support::write_file(dir / "old.Doc", "D0CF");
  test_support::write_file(dir / "a.udf", std::string("PK\0\x01", 4));
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

  const std::vector<std::pair<std::string, std::string>> cases = {
      {(dir / "plain.txt").string(), "bytes: merhaba"},
      {(dir / "a.udf").string(), "bytes: " + std::string("PK\0\x01", 4)},
      {(dir / "Dilekce.DOCX").string(), "error: Word dosyası okunamadı: docx içe aktarma henüz yok"},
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
