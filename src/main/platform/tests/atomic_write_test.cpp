/*
 * Tests write_atomic: the content and mode of the target, what is left after a kill or an error,
 * concurrent writers, links, locks, permissions and the order of system calls. Each test works in
 * a TempDir of its own, and most then look for leftover files ending in .tavrin_tmp. Where a kill,
 * a resource limit or another user is involved, the write runs in a forked child or in the probe
 * program, so the test process stays unaffected. A hook shared by the whole process reports the
 * steps of a write; tests that set it here clear it after their writes.
 */
#include "platform/atomic_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <regex>

#include "platform/process_start.h"
#include "test_support.h"

namespace {
namespace fs = std::filesystem;
using namespace test_support;
using tavrin_app::testing::WriteStep;

std::vector<std::string> temporaries_in(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().ends_with(".tavrin_tmp")) found.push_back(entry.path().filename());
  }
  return found;
}

// lstat gives the mode of a link itself, not of what it leads to. The mask 07777 keeps the set-id
// and sticky bits, so a write that added one would fail the comparison.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Runs `body` in a forked copy of this process; its exit status.
template <class Body>
int in_child(Body body) {
  const pid_t pid = ::fork();
  // The child is a full copy of the test process. It leaves through _exit, so that it runs neither
  // the rest of the tests nor the destructors of the copied objects.
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // This is the raw status of waitpid, to be taken apart with WIFSIGNALED and the like, not an
  // exit code.
  return status;
}

TEST(WriteAtomic, NewTargetsTakeTheMaskAndReplacedOnesKeepTheirMode) {
  TempDir tmp;
  const fs::path fresh = tmp / "yeni.udf";
  ASSERT_TRUE(tavrin_app::write_atomic(fresh.string(), "ilk").ok());
  EXPECT_EQ(read_file(fresh), "ilk");
  // With a mask of 022 this is 0644.
  EXPECT_EQ(mode_of(fresh), 0666u & ~tavrin_app::process_umask());

  // The usual masks 022, 027 and 077 give new files 0644, 0640 and 0600. 0604 is none of these, so
  // it can survive only if the old file's mode is carried over.
  for (const mode_t mode : {0600u, 0640u, 0604u}) {
    // The mode appears in decimal here: 0600 gives eski-384.udf.
    const fs::path target = tmp / ("eski-" + std::to_string(mode) + ".udf");
    write_file(target, "eski içerik");
    ::chmod(target.c_str(), mode);
    ASSERT_TRUE(tavrin_app::write_atomic(target.string(), "yeni içerik").ok());
    EXPECT_EQ(read_file(target), "yeni içerik");
    EXPECT_EQ(mode_of(target), mode) << std::oct << mode;
  }

  // Empty content is a write like any other and has to replace the three bytes from before.
  ASSERT_TRUE(tavrin_app::write_atomic(fresh.string(), "").ok());
  EXPECT_EQ(fs::file_size(fresh), 0u);
  EXPECT_TRUE(temporaries_in(tmp.path).empty());
}

TEST(WriteAtomic, RelativeTargetIsTakenFromTheCurrentFolder) {
  TempDir tmp;
  const fs::path before = fs::current_path();
  fs::current_path(tmp.path);
  const auto written = tavrin_app::write_atomic("göreli.udf", "x");
  // The current folder belongs to the whole process, so it is put back before an assertion can
  // leave the test.
  fs::current_path(before);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(read_file(tmp / "göreli.udf"), "x");
}

// A writer killed after any step leaves the target old or new, never torn,
// and the next write cleans up what it left.
TEST(WriteAtomic, KilledWriterLeavesOldOrNewAndNextWriteCleansUp) {
  // Static because the hook is a lambda without captures, which cannot reach local variables.
  static WriteStep kill_at;
  // The rename is the turning point. Killed before it, the writer leaves the old content and one
  // temporary file; from Renamed on, the new content is in place and the temporary name is gone.
  const struct {
    WriteStep step;
    bool target_is_new;
  } cases[] = {
      {WriteStep::Created, false}, {WriteStep::Chunk, false},   {WriteStep::Synced, false},
      {WriteStep::ModeSet, false}, {WriteStep::Renamed, true}, {WriteStep::FolderSynced, true},
  };
  const std::string old_content = "eski sürüm";
  const std::string new_content(3 << 20, 'Y');  // three chunks: the kill after the first is mid-file
  for (const auto& c : cases) {
    TempDir tmp;
    const fs::path target = tmp / "dilekçe.udf";
    write_file(target, old_content);
    ::chmod(target.c_str(), 0600);
    // Set before the fork, so that the child's copy of the variable carries the step.
    kill_at = c.step;
    const int status = in_child([&] {
      tavrin_app::testing::set_write_hook([](WriteStep step, const fs::path&) {
        // SIGKILL cannot be caught, so no cleanup in the writer gets a chance to run.
        if (step == kill_at) ::raise(SIGKILL);
      });
      (void)tavrin_app::write_atomic(target.string(), new_content);
    });
    // A child that never reached the step would have ended normally, and the checks below would
    // then prove nothing about a kill.
    ASSERT_TRUE(WIFSIGNALED(status)) << static_cast<int>(c.step);
    EXPECT_EQ(read_file(target), c.target_is_new ? new_content : old_content) << static_cast<int>(c.step);
    EXPECT_EQ(temporaries_in(tmp.path).size(), c.target_is_new ? 0u : 1u) << static_cast<int>(c.step);

    // in_child has already waited for the killed child, so its pid is free again when this write
    // meets the file it left.
    ASSERT_TRUE(tavrin_app::write_atomic(target.string(), "sonraki").ok());
    EXPECT_EQ(read_file(target), "sonraki");
    EXPECT_TRUE(temporaries_in(tmp.path).empty()) << static_cast<int>(c.step);
    EXPECT_EQ(mode_of(target), 0600u);
  }
}

// The content of one version: its header says who wrote it and how long
// it is, and every byte of its body is derived from the header.
std::string version(int writer, int seq) {
  const std::string header = "w" + std::to_string(writer) + " s" + std::to_string(seq) + "\n";
  // Both the length and the letter change with seq, so a cut file or a mix of two versions does
  // not match its header. Writer 1 with seq 3 gives 8192 + 3000 = 11192 bytes of the letter k, as
  // (7 + 3) % 26 is 10.
  std::string body(8192 + static_cast<std::size_t>(seq % 7) * 1000, static_cast<char>('a' + (writer * 7 + seq) % 26));
  return header + body;
}

bool is_whole_version(const std::string& content) {
  const std::size_t end = content.find('\n');
  int writer = 0, seq = 0;
  // An empty or unreadable file has no line break and counts as torn. Otherwise the whole content
  // is built again from the two numbers and compared.
  if (end == std::string::npos || std::sscanf(content.c_str(), "w%d s%d", &writer, &seq) != 2) return false;
  return content == version(writer, seq);
}

TEST(WriteAtomic, TwoWritersOfOneTargetAndAReaderSeeOnlyWholeVersions) {
  TempDir tmp;
  const fs::path target = tmp / "ortak.udf";
  // A complete version is in place before the writers start, so even the first read has no excuse
  // for finding less.
  ASSERT_TRUE(tavrin_app::write_atomic(target.string(), version(0, 0)).ok());
  std::vector<pid_t> writers;
  for (int w = 1; w <= 2; ++w) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      int failures = 0;
      // A failed write adds 1 and the loop goes on; the child reports any failure through its exit
      // status, since its expectations would not reach the parent.
      for (int seq = 1; seq <= 500; ++seq) failures += !tavrin_app::write_atomic(target.string(), version(w, seq)).ok();
      ::_exit(failures == 0 ? 0 : 1);
    }
    writers.push_back(pid);
  }
  int reads = 0, torn = 0;
  int running = 2;
  while (running > 0) {
    ++reads;
    torn += !is_whole_version(read_file(target));
    for (pid_t& pid : writers) {
      int status = 0;
      // WNOHANG lets the parent go on reading while the writers run. A finished writer's pid
      // becomes 0 and is skipped from then on, because waitpid takes 0 as any child of the process
      // group.
      if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
        pid = 0;
        --running;
      }
    }
  }
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  // Guards against a run in which the writers were done before the reader had seen much of them.
  EXPECT_GT(reads, 10);
  EXPECT_TRUE(is_whole_version(read_file(target)));
  EXPECT_TRUE(temporaries_in(tmp.path).empty());
}

TEST(WriteAtomic, FailuresLeaveTheTargetAndNoTemporaryFile) {
  TempDir tmp;
  const fs::path target = tmp / "hedef.udf";
  const std::string old_content = "dokunulmaz";
  struct Case {
    const char* what;
    std::string path;
    std::string expected;  // the whole error, or a prefix ending in "("
  };
  fs::create_directory(tmp / "klasör.udf");
  write_file(tmp / "salt-okunur.udf", old_content);
  ::chmod((tmp / "salt-okunur.udf").c_str(), 0444);
  // rename asks for write permission on the folder only, so the refusal of the read-only target
  // has to come from a check of the writer's own. The NUL is added as a separate string because a
  // literal would end there, and the error text is expected to show a question mark in its place.
  const Case cases[] = {
      {"missing folder", (tmp / "yok/hedef.udf").string(), "geçici dosya oluşturulamadı (" + tmp.path.string() + "/yok/.hedef.udf."},
      {"folder as target", (tmp / "klasör.udf").string(), "dosya değiştirilemedi: Is a directory (os error 21)"},
      {"path ending in a slash", (tmp / "yeni/").string(), "dosya değiştirilemedi: Is a directory (os error 21)"},
      {"read-only target", (tmp / "salt-okunur.udf").string(),
       "dosya değiştirilemedi: Permission denied (os error 13)"},
      {"NUL in the path", (tmp / "hedef.udf").string() + std::string(1, '\0') + ".txt",
       "geçici dosya oluşturulamadı (" + tmp.path.string() + "/.hedef.udf?.txt."},
  };
  write_file(target, old_content);
  for (const Case& c : cases) {
    const auto written = tavrin_app::write_atomic(c.path, "yeni");
    ASSERT_FALSE(written.ok()) << c.what;
    // An expected text that ends in a dot is only a prefix, because the name of the temporary file
    // goes on with parts that change from write to write. The others must match in full.
    if (c.expected.back() == '.') {
      EXPECT_TRUE(written.error().starts_with(c.expected)) << c.what << ": " << written.error();
    } else {
      EXPECT_EQ(written.error(), c.expected) << c.what;
    }
  }
  EXPECT_EQ(read_file(target), old_content) << "the NUL case must not write hedef.udf";
  EXPECT_EQ(read_file(tmp / "salt-okunur.udf"), old_content);
  EXPECT_TRUE(fs::is_empty(tmp / "klasör.udf"));
  // A path with a slash at its end must not create a plain file under the name without it.
  EXPECT_FALSE(fs::exists(tmp / "yeni"));
  EXPECT_TRUE(temporaries_in(tmp.path).empty());
}

TEST(WriteAtomic, FileSizeLimitFailsTheWriteStep) {
  TempDir tmp;
  const fs::path target = tmp / "büyük.udf";
  write_file(target, "eski");
  // The child sends the error text back through a pipe, as a failed expectation inside it would be
  // lost with the copy.
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG, error 27, instead of ending
    // the child. Of the 5000 bytes only 1000 fit, so the failure comes when part of the file may
    // already be there.
    const rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const auto written = tavrin_app::write_atomic(target.string(), std::string(5000, 'x'));
    const std::string text = written.ok() ? "ok" : written.error();
    (void)!::write(report[1], text.data(), text.size());
  });
  ::close(report[1]);
  char buffer[512] = {};
  // The parent's copy of the write end is closed by now, so a child that sent nothing makes this
  // read return 0 instead of waiting for ever. The text is short enough to lie in the pipe until
  // it is read.
  const ssize_t n = ::read(report[0], buffer, sizeof buffer - 1);
  ::close(report[0]);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0),
            "yazma başarısız: File too large (os error 27)");
  EXPECT_EQ(read_file(target), "eski");
  EXPECT_TRUE(temporaries_in(tmp.path).empty());
}

// A document another program keeps open with a write lock is refused, as
// the system the editor came from refuses a file held open.
TEST(WriteAtomic, TargetWithAWriteLockIsRefused) {
  TempDir tmp;
  const fs::path target = tmp / "açık.udf";
  write_file(target, "başka program");
  const int holder = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  // Start and length stay 0, which covers the whole file, and l_pid has to be 0 for this kind of
  // lock.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // A lock made with F_OFD_SETLK belongs to the open file, not to the process, so it stands
  // against the writer although both run in this process. A plain F_SETLK lock would not.
  ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &lock), 0);
  const auto refused = tavrin_app::write_atomic(target.string(), "yeni");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "dosya değiştirilemedi: Resource temporarily unavailable (os error 11)");
  EXPECT_EQ(read_file(target), "başka program");
  EXPECT_TRUE(temporaries_in(tmp.path).empty());
  ::close(holder);
  // Closing the holder drops its lock. That the same write now succeeds shows that the lock alone
  // was the reason for the refusal.
  EXPECT_TRUE(tavrin_app::write_atomic(target.string(), "yeni").ok());
}

TEST(WriteAtomic, SymbolicLinkAtTheTargetIsFollowedOnce) {
  TempDir tmp;
  fs::create_directory(tmp / "gerçek");
  fs::create_directory(tmp / "bağlar");
  write_file(tmp / "gerçek/belge.udf", "eski");
  ::chmod((tmp / "gerçek/belge.udf").c_str(), 0600);
  // A relative link counts from the folder it lies in, not from the current folder, so the writer
  // has to resolve it against the bağlar folder.
  fs::create_symlink("../gerçek/belge.udf", tmp / "bağlar/belge.udf");
  // This one leads to a file that does not exist yet; writing through it has to create that file
  // and leave the link in place.
  fs::create_symlink(tmp / "gerçek/yeni.udf", tmp / "bağlar/kopuk.udf");

  static std::vector<fs::path> temporaries;
  tavrin_app::testing::set_write_hook([](WriteStep step, const fs::path& temporary) {
    if (step == WriteStep::Created) temporaries.push_back(temporary);
  });
  const auto through_link = tavrin_app::write_atomic((tmp / "bağlar/belge.udf").string(), "yeni");
  const auto dangling = tavrin_app::write_atomic((tmp / "bağlar/kopuk.udf").string(), "ilk");
  // Cleared before the assertions, since a failing ASSERT returns and would leave the hook set for
  // later tests.
  tavrin_app::testing::set_write_hook(nullptr);

  ASSERT_TRUE(through_link.ok()) << through_link.error();
  ASSERT_TRUE(dangling.ok()) << dangling.error();
  EXPECT_TRUE(fs::is_symlink(tmp / "bağlar/belge.udf"));
  EXPECT_EQ(read_file(tmp / "gerçek/belge.udf"), "yeni");
  EXPECT_EQ(mode_of(tmp / "gerçek/belge.udf"), 0600u);
  EXPECT_TRUE(fs::is_symlink(tmp / "bağlar/kopuk.udf"));
  EXPECT_EQ(read_file(tmp / "gerçek/yeni.udf"), "ilk");
  ASSERT_EQ(temporaries.size(), 2u);
  for (const fs::path& temporary : temporaries) {
    // A rename works only within one file system, so the temporary file has to lie in the folder
    // of the real file and not in that of the link.
    EXPECT_EQ(temporary.parent_path(), fs::canonical(tmp / "gerçek")) << "made beside the real file";
  }
}

// Someone who guesses the next temporary names and plants links there
// cannot make the writer write through them.
TEST(WriteAtomic, PlantedLinksAtTemporaryNamesAreNotFollowed) {
  TempDir tmp;
  const fs::path target = tmp / "hedef.udf";
  const fs::path victim = tmp / "kurban";
  write_file(victim, "kurbanın içeriği");

  static fs::path last_temporary;
  tavrin_app::testing::set_write_hook([](WriteStep step, const fs::path& temporary) {
    if (step == WriteStep::Created) last_temporary = temporary;
  });
  ASSERT_TRUE(tavrin_app::write_atomic(target.string(), "bir").ok());
  std::smatch m;
  const std::string name = last_temporary.filename().string();
  // The first group is the pid and the second a number that changes with each temporary file; both
  // are needed to build the names planted below.
  ASSERT_TRUE(std::regex_match(name, m, std::regex(R"(\.hedef\.udf\.(\d+)\.(\d+)\.tavrin_tmp)"))) << name;
  EXPECT_EQ(m[1], std::to_string(::getpid()));
  const long long n = std::stoll(m[2]);
  // With a last number of 5, links are planted at 6 to 13, so that the writer's next choices meet
  // one.
  for (long long k = n + 1; k <= n + 8; ++k) {
    fs::create_symlink(victim, tmp / (".hedef.udf." + std::string(m[1]) + "." + std::to_string(k) + ".tavrin_tmp"));
  }
  const auto written = tavrin_app::write_atomic(target.string(), "iki");
  tavrin_app::testing::set_write_hook(nullptr);
  // The write has to succeed and not just refuse: names that are taken must not stop it.
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(read_file(target), "iki");
  EXPECT_EQ(read_file(victim), "kurbanın içeriği");
  // Had a planted link been used as the temporary file, the rename would have put that link at the
  // target.
  EXPECT_FALSE(fs::is_symlink(target));
}

// As another user: the mask decides a new file's mode, an existing file
// keeps its own, and a file this user may not write is refused even where
// the folder would let the rename through.
TEST(WriteAtomic, ModesAndPermissionsAsAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to uid 65534";
  TempDir tmp;
  ::chmod(tmp.path.c_str(), 0755);
  const fs::path folder = tmp / "nobody";
  fs::create_directory(folder);
  // The folder belongs to the other user, who may create and rename files in it. A refusal for
  // rootun.udf can therefore come only from the file's own owner and mode.
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  auto owned_file = [&](const std::string& name, mode_t mode, uid_t owner) {
    write_file(folder / name, "eski");
    ::chmod((folder / name).c_str(), mode);
    EXPECT_EQ(::chown((folder / name).c_str(), owner, owner), 0);
  };
  // The build folder may lie where that user cannot reach (under /root).
  const fs::path probe = tmp / "tavrin-app-probe";
  fs::copy_file(TAVRIN_PROBE, probe);
  owned_file("özel.udf", 0600, 65534);
  owned_file("grup.udf", 0640, 65534);
  owned_file("salt-okunur.udf", 0444, 65534);
  owned_file("rootun.udf", 0644, 0);

  struct Case {
    const char* name;
    const char* answer;
    mode_t mode;  // after the write
    const char* content;
  };
  // The new file gets 0666 without the bits of the mask 027, which is 0640. Refused files have to
  // keep both mode and content.
  const Case cases[] = {
      {"yeni.udf", "ok", 0640, "yeni"},
      {"özel.udf", "ok", 0600, "yeni"},
      {"grup.udf", "ok", 0640, "yeni"},
      {"salt-okunur.udf", "dosya değiştirilemedi: Permission denied (os error 13)", 0444, "eski"},
      {"rootun.udf", "dosya değiştirilemedi: Permission denied (os error 13)", 0644, "eski"},
  };
  for (const Case& c : cases) {
    // setpriv switches the user and drops the extra groups, and the shell sets the mask. The words
    // after the script become $0 and $@, so exec starts the probe with its arguments untouched by
    // shell quoting.
    const std::string out = run_to_end(
        {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "sh", "-c",
         "umask 027; exec \"$0\" \"$@\"", probe.string(), "write", (folder / c.name).string(), "yeni"},
        environment_with({}));
    EXPECT_EQ(out, std::string(c.answer) + "\n") << c.name;
    EXPECT_EQ(mode_of(folder / c.name), c.mode) << c.name;
    EXPECT_EQ(read_file(folder / c.name), c.content) << c.name;
  }
  struct stat info {};
  ASSERT_EQ(::stat((folder / "rootun.udf").c_str(), &info), 0);
  // A file replaced by rename would belong to uid 65534, so root as the owner shows that the old
  // one is still there.
  EXPECT_EQ(info.st_uid, 0u);
  EXPECT_TRUE(temporaries_in(folder).empty());
}

// The order that makes the write durable, seen from outside: the
// temporary file is created exclusively, written, flushed and given its
// mode before the rename, and the folder is flushed after it; the target is
// never opened for writing nor removed.
TEST(WriteAtomic, SystemCallOrderUnderStrace) {
  TempDir tmp;
  const fs::path target = tmp / "order.udf";
  write_file(target, "eski");
  const fs::path trace = tmp / "trace.txt";
  // strace follows child processes and writes to a file of its own, so out holds only what the
  // probe printed.
  const std::string out = run_to_end({"strace", "-f", "-qq", "-o", trace.string(), "-e",
                                      "trace=openat,write,fsync,fchmod,fchown,rename,renameat,renameat2,unlink,unlinkat",
                                      TAVRIN_PROBE, "write", target.string(), "yeni içerik"},
                                     environment_with({}));
  ASSERT_EQ(out, "ok\n");
  const auto lines = split_lines(read_file(trace));
  std::string temp_fd, dir_fd;
  std::vector<std::string> steps;
  const std::string target_text = "\"" + target.string() + "\"";
  // Each trace line is matched against the known steps in turn. The descriptor numbers found at
  // the two opens later tell a flush of the file from one of the folder.
  for (const std::string& line : lines) {
    std::smatch m;
    if (std::regex_search(line, m, std::regex(R"re(openat\(AT_FDCWD, "([^"]*)", O_RDONLY[^)]*O_DIRECTORY[^)]*\) = (\d+))re")) &&
        m[1] == tmp.path.string()) {
      dir_fd = m[2];
      steps.push_back("open folder");
    } else if (std::regex_search(line, m, std::regex(R"re(openat\((\d+), "[^"]*tavrin_tmp", ([^)]*)\) = (\d+))re"))) {
      // The file is created relative to the folder's open descriptor, not through its path again.
      EXPECT_EQ(m[1], dir_fd);
      EXPECT_NE(m[2].str().find("O_EXCL"), std::string::npos) << line;
      EXPECT_NE(m[2].str().find("O_NOFOLLOW"), std::string::npos) << line;
      temp_fd = m[3];
      steps.push_back("create");
    } else if (!temp_fd.empty() && line.find("write(" + temp_fd + ",") != std::string::npos) {
      // Content written in several calls counts as one step. steps is not empty here, because
      // temp_fd is set together with "create".
      if (steps.back() != "write") steps.push_back("write");
    } else if (!temp_fd.empty() && line.find("fsync(" + temp_fd + ")") != std::string::npos) {
      steps.push_back("fsync file");
    } else if (!temp_fd.empty() && line.find("fchmod(" + temp_fd + ",") != std::string::npos) {
      steps.push_back("mode");
    } else if (line.find("rename") != std::string::npos && line.find("tavrin_tmp") != std::string::npos) {
      steps.push_back("rename");
    } else if (!dir_fd.empty() && line.find("fsync(" + dir_fd + ")") != std::string::npos) {
      steps.push_back("fsync folder");
    }
    EXPECT_FALSE(line.find(target_text) != std::string::npos && line.find("O_TRUNC") != std::string::npos) << line;
    // The closing quote matters: the temporary file's name goes on after order.udf, so removing
    // that file would not match.
    EXPECT_FALSE(line.find("unlink") != std::string::npos && line.find("order.udf\"") != std::string::npos) << line;
  }
  const std::vector<std::string> expected = {"open folder", "create", "write", "fsync file", "mode", "rename",
                                             "fsync folder"};
  // The lists are compared whole, so a step that is left out, repeated or swapped fails, and the
  // trace is printed with the failure.
  EXPECT_EQ(steps, expected) << read_file(trace);
}

}  // namespace
