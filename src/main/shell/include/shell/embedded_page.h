// The page a build carries inside itself: index.html and the bundled
// main.js, included at build time (the program's page from web/, the test
// build's from the shell's tests).
#pragma once

#include <cstdint>
#include <span>

namespace tavrin_app {

std::span<const std::uint8_t> embedded_index_html();
std::span<const std::uint8_t> embedded_main_js();

}  // namespace tavrin_app
