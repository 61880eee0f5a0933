// Metafiles drawn here with libEMF, Debian's writer of EMF files through
// GDI-style calls. Each is 100 × 50 mm (787 × 394 pixels) unless it says
// otherwise; positions below are in millimetres from the frame's top left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace emf_test {

// How a picture's coordinates reach the reference device.
enum class Mapping {
  anisotropic,  // a window of 1000 × 500 on the frame: 0.1 mm units
  text,         // device pixels (3.2 a millimetre on libEMF's device)
  lometric,     // 0.1 mm, y upwards
  himetric,     // 0.01 mm, y upwards
  scale_world,  // 0.1 mm through a world transform that doubles and moves
  turn_world,   // 0.1 mm through a world transform that turns by 90 degrees
};
std::string name(Mapping mapping);

// A red (255, 0, 0) rectangle over 10..40 × 10..30 and a blue (0, 0, 255)
// disc of radius 15 around (75, 25), drawn without outlines.
std::vector<std::uint8_t> shapes_picture(Mapping mapping);

// The same, with every length ten times as large: 1000 × 500 mm.
std::vector<std::uint8_t> large_shapes_picture();

// "HHHH" in black, 10 mm Liberation Sans, its cell's top left at (10, 20),
// and a green (0, 128, 0) line 1 mm wide from (10, 40) to (90, 40).
std::vector<std::uint8_t> text_picture();

}  // namespace emf_test
