/*
 * Checks the text stamp of a byte block: sixteen hex digits of its FNV-1a 64 hash, a hyphen and
 * the byte count. Known values come first, then a second computation of the hash, then the module
 * built into the program. When TAVRIN_EDITOR_WASM_FILE is defined, the embedded bytes are also
 * compared with that file.
 */
#include "bridge/editor_module.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
using namespace tavrin_app;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(WasmStamp, IsTheFnv1aHashAndTheLength) {
  // The offset basis for nothing; published FNV-1a 64 values for "a" and
  // "foobar".
  EXPECT_EQ(wasm_stamp_of({}), "cbf29ce484222325-0");
  EXPECT_EQ(wasm_stamp_of(bytes_of("a")), "af63dc4c8601ec8c-1");
  EXPECT_EQ(wasm_stamp_of(bytes_of("foobar")), "85944171f73967e8-6");
}

TEST(WasmStamp, SmallHashesKeepTheirLeadingZeros) {
  // Search two-byte inputs for hashes below 2^60 and check the text against
  // printf's zero padding.
  int found = 0;
  for (int a = 0; a < 256 && found < 3; ++a) {
    for (int b = 0; b < 256 && found < 3; ++b) {
      const std::uint8_t input[] = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)};
      // Computed here independently of wasm_stamp_of, so an error there cannot hide in the
      // expected text.
      std::uint64_t hash = 0xcbf29ce484222325ULL;
      for (const auto byte : input) hash = (hash ^ byte) * 0x100000001b3ULL;
      // The top four bits are the first hex digit, so only hashes printed with a leading 0 go on.
      if (hash >> 60 != 0) continue;
      char want[32];
      std::snprintf(want, sizeof want, "%016" PRIx64 "-2", hash);
      EXPECT_EQ(wasm_stamp_of(input), want);
      ++found;
    }
  }
  // Without this the test would pass even if the search had compared nothing.
  EXPECT_EQ(found, 3);
}

TEST(WasmStamp, OneByteChangesIt) {
  std::vector<std::uint8_t> module(4096, 0x41);
  const std::string before = wasm_stamp_of(module);
  // 0x41 becomes 0x40 and the length stays 4096, so only the hash part can differ.
  module[2000] ^= 1;
  EXPECT_NE(wasm_stamp_of(module), before);
  EXPECT_EQ(wasm_stamp_value(), wasm_stamp_of(editor_wasm_bytes()));
}

#ifdef TAVRIN_EDITOR_WASM_FILE
TEST(WasmStamp, CoversExactlyTheBuiltModule) {
  std::ifstream in(TAVRIN_EDITOR_WASM_FILE, std::ios::binary);
  ASSERT_TRUE(in) << TAVRIN_EDITOR_WASM_FILE;
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  const auto embedded = editor_wasm_bytes();
  // Must stop the test on a mismatch: std::equal below reads as many bytes from the file as are
  // embedded.
  ASSERT_EQ(embedded.size(), file.size());
  EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), file.begin()));
  ASSERT_GE(embedded.size(), 8u);
  EXPECT_EQ(std::string(embedded.begin(), embedded.begin() + 4), std::string("\0asm", 4));
  EXPECT_EQ(wasm_stamp_value(), wasm_stamp_of(file));
}
#endif

}  // namespace
