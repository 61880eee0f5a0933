// The font folders of a Linux desktop standing in for the Windows ones, and
// what their faces are called.
#include "snapshot/font_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

#include "base/utf8.h"

namespace snapshot::fontset {

namespace {

namespace fs = std::filesystem;

// Nested folders deeper than this are not searched: real font trees are a
// few levels deep.
constexpr int kMaxDepth = 16;

// Table offsets are 32-bit: nothing beyond 4 GiB can belong to a font.
constexpr std::uint64_t kMaxFontFile = 0xFFFFFFFFu;

std::string system_reason() { return std::strerror(errno); }

void split_folders(std::string_view list, std::vector<std::string>& out) {
  while (!list.empty()) {
    const std::size_t colon = list.find(':');
    const std::string_view folder = list.substr(0, colon);
    if (!folder.empty()) out.emplace_back(folder);
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
}

bool is_font_extension(const fs::path& path) {
  const std::string extension = path.extension().string();
  if (extension.size() != 4 || !base::is_valid_utf8(extension)) return false;
  std::string lower;
  for (char c : extension.substr(1)) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
  return lower == "ttf" || lower == "ttc" || lower == "otf";
}

// Collects the font files below `folder`, entering each directory once.
void collect(const fs::path& folder, int depth, std::set<std::pair<dev_t, ino_t>>& entered,
             std::vector<std::string>& files) {
  struct stat info {};
  if (depth > kMaxDepth || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  if (!entered.emplace(info.st_dev, info.st_ino).second) return;
  std::error_code error;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const fs::path& path = it->path();
    std::error_code status_error;
    const fs::file_status status = fs::status(path, status_error);  // follows links
    if (status_error) continue;
    if (fs::is_directory(status)) {
      collect(path, depth + 1, entered, files);
    } else if (fs::is_regular_file(status) && is_font_extension(path)) {
      files.push_back(path.string());
    }
  }
}

// A font file read piece by piece: a description needs the offset table,
// a directory, the 'name' table and one byte of 'head', a few kilobytes of
// a file of hundreds. Reads are served from a window of at least 4 KiB, so
// that a name's records and strings usually cost one read together.
class PieceReader final : public font::FontFileReader {
 public:
  // `window` is reused from file to file.
  PieceReader(const std::string& path, std::vector<std::uint8_t>& window) : window_(window) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) size_ = static_cast<std::uint64_t>(info.st_size);
    window_.clear();
  }
  ~PieceReader() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PieceReader(const PieceReader&) = delete;
  PieceReader& operator=(const PieceReader&) = delete;

  std::optional<base::ByteView> read(std::uint64_t offset, std::uint64_t length) override {
    if (!base::range_fits(offset, length, size_)) return std::nullopt;
    if (offset < start_ || !base::range_fits(offset - start_, length, window_.size())) {
      if (!fill(offset, std::max<std::uint64_t>(length, kWindow))) return std::nullopt;
    }
    return base::ByteView(window_.data() + (offset - start_), static_cast<std::size_t>(length));
  }

 private:
  static constexpr std::uint64_t kWindow = 4096;

  bool fill(std::uint64_t offset, std::uint64_t length) {
    length = std::min(length, size_ - offset);
    window_.resize(static_cast<std::size_t>(length));
    start_ = offset;
    std::size_t done = 0;
    while (done < window_.size()) {
      const ssize_t n = ::pread(fd_, window_.data() + done, window_.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    window_.resize(done);  // a file that shrank reads as what is left of it
    return done == length;
  }

  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::vector<std::uint8_t>& window_;
  std::uint64_t start_ = 0;
};

// (Windows family, stand-in family): the free faces of Debian's font
// packages with the same metrics, or, where there are none, a face that
// covers the same letters. The Symbol and Unicode families are the fallback
// faces of characters a run's own face lacks.
constexpr std::pair<std::string_view, std::string_view> kStandIns[] = {
    {"times new roman", "Liberation Serif"},
    {"arial", "Liberation Sans"},
    {"courier new", "Liberation Mono"},
    {"calibri", "Carlito"},
    {"cambria", "Caladea"},
    {"consolas", "Liberation Mono"},
    {"tahoma", "DejaVu Sans"},
    {"verdana", "DejaVu Sans"},
    {"trebuchet ms", "DejaVu Sans"},
    {"georgia", "DejaVu Serif"},
    {"segoe ui symbol", "DejaVu Sans"},
    {"arial unicode ms", "DejaVu Sans"},
    {"cambria math", "DejaVu Math TeX Gyre"},
};

}  // namespace

std::vector<std::string> font_folders() {
  std::vector<std::string> folders;
  if (const char* pinned = std::getenv("TAVRIN_FONT_DIRS")) {
    split_folders(pinned, folders);
    return folders;
  }
  folders = {"/usr/share/fonts", "/usr/local/share/fonts"};
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (data_home && data_home[0] == '/') {
    folders.push_back(std::string(data_home) + "/fonts");
  } else if (home && home[0] != '\0') {
    folders.push_back(std::string(home) + "/.local/share/fonts");
  }
  return folders;
}

std::vector<std::string> font_files(const std::vector<std::string>& folders) {
  std::vector<std::string> files;
  std::set<std::pair<dev_t, ino_t>> entered;
  for (const std::string& folder : folders) {
    const std::size_t first = files.size();
    collect(folder, 0, entered, files);
    std::sort(files.begin() + static_cast<std::ptrdiff_t>(first), files.end());
  }
  return files;
}

std::vector<InstalledFace> scan_faces(const std::vector<std::string>& files) {
  std::vector<InstalledFace> faces;
  std::vector<std::uint8_t> window;
  for (const std::string& path : files) {
    PieceReader file(path, window);
    const std::uint32_t count = font::face_count(file);
    for (std::uint32_t index = 0; index < count; ++index) {
      // A collection's offset table bounds how many faces it really holds,
      // whatever count it declares.
      if (count > 1 && !file.read(12 + 4 * std::uint64_t{index}, 4)) break;
      if (auto info = font::face_info(file, index)) faces.push_back({path, index, std::move(*info)});
    }
  }
  return faces;
}

base::Result<std::vector<std::uint8_t>> read_font_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::Err{system_reason()};
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return base::Err{system_reason()};
  if (!S_ISREG(info.st_mode)) return base::Err{std::string("düzenli bir dosya değil")};
  if (static_cast<std::uint64_t>(info.st_size) > kMaxFontFile) return base::Err{std::string("dosya font için fazla büyük")};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Err{system_reason()};
    if (n == 0) break;  // the file shrank while it was read
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

std::optional<std::string_view> stand_in_family(std::string_view lower_family) {
  for (const auto& [family, stand_in] : kStandIns) {
    if (family == lower_family) return stand_in;
  }
  return std::nullopt;
}

}  // namespace snapshot::fontset
