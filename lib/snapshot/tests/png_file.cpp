/*
 * Reads, writes and compares RGB PNG images through libpng's simplified API. Both readers zero a
 * png_image, set its version and begin the read, from a file or from memory, then share one helper
 * that fetches the pixels. The comparison reads its reference through the same path, after writing
 * it when the environment asks for that.
 */
#include "png_file.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>

namespace snapshot_test {

namespace {

// Expects an image whose begin call succeeded, since that call fills in the width and height used
// here.
std::optional<RgbImage> finish(png_image& image, std::string& error) {
  // The format has to be set before PNG_IMAGE_SIZE, which derives the buffer size from it: 5 × 4
  // pixels at 3 bytes each need 60 bytes.
  image.format = PNG_FORMAT_RGB;
  RgbImage out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    error = image.message;
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::optional<RgbImage> read_png(const std::filesystem::path& path, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = image.message;
    return std::nullopt;
  }
  return finish(image, error);
}

std::optional<RgbImage> decode_png(std::span<const std::uint8_t> bytes, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    error = image.message;
    return std::nullopt;
  }
  return finish(image, error);
}

bool write_png(const std::filesystem::path& path, const RgbImage& image) {
  png_image info;
  std::memset(&info, 0, sizeof info);
  info.version = PNG_IMAGE_VERSION;
  info.width = image.width;
  info.height = image.height;
  info.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&info, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
}

std::optional<std::size_t> reference_difference(const RgbImage& rendered, const std::filesystem::path& path,
                                                const std::string& name) {
  // Stays empty when an assertion leaves the lambda early, which keeps a failed comparison apart
  // from a count of 0.
  std::optional<std::size_t> differing;
  // A lambda, so that the assertions can end the comparison early.
  [&] {
    if (std::getenv("TAVRIN_UPDATE_REFERENCES") != nullptr) {
      std::filesystem::create_directories(path.parent_path());
      ASSERT_TRUE(write_png(path, rendered)) << path;
    }
    std::string error;
    const auto reference = read_png(path, error);
    ASSERT_TRUE(reference) << path << ": " << error << " (TAVRIN_UPDATE_REFERENCES=1 makes it)";
    ASSERT_EQ(reference->width, rendered.width) << name;
    ASSERT_EQ(reference->height, rendered.height) << name;
    std::size_t count = 0;
    // Counts channel values, not pixels: one pixel wrong in red, green and blue adds 3.
    for (std::size_t i = 0; i < rendered.pixels.size(); ++i) count += rendered.pixels[i] != reference->pixels[i];
    differing = count;
  }();
  return differing;
}

}  // namespace snapshot_test
