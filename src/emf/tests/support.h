// Test support: the helper programs, metafiles built in code, pixels, and
// the children of this process.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "emf/session.h"
#include "snapshot/canvas.h"

namespace emf_test {

std::filesystem::path helper();    // the real tavrin-emf
std::filesystem::path stand_in();  // tests/standin_main.cpp
std::filesystem::path scratch();   // a folder of this test program's own

// Options with this helper and a time-out.
tavrin_app::EmfRasterSession::Options options(const std::filesystem::path& program,
                                              std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A bare EMF header of 108 bytes (frame in hundredths of a millimetre, a
// reference device of 1024 × 768 pixels on 320 × 240 mm) followed by
// `tail`.
std::vector<std::uint8_t> emf_header(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                                     std::string_view tail = {});
// A valid EMF that draws nothing: the header and the end record.
std::vector<std::uint8_t> minimal_emf(std::int32_t right, std::int32_t bottom);
// A header that asks the stand-in to act out `word`, answering pictures of
// colour (r, g, b).
std::vector<std::uint8_t> stand_in_request(std::string_view word, std::uint8_t r = 10, std::uint8_t g = 20,
                                           std::uint8_t b = 30);

void put_i32(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value);
std::int32_t i32_at(const std::vector<std::uint8_t>& bytes, std::size_t at);

// Width and height from a PNG's IHDR; {0, 0} for anything else.
tavrin_app::FrameSize png_size(const std::vector<std::uint8_t>& png);

// Children of this process, reaped or not (zombies count).
std::vector<pid_t> children();

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// A pixel at a position given in millimetres of a picture's frame that is
// `frame_w` × `frame_h` millimetres large.
snapshot::Rgb at_mm(const snapshot::Canvas& canvas, double x_mm, double y_mm, double frame_w, double frame_h);
bool near(snapshot::Rgb a, snapshot::Rgb b, int tolerance = 8);
bool painted(snapshot::Rgb c);

}  // namespace emf_test
