// Every test process gets a runtime and a data folder of its own, set
// before main and any thread starts, and inherited by the probes it starts:
// tests never touch the user's real folders or another test's lock files.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

struct PrivateSession {
  std::filesystem::path root;

  PrivateSession() {
    std::string pattern = "/tmp/tavrin-session-XXXXXX";
    root = ::mkdtemp(pattern.data());
    std::filesystem::create_directory(root / "run");
    std::filesystem::create_directory(root / "data");
    std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  }
  ~PrivateSession() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};

PrivateSession session;

}  // namespace
