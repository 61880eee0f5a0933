// RGB PNG files through libpng, for tests: reading back what the encoder
// wrote, and keeping reference images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace snapshot_test {

struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // 3 bytes a pixel, top row first
};

// The image as 8-bit RGB, or the libpng message.
std::optional<RgbImage> read_png(const std::filesystem::path& path, std::string& error);
std::optional<RgbImage> decode_png(std::span<const std::uint8_t> bytes, std::string& error);
bool write_png(const std::filesystem::path& path, const RgbImage& image);

// Compares `rendered` with the reference image at `path`, channel value by
// channel value: how many differ, or nothing when the reference cannot be read
// or has another size (the test has failed then, naming `name`). With
// TAVRIN_UPDATE_REFERENCES set the reference is written first (look at every
// image before committing it).
std::optional<std::size_t> reference_difference(const RgbImage& rendered, const std::filesystem::path& path,
                                                const std::string& name);

}  // namespace snapshot_test
