// Signatures and fixed sizes of the ZIP records the reader and writer use.
#pragma once

#include <cstdint>

namespace zip::records {

inline constexpr std::uint32_t kLocalHeader = 0x04034b50;
inline constexpr std::uint32_t kCentralHeader = 0x02014b50;
inline constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
inline constexpr std::uint32_t kZip64EndOfDirectory = 0x06064b50;
inline constexpr std::uint32_t kZip64Locator = 0x07064b50;
inline constexpr std::uint16_t kZip64ExtraId = 0x0001;

inline constexpr std::uint32_t kLocalHeaderSize = 30;
inline constexpr std::uint32_t kCentralHeaderSize = 46;
inline constexpr std::uint32_t kEndOfDirectorySize = 22;
inline constexpr std::uint32_t kZip64LocatorSize = 20;
inline constexpr std::uint32_t kZip64EndOfDirectorySize = 56;
inline constexpr std::uint32_t kMaxComment = 0xFFFF;

inline constexpr std::uint16_t kFlagEncrypted = 1 << 0;
inline constexpr std::uint16_t kFlagUtf8Name = 1 << 11;

// "Version needed to extract" and "made by" for deflate: 2.0.
inline constexpr std::uint16_t kVersion20 = 20;
inline constexpr std::uint16_t kHostUnix = 3;

}  // namespace zip::records
