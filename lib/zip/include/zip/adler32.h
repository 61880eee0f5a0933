// The Adler-32 checksum that ends a zlib stream (RFC 1950).
#pragma once

#include <cstdint>
#include <span>

namespace zip {

// The checksum of `data` continued from `adler`, the checksum of everything
// before it (1 for a fresh start): adler32(b, adler32(a)) == adler32(a
// followed by b).
std::uint32_t adler32(std::span<const std::uint8_t> data, std::uint32_t adler = 1);

}  // namespace zip
