// CRC-32 as ZIP, gzip and PNG use it (reflected polynomial 0xEDB88320,
// initial and final value inverted).
#pragma once

#include <cstdint>
#include <span>

namespace zip {

// The CRC of `data` continued from `crc`, the CRC of everything before it
// (0 for a fresh start): crc32(b, crc32(a)) == crc32(a followed by b).
std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t crc = 0);

}  // namespace zip
