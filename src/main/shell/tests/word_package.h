// Word packages made in the tests: a ZIP of named parts, and a small EMF
// picture for them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zip/archive.h"

namespace word_package {

inline std::vector<std::uint8_t> zip_of(const std::vector<std::pair<std::string, std::string>>& parts) {
  zip::ArchiveWriter writer;
  for (const auto& [name, data] : parts) {
    EXPECT_TRUE(writer.add(name, std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size())).ok());
  }
  auto bytes = writer.finish();
  EXPECT_TRUE(bytes.ok());
  return std::move(bytes).value_or(std::vector<std::uint8_t>{});
}

inline std::string as_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// An EMF of a 10 × 5 mm frame: the header and the end-of-file record.
inline std::string small_emf() {
  std::string b(128, '\0');
  const auto put = [&b](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(value >> (8 * i));
  };
  put(0, 1);            // EMR_HEADER
  put(4, 108);          // its size
  put(32, 1000);        // frame right, 0.01 mm
  put(36, 500);         // frame bottom
  put(40, 0x464D4520);  // " EMF"
  put(44, 0x10000);     // version
  put(48, 128);         // file size
  put(52, 2);           // records
  put(72, 1024);        // device size in pixels
  put(76, 768);
  put(80, 320);         // and in millimetres
  put(84, 240);
  put(108, 14);         // EMR_EOF
  put(112, 20);
  put(120, 16);
  put(124, 20);
  return b;
}

}  // namespace word_package
