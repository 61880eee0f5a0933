// The Adler-32 checksum that ends a zlib stream (RFC 1950).
#pragma once

#include <cstdint>
#include <span>

namespace snapshot {

std::uint32_t adler32(std::span<const std::uint8_t> data);

}  // namespace snapshot
