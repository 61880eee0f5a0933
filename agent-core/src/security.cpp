/*
 * Derives a hashed machine identifier and checks Ed25519 signatures given as base64. The
 * identifier comes from the first usable file, then the host name, then a fixed word, and is
 * hashed before it is returned. Signature checking trims both texts, decodes them strictly, checks
 * their lengths and only then calls OpenSSL; a failure at any of these steps gives false.
 */
#include "agent_core/security.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <memory>

#include "files.h"

namespace agent_core::security {
namespace {

// White space, and the NUL characters a fixed-size value may carry.
std::string_view trim_identity(std::string_view text) {
  // Removing NULs can expose new white space, and the reverse, so both repeat until the length
  // stays the same. NUL, space, "ab", newline, NUL becomes "ab" after two passes, and a third
  // confirms it.
  for (;;) {
    const std::string_view trimmed = detail::trim_space(text);
    std::string_view t = trimmed;
    while (!t.empty() && t.front() == '\0') t.remove_prefix(1);
    while (!t.empty() && t.back() == '\0') t.remove_suffix(1);
    if (t.size() == text.size()) return t;
    text = t;
  }
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string machine_id_source(std::span<const std::filesystem::path> files) {
  for (const auto& file : files) {
    // A file over 4096 bytes, like a missing or unreadable one, is passed over for the next.
    const detail::FileText read = detail::read_capped(file, 4096);
    if (read.state != detail::FileText::State::Ok) continue;
    const std::string_view id = trim_identity(read.text);
    if (!id.empty()) return std::string(id);
  }
  // Zero-filled and one byte is held back, so the name stays terminated even if gethostname cuts
  // it.
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') return host;
  return "unknown";
}

std::string machine_id() {
  // The order is part of the result: the first file with a non-empty value decides the identifier.
  static const std::filesystem::path kFiles[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
  return sha256_hex(machine_id_source(kFiles));
}

std::string sha256_hex(std::string_view bytes) {
  std::array<unsigned char, 32> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (const unsigned char b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> decode_base64_strict(std::string_view text) {
  // Empty text passes this test and decodes to an empty vector, not to a failure.
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding is accepted only as the third or fourth character of the last group; elsewhere "="
      // fails as an unknown character.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++padding;
        continue;
      }
      if (padding > 0) return std::nullopt;  // data after "="
      v[k] = base64_value(c);
      if (v[k] < 0) return std::nullopt;
    }
    const std::uint32_t group = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) |
                                (std::uint32_t(v[2]) << 6) | std::uint32_t(v[3]);
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (padding == 2) {
      // Bits that padding leaves unused must be zero, so that each byte sequence has one accepted
      // spelling. "Zg==" gives group 0x660000 and the byte 0x66; "Zh==" gives 0x661000 and is
      // refused.
      if ((group & 0xFFFF) != 0) return std::nullopt;
    } else if (padding == 1) {
      if ((group & 0xFF) != 0) return std::nullopt;
      out.push_back(static_cast<std::uint8_t>(group >> 8));
    } else {
      out.push_back(static_cast<std::uint8_t>(group >> 8));
      out.push_back(static_cast<std::uint8_t>(group));
    }
  }
  return out;
}

bool verify_signature(std::string_view public_key_base64, std::span<const std::uint8_t> message,
                      std::string_view signature_base64) {
  // White space around the text is tolerated, but inside it makes decoding fail.
  const auto key = decode_base64_strict(detail::trim_space(public_key_base64));
  const auto signature = decode_base64_strict(detail::trim_space(signature_base64));
  // Ed25519 uses keys of 32 bytes and signatures of 64.
  if (!key || key->size() != 32 || !signature || signature->size() != 64) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key->data(), key->size()), &EVP_PKEY_free);
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // No digest is named because Ed25519 does its own hashing; OpenSSL requires null here and the
  // whole message in one call.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // A key that is not a point on the curve fails here too.
  return EVP_DigestVerify(context.get(), signature->data(), signature->size(), message.data(), message.size()) == 1;
}

bool verify_signature(std::string_view public_key_base64, std::string_view message,
                      std::string_view signature_base64) {
  // Views the same characters as bytes without copying, then uses the overload above.
  return verify_signature(public_key_base64,
                          std::span(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()),
                          signature_base64);
}

}  // namespace agent_core::security
