// The engine module lays formulas out bit for bit as the native program does:
// the digests of the same suite (generated trees and written formulas, two
// sizes, both contexts) from the wasm32 build under Node and from here.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "layout_faces.h"
#include "math/testing/layout.h"

namespace {

constexpr std::uint32_t kTrees = 300;

std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    EXPECT_EQ(::pclose(pipe), 0) << command;
  }
  return out;
}

TEST(LayoutWasm, SameBitsAsNative) {
  const auto& caladea = mathtest::caladea();
  const font::Font& dejavu = mathtest::dejavu_math();
  std::ostringstream native;
  native << math::testing::suite_digest(
                math::testing::cambria_context(dejavu, {&caladea[0], &caladea[1], &caladea[2], &caladea[3]}), kTrees)
         << "\n"
         << math::testing::suite_digest(math::testing::cambria_math_context(dejavu), kTrees) << "\n";
  const std::string module = command_output(std::string(TAVRIN_NODE) + " " + TAVRIN_SOURCE_DIR +
                                            "/lib/math/tests/layout_wasm.mjs " + TAVRIN_LAYOUT_WASM + " " +
                                            std::to_string(kTrees));
  EXPECT_EQ(module, native.str());
}

}  // namespace
