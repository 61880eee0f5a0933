// Formula images and editor views come out byte for byte the same natively
// and in the engine module: the module's digest (formula_wasm.mjs under
// Node) equals the native one over the same faces.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formula_digest.h"
#include "snapshot/fontset.h"
#include "support.h"

namespace {

std::vector<std::uint8_t> font_file(const std::string& relative) {
  return fonttest::read_file(fonttest::system_font(relative));
}

std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    EXPECT_EQ(::pclose(pipe), 0) << command;
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST(FormulaWasm, SameBytesAsNative) {
  // The faces formula_wasm.mjs hands the module, in the same order.
  std::vector<snapshot::fontset::FaceBytes> faces;
  const char* const styles[4] = {"Regular", "Italic", "Bold", "BoldItalic"};
  for (int i = 0; i < 4; ++i) {
    faces.push_back({"Cambria", i >= 2, i % 2 == 1, font_file(std::string("crosextra/Caladea-") + styles[i] + ".ttf")});
  }
  faces.push_back({"Cambria Math", false, false, font_file("dejavu/DejaVuMathTeXGyre.ttf")});
  const auto set = snapshot::fontset::FontSet::from_bytes(std::move(faces));
  char native[32];
  std::snprintf(native, sizeof native, "%016llx",
                static_cast<unsigned long long>(snapshot_test::formula_digest(set)));
  const std::string module = command_output(std::string(TAVRIN_NODE) + " " + TAVRIN_SOURCE_DIR +
                                            "/lib/snapshot/tests/formula_wasm.mjs " + TAVRIN_FORMULA_WASM);
  EXPECT_EQ(module, native);
}

}  // namespace
