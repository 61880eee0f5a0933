// Loading a face from a font file (desktop program only).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "font/font.h"

namespace font {

namespace {

// The whole contents of a regular file, or the system's reason why not.
base::Result<std::vector<std::uint8_t>> read_regular_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::Err{std::string(std::strerror(errno))};
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  struct stat info {};
  if (::fstat(fd, &info) != 0) return base::Err{std::string(std::strerror(errno))};
  if (!S_ISREG(info.st_mode)) return base::Err{std::string("düzenli bir dosya değil")};
  // Table offsets are 32-bit: nothing beyond 4 GiB can belong to a font.
  if (static_cast<std::uint64_t>(info.st_size) > 0xFFFFFFFFu) return base::Err{std::string("dosya font için fazla büyük")};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Err{std::string(std::strerror(errno))};
    if (n == 0) break;  // the file shrank while it was read
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace

std::string LoadError::message() const {
  std::string text = "font dosyası okunamadı: " + path + ": ";
  text += font ? font->message() : io;
  return text;
}

base::Result<Font, LoadError> Font::from_file(const std::string& path) {
  auto bytes = read_regular_file(path);
  if (!bytes) return base::Err{LoadError{path, std::move(bytes).error(), std::nullopt}};
  auto face = parse(std::move(bytes).value());
  if (!face) return base::Err{LoadError{path, {}, std::move(face).error()}};
  return std::move(face).value();
}

}  // namespace font
