/*
 * Checks the page number text, a fixed prefix followed by an unsigned 32-bit decimal, first
 * against a table for the reader and then by reading back what the writer produces.
 */
#include "udf_model/page_number.h"

#include <gtest/gtest.h>

namespace {

namespace page_number = udf_model::page_number;

// The prefix is case-sensitive and has to start the text. One plus sign is accepted, but blanks, a
// minus sign and 4294967296, one past the 32-bit maximum, give nullopt.
TEST(PageNumberSpec, ParsesPrefixAndUnsigned32BitBits) {
  const struct {
    const char* text;
    std::optional<std::uint32_t> bits;
  } cases[] = {
      {"BSP32_+7", 7},
      {"BSP32_2088", 2088},
      {"BSP32_0", 0},
      {"BSP32_4294967295", 4294967295u},
      {"BSP32_4294967296", std::nullopt},
      {"BSP32_", std::nullopt},
      {"BSP32_+", std::nullopt},
      {"BSP32_-5", std::nullopt},
      {"BSP32_ 7", std::nullopt},
      {"BSP32_7 ", std::nullopt},
      {"BSP32_0x10", std::nullopt},
      {"bsp32_7", std::nullopt},
      {"BSP32", std::nullopt},
      {"XBSP32_7", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(page_number::parse(c.text), c.bits) << c.text;
}

TEST(PageNumberSpec, FormatIsReadBack) {
  EXPECT_EQ(page_number::format(7), "BSP32_7");
  for (const std::uint32_t bits : {0u, 0x10u, 0x3850u, 4294967295u}) {
    EXPECT_EQ(page_number::parse(page_number::format(bits)), bits);
  }
}

}  // namespace
