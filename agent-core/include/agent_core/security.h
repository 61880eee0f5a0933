// The installation identifier and the update feed's signature check.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace agent_core::security {

// 64 lower-case hex digits: the SHA-256 of the machine's identity text,
// which is the first of these that is not empty: /etc/machine-id, then
// /var/lib/dbus/machine-id (white space and NUL characters trimmed; at most
// 4 KiB read), the host name, "unknown". Stable while the system keeps its
// machine id; computed anew on every call. Never fails.
std::string machine_id();

// The identity text machine_id hashes, looked up in `files` (in order)
// before the host name.
std::string machine_id_source(std::span<const std::filesystem::path> files);

// SHA-256 of the bytes as 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);

// Strict standard base64: only the 64-character alphabet, whole groups of
// four characters, "=" padding only where the last group needs it, unused
// bits zero. None for anything else (blanks and line breaks included).
std::optional<std::vector<std::uint8_t>> decode_base64_strict(std::string_view text);

// Ed25519 (RFC 8032) check of `signature_base64` over `message` with the
// 32-byte public key `public_key_base64`. White space around each base64
// text is ignored; a decoding error, a key that is not 32 bytes or not a
// curve point, a signature that is not 64 bytes, or a failed check give
// false.
bool verify_signature(std::string_view public_key_base64, std::span<const std::uint8_t> message,
                      std::string_view signature_base64);
bool verify_signature(std::string_view public_key_base64, std::string_view message,
                      std::string_view signature_base64);

}  // namespace agent_core::security
