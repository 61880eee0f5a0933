#include "shell/file_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace tavrin_app;
using test_support::TempDir;

std::vector<std::uint8_t> keyed(std::string_view key, std::string_view payload) {
  std::vector<std::uint8_t> body(4);
  const auto n = static_cast<std::uint32_t>(key.size());
  for (int i = 0; i < 4; ++i) body[i] = static_cast<std::uint8_t>(n >> (8 * i));
  body.insert(body.end(), key.begin(), key.end());
  body.insert(body.end(), payload.begin(), payload.end());
  return body;
}

std::string save_outcome(const std::vector<std::uint8_t>& body) {
  const auto report = save_udf_bytes(body);
  return report ? "ok" : "error: " + report.error();
}

Reply call(Dispatcher& dispatcher, std::string_view name, Body body) {
  std::optional<Reply> reply;
  dispatcher.call(name, std::move(body), Context(std::string(kAppOrigin)), [&](Reply r) { reply = std::move(r); });
  // file_exists answers from the blocking pool.
  for (int i = 0; i < 2000 && !reply; ++i) ::usleep(1000);
  return reply ? std::move(*reply) : Reply::error("yanıt yok");
}

std::vector<std::string> file_tool(std::vector<std::string> args) {
  args.insert(args.begin(), TAVRIN_FILE_TOOL);
  return test_support::split_lines(test_support::run_to_end(args, test_support::environment_with({})));
}

// The same, as the unprivileged user nobody: the tests run as root in CI,
// where every permission check passes.
std::vector<std::string> file_tool_as_nobody(std::vector<std::string> args) {
  if (::geteuid() == 0) {
    args.insert(args.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    args.insert(args.begin() + 4, TAVRIN_FILE_TOOL);
    return test_support::split_lines(test_support::run_to_end(args, test_support::environment_with({})));
  }
  return file_tool(std::move(args));
}

TEST(SaveUdfBytes, RefusesBrokenBodiesAndPathsThatNameNoRegularFile) {
  TempDir dir;
  test_support::write_file(dir / "file", "x");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::vector<std::uint8_t> overlong = {100, 0, 0, 0};
  overlong.resize(50, 'a');

  const std::vector<std::pair<std::vector<std::uint8_t>, std::string>> cases = {
      {{1, 0, 0}, "error: IPC gövdesi çok kısa"},
      {overlong, "error: IPC gövdesi bozuk (anahtar uzunluğu taşıyor)"},
      {keyed("\xC3(", "PK"), "error: anahtar UTF-8 değil: invalid utf-8 sequence of 1 bytes from index 0"},
      {{0, 0, 0, 0}, "error: kaydetme yolu boş"},
      {keyed("", "PK"), "error: kaydetme yolu boş"},
      // Valid UTF-8, but C calls would cut it to "…/x.docx".
      {keyed((dir / "x.docx").string() + std::string("\0.udf", 5), "PK"), "error: " + std::string(kNulInKey)},
      {keyed(dir.path.string(), "PK"), "error: dosya değiştirilemedi: Is a directory (os error 21)"},
      {keyed((dir / "fifo").string(), "PK"), "error: dosya değiştirilemedi: düzenli bir dosya değil"},
      {keyed("/dev/null", "PK"), "error: dosya değiştirilemedi: düzenli bir dosya değil"},
      {keyed((dir / "yok" / "a.udf").string(), "PK"),
       "error: geçici dosya oluşturulamadı (" + (dir / "yok").string() + "/.a.udf." + std::to_string(::getpid()) +
           ".6.tavrin_tmp): No such file or directory (os error 2)"},
      {keyed((dir / "file" / "a.udf").string(), "PK"),
       "error: geçici dosya oluşturulamadı (" + (dir / "file").string() + "/.a.udf." + std::to_string(::getpid()) +
           ".7.tavrin_tmp): Not a directory (os error 20)"},
  };
  for (const auto& [body, expected] : cases) {
    const std::string got = save_outcome(body);
    // The temporary file's counter depends on earlier writes of the process.
    if (expected.starts_with("error: geçici")) {
      EXPECT_TRUE(got.starts_with(expected.substr(0, expected.find(".a.udf.")))) << got;
      EXPECT_TRUE(got.ends_with(expected.substr(expected.find(".tavrin_tmp)")))) << got;
    } else {
      EXPECT_EQ(got, expected);
    }
  }
  EXPECT_FALSE(fs::exists(dir / "x.docx"));
  EXPECT_EQ(fs::status(dir / "fifo").type(), fs::file_type::fifo) << "a FIFO is never replaced";
  EXPECT_EQ(test_support::read_file(dir / "file"), "x");
}

TEST(SaveUdfBytes, WritesThePayloadAndAnswersTheReport) {
  TempDir dir;
  const std::string target = (dir / "Dilekçe ğüşıöç İ.udf").string();
  test_support::write_file(target, "eski");
  Dispatcher dispatcher;
  register_file_write_commands(dispatcher);

  // Not an archive: the picture pass keeps the bytes as they are.
  const Reply reply = call(dispatcher, "save_udf_bytes", Body::bytes(keyed(target, std::string("PK\0yeni", 7))));
  ASSERT_FALSE(reply.is_error()) << reply.text();
  EXPECT_EQ(reply.text(), R"({"total":0,"converted":0,"before":0,"after":0,"skipped_signed":false})");
  EXPECT_EQ(test_support::read_file(target), std::string("PK\0yeni", 7));

  const Reply json = call(dispatcher, "save_udf_bytes", Body::json(R"({"path":"a.udf"})"));
  EXPECT_EQ(json.text(), "kaydetme ham gövde bekler");
}

TEST(WriteFileBytes, RefusesWordTargetsAndNonRegularFiles) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  Dispatcher dispatcher;
  register_file_write_commands(dispatcher);
  const auto write = [&](const fs::path& path) {
    const Reply reply =
        call(dispatcher, "write_file_bytes", Body::json(R"({"path":")" + path.string() + R"(","bytes":[104,105]})"));
    return reply.is_error() ? "error: " + reply.text() : reply.text();
  };
  EXPECT_EQ(write(dir / "a.DOC"), "error: WORD_HEDEF");
  EXPECT_EQ(write(dir / "a.Docx"), "error: WORD_HEDEF");
  EXPECT_FALSE(fs::exists(dir / "a.DOC"));
  EXPECT_EQ(write(dir / "fifo"), "error: dosya değiştirilemedi: düzenli bir dosya değil");
  EXPECT_EQ(write(dir / "notlar.txt"), "null");
  EXPECT_EQ(test_support::read_file(dir / "notlar.txt"), "hi");
  // A path with U+0000 never reaches the body.
  const Reply nul = call(dispatcher, "write_file_bytes", Body::json(R"({"path":"a.txt\u0000.udf","bytes":[]})"));
  EXPECT_EQ(nul.text(),
            "invalid args `path` for command `write_file_bytes`: invalid value: a string containing U+0000, "
            "expected a path");
}

TEST(FileExists, AnythingButAFolder) {
  TempDir dir;
  test_support::write_file(dir / "a.udf", "x");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir / "a.udf", dir / "link");
  fs::create_symlink(dir / "gone", dir / "dangling");
  Dispatcher dispatcher;
  register_file_write_commands(dispatcher);
  const std::vector<std::pair<fs::path, std::string>> cases = {
      {dir / "a.udf", "true"}, {dir / "fifo", "true"},    {dir / "link", "true"},
      {dir.path, "false"},     {dir / "dangling", "false"}, {dir / "yok.udf", "false"},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(call(dispatcher, "file_exists", Body::json(R"({"path":")" + path.string() + "\"}")).text(), expected)
        << path;
  }
}

TEST(FileWriteProbe, AnswersWhyAWriteFails) {
  TempDir dir;
  test_support::write_file(dir / "yazılabilir ğüş.udf", "x");
  test_support::write_file(dir / "salt.udf", "x");
  fs::permissions(dir / "salt.udf", fs::perms(0444));
  test_support::write_file(dir / "file", "x");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {(dir / "yok" / "a.udf").string(), "nodir"},
      {(dir / "file" / "a.udf").string(), "nodir"},
      {(dir / "a.udf").string(), "missing"},
      // No folder part: the folder test is skipped.
      {"böyle-bir-dosya-yok.udf", "missing"},
      {(dir / "salt.udf").string(), "readonly"},
      {(dir / "yazılabilir ğüş.udf").string(), ""},
      // Opened without blocking, or not at all.
      {(dir / "fifo").string(), ""},
      {(dir / "yazılabilir ğüş.udf").string() + std::string("\0x", 2), ""},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(file_write_probe(path), expected) << path;
}

TEST(FileWriteProbe, ALockOfAnotherProcessOrARunningProgramIsLocked) {
  TempDir dir;
  const fs::path target = dir / "açık.udf";
  test_support::write_file(target, "x");
  {
    test_support::Child holder({TAVRIN_FILE_TOOL, "lock", target.string()}, test_support::environment_with({}));
    ASSERT_EQ(holder.line(), "locked");
    EXPECT_EQ(file_write_probe(target.string()), "locked");
    EXPECT_EQ(file_tool({"save", target.string(), "yeni"}),
              std::vector<std::string>{"error: dosya değiştirilemedi: Resource temporarily unavailable (os error 11)"});
  }
  EXPECT_EQ(file_write_probe(target.string()), "") << "the lock ended with its holder";

  // A copy of a program, running: it cannot be opened for writing.
  fs::copy_file("/bin/sleep", dir / "sleep");
  fs::permissions(dir / "sleep", fs::perms(0755));
  test_support::Child running({(dir / "sleep").string(), "30"}, test_support::environment_with({}));
  for (int i = 0; i < 2000 && file_write_probe((dir / "sleep").string()) != "locked"; ++i) ::usleep(1000);
  EXPECT_EQ(file_write_probe((dir / "sleep").string()), "locked");
  running.kill_now();
}

TEST(FileWriteProbe, PermissionsOfAnotherUser) {
  TempDir dir;
  fs::permissions(dir.path, fs::perms(0755));
  fs::create_directory(dir / "kilitli");
  test_support::write_file(dir / "kilitli" / "herkes.udf", "x");
  fs::permissions(dir / "kilitli" / "herkes.udf", fs::perms(0666));
  fs::permissions(dir / "kilitli", fs::perms(0555));
  fs::create_directory(dir / "açık");
  fs::permissions(dir / "açık", fs::perms(0777));
  test_support::write_file(dir / "açık" / "kök.udf", "x");
  fs::permissions(dir / "açık" / "kök.udf", fs::perms(0644));
  if (::geteuid() != 0) GTEST_SKIP() << "needs another user's files";
  ASSERT_EQ(::chown((dir / "açık" / "kök.udf").c_str(), 0, 0), 0);

  // The file may be written, but the folder takes no new file.
  EXPECT_EQ(file_tool_as_nobody({"probe", (dir / "kilitli" / "herkes.udf").string()}),
            std::vector<std::string>{"no_permission"});
  const auto saved = file_tool_as_nobody({"save", (dir / "kilitli" / "herkes.udf").string(), "yeni"});
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_TRUE(saved[0].starts_with("error: geçici dosya oluşturulamadı (" + (dir / "kilitli").string() + "/.herkes.udf."))
      << saved[0];
  EXPECT_TRUE(saved[0].ends_with(".tavrin_tmp): Permission denied (os error 13)")) << saved[0];
  EXPECT_EQ(test_support::read_file(dir / "kilitli" / "herkes.udf"), "x");

  // Another user's file in a folder open to all.
  EXPECT_EQ(file_tool_as_nobody({"probe", (dir / "açık" / "kök.udf").string()}),
            std::vector<std::string>{"no_permission"});
  EXPECT_EQ(file_tool_as_nobody({"save", (dir / "açık" / "kök.udf").string(), "yeni"}),
            std::vector<std::string>{"error: dosya değiştirilemedi: Permission denied (os error 13)"});
  EXPECT_EQ(file_tool_as_nobody({"save", (dir / "açık" / "yeni.udf").string(), "yeni"}),
            std::vector<std::string>{"ok"});
  EXPECT_EQ(file_tool_as_nobody({"probe", (dir / "açık" / "yeni.udf").string()}), std::vector<std::string>{""});
}

// A save killed at any moment leaves the old document or the new one.
TEST(SaveUdfBytes, AKilledSaveLeavesAWholeFile) {
  TempDir dir;
  const fs::path target = dir / "belge.udf";
  constexpr std::size_t kSize = 3u << 20;  // several chunks of the writer
  for (int round = 0; round < 3; ++round) {
    test_support::Child saver({TAVRIN_FILE_TOOL, "churn", target.string(), std::to_string(kSize)},
                              test_support::environment_with({}));
    for (int i = 0; i <= round; ++i) ASSERT_EQ(saver.line(), "saved");
    saver.kill_now();
    const std::string content = test_support::read_file(target);
    ASSERT_EQ(content.size(), kSize);
    EXPECT_EQ(content.find_first_not_of(content[0]), std::string::npos) << "a torn file";
  }
}

}  // namespace
