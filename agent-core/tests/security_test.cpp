#include "agent_core/security.h"

#include <gtest/gtest.h>

#include "base/base64.h"
#include "temp_dir.h"

namespace {
namespace fs = std::filesystem;
using agent_core::security::decode_base64_strict;
using agent_core::security::verify_signature;

TEST(DecodeBase64Strict, OnlyWholePaddedGroupsOfTheStandardAlphabet) {
  const struct {
    const char* text;
    std::optional<std::string> decoded;
  } cases[] = {
      {"", std::string()},
      {"TWFu", std::string("Man")},
      {"TWE=", std::string("Ma")},
      {"TQ==", std::string("M")},
      {"+/+/", std::string("\xfb\xff\xbf")},
      {"TWE", std::nullopt},        // no padding
      {"TQ=", std::nullopt},        // short padding
      {"TQ===", std::nullopt},      // not a whole group
      {"T===", std::nullopt},       // padding where data must be
      {"TQ==TWFu", std::nullopt},   // data after padding
      {"TW=u", std::nullopt},       // padding inside a group
      {"TWF=", std::nullopt},       // unused bits set ("Ma" is TWE=)
      {"TR==", std::nullopt},       // unused bits set ("M" is TQ==)
      {"TW Fu", std::nullopt},      // a blank inside
      {"TWFu\n", std::nullopt},     // a line break (trimming is the caller's)
      {"-_-_", std::nullopt},       // URL-safe alphabet
      {"TWF\xC3\xBC", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_base64_strict(c.text);
    if (!c.decoded) {
      EXPECT_FALSE(decoded.has_value()) << c.text;
    } else {
      ASSERT_TRUE(decoded.has_value()) << c.text;
      EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.decoded) << c.text;
    }
  }
}

std::vector<std::uint8_t> hex(std::string_view text) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
  return out;
}

// The first two test vectors of RFC 8032, section 7.1.
TEST(VerifySignature, Ed25519TestVectorsAndEveryWayToFail) {
  const std::string key1 = base::base64_encode(hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"));
  const std::string sig1 = base::base64_encode(hex(
      "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"));
  const std::string key2 = base::base64_encode(hex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"));
  const std::string sig2 = base::base64_encode(hex(
      "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"));
  const std::vector<std::uint8_t> empty;
  const std::vector<std::uint8_t> one = {0x72};

  EXPECT_TRUE(verify_signature(key1, empty, sig1));
  EXPECT_TRUE(verify_signature(key2, one, sig2));
  EXPECT_TRUE(verify_signature(" \t" + key2 + "\r\n", one, "\n" + sig2 + " "));

  auto flipped = base::base64_decode(sig2);
  flipped[40] ^= 0x20;
  const std::string short_key = base::base64_encode(hex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af466"));
  const std::string long_sig = base::base64_encode(hex(
      "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c0000"));
  // y = 2 is not the y of any curve point: the key decodes but is no key.
  const std::string not_a_point = base::base64_encode(hex("0200000000000000000000000000000000000000000000000000000000000000"));
  const struct {
    const char* what;
    std::string key;
    std::vector<std::uint8_t> message;
    std::string sig;
  } failures[] = {
      {"other message", key2, {0x73}, sig2},
      {"other key", key1, one, sig2},
      {"flipped signature", key2, one, base::base64_encode(flipped)},
      {"31-byte key", short_key, one, sig2},
      {"65-byte signature", key2, one, long_sig},
      {"not a point", not_a_point, one, sig2},
      {"empty key", "", one, sig2},
      {"empty signature", key2, one, ""},
      {"line break inside", key2, one, sig2.substr(0, 20) + "\n" + sig2.substr(20)},
      {"lax padding", key2, one, sig2.substr(0, sig2.size() - 2)},
  };
  for (const auto& f : failures) EXPECT_FALSE(verify_signature(f.key, f.message, f.sig)) << f.what;
}

TEST(MachineId, FirstNonEmptyIdentityHashed) {
  TempDir tmp;
  write_file(tmp / "clean", "3d1219c7c4c5404aaa1f6d2a48adfda4");
  write_file(tmp / "padded", std::string(" 3d1219c7c4c5404aaa1f6d2a48adfda4\n\0\0", 37));
  write_file(tmp / "blank", " \n\t");
  write_file(tmp / "other", "b6f1e35a0f1a4e3c9e2b1d7c0a9f8e7d\n");
  write_file(tmp / "huge", std::string(5000, 'a'));
  using Files = std::vector<fs::path>;
  const auto source = [](const Files& files) { return agent_core::security::machine_id_source(files); };
  EXPECT_EQ(source({tmp / "clean"}), "3d1219c7c4c5404aaa1f6d2a48adfda4");
  EXPECT_EQ(source({tmp / "padded"}), "3d1219c7c4c5404aaa1f6d2a48adfda4");
  EXPECT_EQ(source({tmp / "missing", tmp / "blank", tmp / "huge", tmp / "other"}),
            "b6f1e35a0f1a4e3c9e2b1d7c0a9f8e7d");
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(source({tmp / "missing", tmp / "blank"}), host);

  EXPECT_EQ(agent_core::security::sha256_hex("unknown"),
            "b23a6a8439c0dde5515893e7c90c1e3233b8616e634470f20dc4928bcf3609bc");
  const std::string id = agent_core::security::machine_id();
  ASSERT_EQ(id.size(), 64u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  const Files system = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
  EXPECT_EQ(id, agent_core::security::sha256_hex(source(system)));
}

}  // namespace
