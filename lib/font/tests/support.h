// Test support: fixture fonts built with fontTools, Debian's installed faces,
// and small byte patches of font files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "font/font.h"

namespace fonttest {

std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

// Runs `command` through the shell; true when it exits with 0.
bool run(const std::string& command);

// The folder of fixture fonts made by make_fixtures.py, built once per test
// process (fails the test when the script fails).
std::filesystem::path fixture_dir();
std::vector<std::uint8_t> fixture_bytes(const std::string& name);
font::Font fixture(const std::string& name);

// The faces with a MATH table made by make_math_fixtures.py ("math.ttf"),
// built once per test process.
std::vector<std::uint8_t> math_fixture_bytes(const std::string& name);

// A face installed from a Debian font package.
std::filesystem::path system_font(const std::string& relative);

// Where the table with `tag` is listed in the directory of a single-face
// file: the offset of its 16-byte record.
std::size_t table_record(const std::vector<std::uint8_t>& bytes, const std::string& tag);
std::uint32_t table_offset(const std::vector<std::uint8_t>& bytes, const std::string& tag);
// Gives the table another tag, so that lookups no longer find it.
void rename_table(std::vector<std::uint8_t>& bytes, const std::string& tag, const std::string& other);

// Scratch output folder of this test binary, inside the build tree.
std::filesystem::path output_dir();

}  // namespace fonttest
