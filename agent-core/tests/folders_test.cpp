#include "agent_core/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "temp_dir.h"

namespace {
namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Restores one environment variable when the test ends.
class EnvOverride {
 public:
  EnvOverride(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvOverride() {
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

TEST(DataDir, XdgDataHomeWhenAbsoluteElseHomeLocalShare) {
  TempDir tmp;
  {
    EnvOverride xdg("XDG_DATA_HOME", (tmp / "xdg/deep").c_str());
    const fs::path folder = agent_core::data_dir();
    EXPECT_EQ(folder, tmp / "xdg/deep/com.tavrin.editor");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(mode_of(tmp / "xdg"), 0700u) << "missing parents are private too";
  }
  // A relative XDG_DATA_HOME is ignored, as is "." by the old rule: files
  // never go to whatever the current folder is.
  for (const char* value : {static_cast<const char*>("relative/place"), static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
    EnvOverride xdg("XDG_DATA_HOME", value);
    EnvOverride home("HOME", tmp.path.c_str());
    EXPECT_EQ(agent_core::data_dir(), tmp / ".local/share/com.tavrin.editor") << (value ? value : "(unset)");
  }
}

TEST(DataDir, WithoutHomeVariableTheAccountsHomeIsUsed) {
  EnvOverride xdg("XDG_DATA_HOME", nullptr);
  EnvOverride home("HOME", nullptr);
  const fs::path folder = agent_core::data_dir();
  EXPECT_TRUE(folder.is_absolute()) << folder;
  EXPECT_EQ(folder.filename(), "com.tavrin.editor");
}

TEST(RuntimeDir, PrivateFolderUnderXdgRuntimeDir) {
  TempDir tmp;
  EnvOverride xdg("XDG_RUNTIME_DIR", tmp.path.c_str());
  auto folder = agent_core::runtime_dir();
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(*folder, tmp / "com.tavrin.editor");
  EXPECT_EQ(mode_of(*folder), 0700u);
  // A second call accepts the folder it made.
  EXPECT_TRUE(agent_core::runtime_dir().ok());
}

TEST(RuntimeDir, FallsBackToTmpWithoutAUsableXdgRuntimeDir) {
  const std::string expected = "/tmp/tavrin-" + std::to_string(geteuid());
  for (const char* value : {static_cast<const char*>(nullptr), "relative", "/nonexistent/run"}) {
    EnvOverride xdg("XDG_RUNTIME_DIR", value);
    auto folder = agent_core::runtime_dir();
    ASSERT_TRUE(folder.ok()) << folder.error();
    EXPECT_EQ(folder->string(), expected);
  }
}

TEST(RuntimeDir, RefusesAFolderSomeoneElseCouldHavePrepared) {
  struct Case {
    const char* what;
    void (*prepare)(const fs::path& folder, const fs::path& elsewhere);
    const char* reason;
  };
  const Case cases[] = {
      {"symbolic link",
       [](const fs::path& folder, const fs::path& elsewhere) {
         fs::create_directory(elsewhere);
         ::chmod(elsewhere.c_str(), 0700);
         fs::create_directory_symlink(elsewhere, folder);
       },
       "sembolik bağ"},
      {"plain file", [](const fs::path& folder, const fs::path&) { write_file(folder, "x"); }, "klasör değil"},
      {"open to others",
       [](const fs::path& folder, const fs::path&) {
         fs::create_directory(folder);
         ::chmod(folder.c_str(), 0755);
       },
       "başkalarına açık"},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    EnvOverride xdg("XDG_RUNTIME_DIR", tmp.path.c_str());
    c.prepare(tmp / "com.tavrin.editor", tmp / "elsewhere");
    auto folder = agent_core::runtime_dir();
    ASSERT_FALSE(folder.ok()) << c.what;
    EXPECT_EQ(folder.error(), "çalışma klasörü kullanılamıyor (" + (tmp / "com.tavrin.editor").string() + "): " +
                                  c.reason)
        << c.what;
  }
  if (geteuid() == 0) {
    TempDir tmp;
    EnvOverride xdg("XDG_RUNTIME_DIR", tmp.path.c_str());
    fs::create_directory(tmp / "com.tavrin.editor");
    ::chmod((tmp / "com.tavrin.editor").c_str(), 0700);
    ASSERT_EQ(::chown((tmp / "com.tavrin.editor").c_str(), 65534, 65534), 0);
    auto folder = agent_core::runtime_dir();
    ASSERT_FALSE(folder.ok());
    EXPECT_NE(folder.error().find("başka bir kullanıcıya ait"), std::string::npos) << folder.error();
  }
}

TEST(EncodeFileName, NamesStayOneComponentAndDistinct) {
  const std::pair<const char*, const char*> cases[] = {
      {"0", "0"},
      {"2", "2"},
      {" 2", "%202"},
      {"../../x", "%2E.%2F..%2Fx"},
      {".", "%2E"},
      {"..", "%2E."},
      {"%20", "%2520"},
      {"com.tavrin.editor-reveal-17-0", "com.tavrin.editor-reveal-17-0"},
      {"Local\\a", "Local%5Ca"},
      {"ç", "%C3%A7"},
      {"", ""},
  };
  for (const auto& [text, name] : cases) EXPECT_EQ(agent_core::encode_file_name(text), name) << text;
}

}  // namespace
