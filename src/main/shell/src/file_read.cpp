#include "shell/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "agent_core/os_error.h"
#include "bridge/start_state.h"
#include "docx/word_import.h"
#include "emf/session.h"
#include "platform/process_start.h"

namespace tavrin_app {

base::Result<std::vector<std::uint8_t>> read_regular_file(std::string_view text) {
  auto path = path_from_text(text);
  if (!path) return base::Err{path.error()};
  const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return base::Err{agent_core::os_error_text(errno)};
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return base::Err{agent_core::os_error_text(errno)};
  if (S_ISDIR(info.st_mode)) return base::Err{agent_core::os_error_text(EISDIR)};
  if (!S_ISREG(info.st_mode)) return base::Err{std::string(kNotRegular)};
  if (static_cast<std::uint64_t>(info.st_size) > kMaxReadBytes) return base::Err{std::string(kTooLarge)};

  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Err{agent_core::os_error_text(errno)};
    if (n == 0) break;  // the file shrank while it was read
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

base::Result<std::vector<std::uint8_t>> read_file_bytes(std::string_view path) {
  auto bytes = read_regular_file(path);
  if (!bytes) return bytes;
  // Each conversion gets a helper session of its own, ended with it.
  OpenedDocument opened =
      open_document_bytes(path, std::move(bytes).value(), [] { return make_emf_session(); });
  if (opened.report) process_start_state().set_import_report(std::move(*opened.report));
  return std::move(opened.bytes);
}

void register_file_commands(Dispatcher& dispatcher) {
  const auto status = dispatcher.set_body("read_file_bytes", [](const Call& call) {
    auto bytes = read_file_bytes(call.args().string("path"));
    if (!bytes) return Reply::error(bytes.error());
    return Reply::bytes(std::move(bytes).value());
  });
  if (!status.ok()) throw std::logic_error(status.error());
}

}  // namespace tavrin_app
