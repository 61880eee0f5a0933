#include "support.h"

#include <dirent.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace emf_test {

std::filesystem::path helper() { return TAVRIN_EMF_HELPER_PROGRAM; }
std::filesystem::path stand_in() { return TAVRIN_EMF_STAND_IN; }

std::filesystem::path scratch() {
  static const std::filesystem::path dir = [] {
    // The pid in the name keeps test processes that run side by side from deleting each other's
    // files.
    std::filesystem::path d = std::filesystem::path(TAVRIN_EMF_TEST_OUT) / std::to_string(getpid());
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

tavrin_app::EmfRasterSession::Options options(const std::filesystem::path& program,
                                              std::chrono::milliseconds timeout) {
  tavrin_app::EmfRasterSession::Options o;
  o.helper = program;
  o.timeout = timeout;
  return o;
}

void put_i32(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value) {
  // Going through unsigned gives negative values their two's complement bytes: -1000 becomes 18 FC
  // FF FF. The four bytes at the offset must already exist.
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::int32_t i32_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t{bytes[at + i]} << (8 * i);
  return static_cast<std::int32_t>(v);
}

// The frame is in hundredths of a millimetre, so 1000 means 10 mm. The bounds at offsets 8 to 20
// stay zero.
std::vector<std::uint8_t> emf_header(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                                     std::string_view tail) {
  std::vector<std::uint8_t> b(108 + tail.size(), 0);
  std::copy(tail.begin(), tail.end(), b.begin() + 108);
  put_i32(b, 0, 1);
  put_i32(b, 4, 108);
  put_i32(b, 24, left);
  put_i32(b, 28, top);
  put_i32(b, 32, right);
  put_i32(b, 36, bottom);
  // Stored low byte first, this reads as a space and "EMF".
  put_i32(b, 40, 0x464D4520);
  put_i32(b, 44, 0x10000);
  // The size of the whole file, so it has to include the tail.
  put_i32(b, 48, static_cast<std::int32_t>(108 + tail.size()));
  // The reference device: 1024 × 768 pixels on 320 × 240 mm, or 3.2 pixels per millimetre.
  put_i32(b, 72, 1024);
  put_i32(b, 76, 768);
  put_i32(b, 80, 320);
  put_i32(b, 84, 240);
  return b;
}

std::vector<std::uint8_t> minimal_emf(std::int32_t right, std::int32_t bottom) {
  // The header, then an end-of-file record without palette.
  std::vector<std::uint8_t> b = emf_header(0, 0, right, bottom, std::string(20, '\0'));
  put_i32(b, 52, 2);  // records
  // The record's type and size; the palette count at 116 stays zero. Its size is repeated in its
  // last four bytes, at 124.
  put_i32(b, 108, 14);
  put_i32(b, 112, 20);
  put_i32(b, 120, 16);
  put_i32(b, 124, 20);
  return b;
}

std::vector<std::uint8_t> stand_in_request(std::string_view word, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::string tail(16, '\0');
  // Overwrites as many zeros as the word has letters, so the tail stays 16 bytes and the colour
  // lands at 124 to 126. A word longer than 16 would push the colour back.
  tail.replace(0, word.size(), word);
  tail += static_cast<char>(r);
  tail += static_cast<char>(g);
  tail += static_cast<char>(b);
  return emf_header(0, 0, 1000, 500, tail);  // 79 × 39 pixels
}

tavrin_app::FrameSize png_size(const std::vector<std::uint8_t>& png) {
  static const std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  // The signature, the chunk length 13 and the name IHDR fill 16 bytes; width and height follow,
  // hence at least 24.
  if (png.size() < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), png.begin())) return {};
  auto be = [&](std::size_t at) {
    return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 | std::uint32_t{png[at + 2]} << 8 |
           std::uint32_t{png[at + 3]};
  };
  return {be(16), be(20)};
}

std::vector<pid_t> children() {
  std::vector<pid_t> out;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return out;
  // Linux lists children under the thread that started them, so every thread's list is read.
  // Zombies are included until they are reaped.
  while (dirent* t = readdir(tasks)) {
    if (t->d_name[0] == '.') continue;
    std::ifstream in(std::string("/proc/self/task/") + t->d_name + "/children");
    pid_t pid;
    while (in >> pid) out.push_back(pid);
  }
  closedir(tasks);
  return out;
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

snapshot::Rgb at_mm(const snapshot::Canvas& canvas, double x_mm, double y_mm, double frame_w, double frame_h) {
  // On 787 pixels for 100 mm, 25 mm gives 196.75 and so column 196. Positions must not be
  // negative; the far edge, 100 mm, would give 787 and is held at 786 below.
  const auto x = static_cast<std::uint32_t>(std::floor(x_mm / frame_w * canvas.width()));
  const auto y = static_cast<std::uint32_t>(std::floor(y_mm / frame_h * canvas.height()));
  return canvas.at(std::min(x, canvas.width() - 1), std::min(y, canvas.height() - 1));
}

bool near(snapshot::Rgb a, snapshot::Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// One channel below 240 is enough, so pure red counts through its green and blue, while near-white
// passes as background.
bool painted(snapshot::Rgb c) { return std::min({c.r, c.g, c.b}) < 240; }

}  // namespace emf_test
