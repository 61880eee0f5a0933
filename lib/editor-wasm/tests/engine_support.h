// What the engine's native tests share: fixture files and the faces the
// module test hands to the module.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor_wasm/engine.h"

namespace editor_wasm::test_support {

inline std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), {}};
}

inline std::vector<std::uint8_t> fixture(const std::string& name) {
  return read_file(std::string(TAVRIN_TEST_DATA_DIR) + "/udf/" + name);
}

// The faces of lib/snapshot/tests/render_faces.txt, handed over as the page
// does.
inline void add_render_faces(Engine& engine) {
  std::ifstream list(std::string(TAVRIN_SOURCE_DIR) + "/lib/snapshot/tests/render_faces.txt");
  ASSERT_TRUE(list);
  std::string line;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string family, bold, italic, file;
    std::getline(fields, family, '|');
    std::getline(fields, bold, '|');
    std::getline(fields, italic, '|');
    std::getline(fields, file, '|');
    engine.add_font(family, bold == "1", italic == "1", read_file("/usr/share/fonts/truetype/" + file));
  }
}

}  // namespace editor_wasm::test_support
