// The file commands in a process of their own, for the tests that need
// another user (setpriv), another process's lock, or a process to kill:
//   tavrin-file-tool probe PATH          the probe's answer
//   tavrin-file-tool save PATH TEXT      save_udf_bytes of TEXT: "ok" or "error: …"
//   tavrin-file-tool lock PATH           holds an OFD write lock on PATH,
//                                        says "locked", until input ends
//   tavrin-file-tool churn PATH BYTES    saves BYTES bytes of 'a', then of
//                                        'b', … to PATH, saying "saved" after
//                                        each, until killed
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/file_write.h"

namespace {

std::vector<std::uint8_t> keyed(const std::string& key, const std::string& payload) {
  std::vector<std::uint8_t> body(4);
  const auto n = static_cast<std::uint32_t>(key.size());
  for (int i = 0; i < 4; ++i) body[i] = static_cast<std::uint8_t>(n >> (8 * i));
  body.insert(body.end(), key.begin(), key.end());
  body.insert(body.end(), payload.begin(), payload.end());
  return body;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tavrin_app;
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  const std::string path = argv[2];
  if (mode == "probe") {
    std::printf("%s\n", file_write_probe(path).c_str());
    return 0;
  }
  if (mode == "save" && argc == 4) {
    const auto report = save_udf_bytes(keyed(path, argv[3]));
    std::printf("%s\n", report ? "ok" : ("error: " + report.error()).c_str());
    return 0;
  }
  if (mode == "lock") {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &lock) != 0) return 1;
    std::printf("locked\n");
    std::fflush(stdout);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
  }
  if (mode == "churn" && argc == 4) {
    const std::size_t size = std::strtoull(argv[3], nullptr, 10);
    for (char fill = 'a';; fill = fill == 'z' ? 'a' : static_cast<char>(fill + 1)) {
      if (!save_udf_bytes(keyed(path, std::string(size, fill)))) return 1;
      std::printf("saved\n");
      std::fflush(stdout);
    }
  }
  return 2;
}
