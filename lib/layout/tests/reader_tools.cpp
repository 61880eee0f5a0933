/*
 * Lets tests hand files to command-line programs and collect what they print. Images go into one
 * temporary directory per process, and a command that fails comes back as an empty optional
 * instead of partial output.
 */
#include "reader_tools.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace layout_test {

// Created on the first call and deleted with its contents at normal exit.
const std::string& scratch_dir() {
  struct Dir {
    std::string path;
    Dir() {
      std::string pattern = (std::filesystem::temp_directory_path() / "tavrin-layout-XXXXXX").string();
      // mkdtemp writes the final name over the X characters, so it needs a writable buffer.
      if (mkdtemp(pattern.data()) == nullptr) std::abort();
      path = pattern;
    }
    ~Dir() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Dir dir;
  return dir.path;
}

std::optional<std::string> run(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // Waits for the command to end; a nonzero status discards the output already read.
  const int status = pclose(pipe);
  if (status != 0) return std::nullopt;
  return out;
}

std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Closes the quote, adds an escaped one and reopens: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Does no clipping, so the rectangle must lie inside the picture.
void Picture::fill(int x, int y, int w, int h, std::uint8_t value) {
  for (int r = y; r < y + h; ++r) {
    for (int c = x; c < x + w; ++c) pixels[static_cast<std::size_t>(r) * width + c] = value;
  }
}

std::string write_pgm(const Picture& picture, const std::string& name) {
  const std::string path = scratch_dir() + "/" + name + ".pgm";
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << picture.width << ' ' << picture.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(picture.pixels.data()),
            static_cast<std::streamsize>(picture.pixels.size()));
  return path;
}

std::optional<std::string> zbar_read(const std::string& path) {
  // zbarimg ends the symbol's text with one line feed; its complaints about a
  // missing desktop bus go to standard error.
  auto out = run("zbarimg --quiet --raw " + shell_quote(path) + " 2>/dev/null");
  if (!out || out->empty() || out->back() != '\n') return std::nullopt;
  // Removes one line feed only, so a text that ends in its own keeps it.
  out->pop_back();
  return out;
}

}  // namespace layout_test
