/*
 * Supplies test programs with font files and patches their table directories. Fixtures are
 * generated by Python scripts on first use, into a folder named after the running program, and
 * then read from disk by name. Problems are recorded as non-fatal test failures, so the helpers
 * still return and the calling test runs on. The patching helpers all find their place through one
 * directory search.
 */
#include "support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace fonttest {

namespace {
const char* const kPython = "/usr/bin/python3";
}

// If the file cannot be opened, the failure is recorded and the result is an empty vector.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot open " << path;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// False also when the shell cannot be started, since system then returns a nonzero value.
bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Each test program writes under a folder of its own: CTest runs several of
// them at once, and they would otherwise rebuild the same fixtures together.
std::filesystem::path output_dir() {
  // program_invocation_short_name is a glibc variable from errno.h holding the program's name
  // without its directory.
  std::filesystem::path dir = std::filesystem::path(TAVRIN_FONT_TEST_OUT) / program_invocation_short_name;
  std::filesystem::create_directories(dir);
  return dir;
}

std::filesystem::path fixture_dir() {
  // A static local is initialised once, even with several threads. If the script fails, the
  // failure goes to the test that asked first, and later calls return the folder without another
  // try.
  static const std::filesystem::path dir = [] {
    std::filesystem::path out = output_dir() / "fixtures";
    const std::string script = std::string(TAVRIN_SOURCE_DIR) + "/lib/font/tests/make_fixtures.py";
    if (!run(std::string(kPython) + " " + script + " " + out.string())) {
      ADD_FAILURE() << "make_fixtures.py failed";
    }
    return out;
  }();
  return dir;
}

std::vector<std::uint8_t> fixture_bytes(const std::string& name) { return read_file(fixture_dir() / name); }

font::Font fixture(const std::string& name) {
  auto face = font::Font::parse(fixture_bytes(name));
  if (!face) {
    ADD_FAILURE() << name << ": " << face.error().message();
    // The failure is already recorded; basic.ttf only gives the caller a face to go on with.
    return *font::Font::parse(fixture_bytes("basic.ttf"));
  }
  return *std::move(face);
}

std::vector<std::uint8_t> math_fixture_bytes(const std::string& name) {
  // Kept apart from the other fixtures so that the script for these runs only in programs that ask
  // for them.
  static const std::filesystem::path dir = [] {
    std::filesystem::path out = output_dir() / "math-fixtures";
    const std::string script = std::string(TAVRIN_SOURCE_DIR) + "/lib/font/tests/make_math_fixtures.py";
    if (!run(std::string(kPython) + " " + script + " " + out.string())) {
      ADD_FAILURE() << "make_math_fixtures.py failed";
    }
    return out;
  }();
  return read_file(dir / name);
}

std::filesystem::path system_font(const std::string& relative) {
  return std::filesystem::path("/usr/share/fonts/truetype") / relative;
}

// Record i starts at 12 + 16 * i, so the third is at 44. The first match wins if a tag repeats.
// The 0 returned for a missing tag is the file header, not a record.
std::size_t table_record(const std::vector<std::uint8_t>& bytes, const std::string& tag) {
  const std::size_t count = static_cast<std::size_t>(bytes[4] << 8 | bytes[5]);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 12 + 16 * i;
    if (std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + 4)) == tag) {
      return at;
    }
  }
  ADD_FAILURE() << "no table " << tag;
  return 0;
}

// Reads the big-endian offset field at +8 of the record: bytes 00 00 01 2C give 300, counted from
// the start of the file.
std::uint32_t table_offset(const std::vector<std::uint8_t>& bytes, const std::string& tag) {
  const std::size_t at = table_record(bytes, tag) + 8;
  return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

// Overwrites just the four tag bytes, so `other` needs at least four characters. The record keeps
// its place in the directory.
void rename_table(std::vector<std::uint8_t>& bytes, const std::string& tag, const std::string& other) {
  const std::size_t at = table_record(bytes, tag);
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(other[i]);
}

}  // namespace fonttest
