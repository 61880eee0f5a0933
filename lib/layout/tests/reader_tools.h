// Independent readers and writers for the barcode tests: images go to disk as
// greyscale PGM and are read back by zbarimg; zint and segno build reference
// symbols. All run as child processes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace layout_test {

// A folder for this test binary's files, removed at exit.
const std::string& scratch_dir();

// Standard output of a shell command, or none when it cannot run or exits
// with a status other than 0.
std::optional<std::string> run(const std::string& command);

// `text` quoted for the shell.
std::string shell_quote(std::string_view text);

// A greyscale picture, 0 black and 255 white.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  Picture(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 255) {}
  void fill(int x, int y, int w, int h, std::uint8_t value);
};

// Writes `picture` as PGM and returns its path.
std::string write_pgm(const Picture& picture, const std::string& name);

// What zbarimg reads from the picture at `path` (one symbol expected), or
// none when it finds nothing.
std::optional<std::string> zbar_read(const std::string& path);

}  // namespace layout_test
