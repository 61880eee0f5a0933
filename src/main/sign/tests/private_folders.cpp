// Every test process gets data and runtime folders of its own, set before
// main: the log lines of the commands never reach the user's real folders,
// and the probes the tests start inherit them.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

struct PrivateFolders {
  std::filesystem::path root;

  PrivateFolders() {
    std::string pattern = "/tmp/tavrin-sign-XXXXXX";
    root = ::mkdtemp(pattern.data());
    std::filesystem::create_directory(root / "run");
    std::filesystem::create_directory(root / "data");
    std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  }
  ~PrivateFolders() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};

PrivateFolders folders;

}  // namespace
