// Building sign.sgn: the exact bytes against references written with
// `openssl asn1parse -genconf` and signed with `openssl dgst -sign`, the
// OpenSSL oracle on what we build, co-signing, the signer list and the
// failures of each step.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kit.h"
#include "udf_pkcs11/cms.h"
#include "udf_pkcs11/verify.h"
#include "udf_pkcs11_testing/software_key.h"

namespace {

using namespace sig_test;
using udf_pkcs11::cms::sign_content;
using udf_pkcs11::testing::make_udf;
using udf_pkcs11::testing::SoftwareKey;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// This constant and the field below state one instant in two forms. Change one without the other
// and every byte-for-byte comparison in the tests below fails.
constexpr std::int64_t kSigningTime = 1709647629;  // 2024-03-05 14:07:09 UTC
const std::string kSigningTimeField = "UTCTIME:240305140709Z";

// The lambda holds its own copy of the seconds, so the clock stays usable after this function
// returns. A fixed time makes the signed attributes, and with them the whole output, repeatable.
udf_pkcs11::cms::Clock fixed_clock(std::int64_t seconds = kSigningTime) {
  return [seconds] { return seconds; };
}

// Goes from the certificate id to the key id named in that certificate's entry, so callers pass
// certificate ids and the two ids need not be equal.
SoftwareKey key_of(const std::string& cert_id) { return SoftwareKey::load_pem(Pki::get().key(cert(cert_id).key).path); }

// Signs kContentXml as one signer, adding to `existing` when it is given. A failure is recorded
// without ending the test and yields an empty buffer, so the checks after it still run and fail on
// their own.
Buffer sign_as(const std::string& cert_id, std::optional<Buffer> existing = std::nullopt,
               std::int64_t time = kSigningTime) {
  // `existing` is a by-value parameter that lives until the return, so the bytes handed over here
  // stay valid for the whole call, even when the caller passed a temporary.
  auto sgn = sign_content(bytes_of(kContentXml), cert(cert_id).der,
                          existing ? std::optional<udf_pkcs11::der::Bytes>(*existing) : std::nullopt,
                          key_of(cert_id).signer(), fixed_clock(time));
  if (!sgn.ok()) ADD_FAILURE() << sgn.error();
  return std::move(sgn).value_or(Buffer{});
}

// The signer exactly as this system writes it.
SignerSpec our_signer(const std::string& cert_id) {
  // The signing time is the fixed one, so this spec matches output of sign_as at its default time,
  // not at a shifted one.
  return {.cert = cert_id,
          .attrs = standard_attrs(bytes_of(kContentXml), cert_id, kSigningTimeField)};
}

TEST(SignContent, OneSignerMatchesTheReferenceByteForByte) {
  const Buffer ours = sign_as("alice");
  const Buffer reference = build_sign_sgn({.signers = {our_signer("alice")}, .certs = {{"alice"}}});
  // Compared as hex so that a mismatch prints readable text. Equality is possible because the same
  // key and the same attributes give the same signature bytes on each run.
  EXPECT_EQ(hex(ours), hex(reference));
  EXPECT_TRUE(openssl_cms_verify(ours, bytes_of(kContentXml)));
}

TEST(SignContent, CoSigningMatchesTheReferenceWhicheverSignsFirst) {
  // One reference serves both orders: the place of a signer in the set comes from its encoding,
  // not from when it signed.
  const Buffer reference =
      build_sign_sgn({.signers = {our_signer("alice"), our_signer("bob")}, .certs = {{"alice", "bob"}}});
  // The inner call signs first and its output becomes the `existing` file of the outer one, so
  // here bob is the second signer.
  const Buffer alice_then_bob = sign_as("bob", sign_as("alice"));
  const Buffer bob_then_alice = sign_as("alice", sign_as("bob"));
  EXPECT_EQ(hex(alice_then_bob), hex(reference));
  EXPECT_EQ(hex(bob_then_alice), hex(reference));
  EXPECT_TRUE(openssl_cms_verify(alice_then_bob, bytes_of(kContentXml)));
}

TEST(SignContent, TheCallbackGetsTheDigestInfoOfTheSignedAttributes) {
  Buffer seen;
  const SoftwareKey key = key_of("alice");
  // The callback records what it is asked to sign and then passes it to the real key, so signing
  // runs to its end and the recorded bytes are the ones that were signed.
  const auto sgn = sign_content(
      bytes_of(kContentXml), cert("alice").der, std::nullopt,
      [&](udf_pkcs11::der::Bytes digest_info) {
        seen.assign(digest_info.begin(), digest_info.end());
        return key.signer()(digest_info);
      },
      fixed_clock());
  ASSERT_TRUE(sgn.ok()) << sgn.error();
  // These 19 bytes come before the hash. The last one, 0x20, is the length of the 32-byte SHA-256
  // value appended below, which gives 19 + 32 = 51 bytes in all.
  const Buffer prefix{0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                      0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
  Buffer expected = prefix;
  const Buffer attrs =
      signed_attrs_der(standard_attrs(bytes_of(kContentXml), "alice", kSigningTimeField));
  // CMS hashes the signed attributes under the SET tag 0x31, not under the context tag they carry
  // inside the SignerInfo. With another first byte the hash below would be taken over the wrong
  // encoding.
  ASSERT_EQ(attrs[0], 0x31);
  const Buffer hash = sha("sha256", attrs);
  expected.insert(expected.end(), hash.begin(), hash.end());
  EXPECT_EQ(seen.size(), 51u);
  EXPECT_EQ(hex(seen), hex(expected));
}

TEST(SignContent, CoSigningKeepsTheExistingFileAsItWas) {
  // Another program's file lists SHA-384 alone among the digest algorithms.
  const Buffer existing = openssl_cms_sign(bytes_of(kContentXml), {"alice"}, "-md sha384");
  // bob signs with SHA-256, an algorithm the existing file does not list. That is what makes a
  // changed list visible further down.
  const Buffer cosigned = sign_as("bob", existing);
  const Buffer udf = make_udf(kContentXml, cosigned);
  const auto status = udf_pkcs11::verify::verify_udf(udf);
  EXPECT_TRUE(status.valid) << status.error;
  EXPECT_EQ(status.signers.size(), 2u);
  // The digest algorithm set still lists SHA-384 alone. (OpenSSL's verifier
  // refuses such a file, "no matching digest", as it hashes the content only
  // with the algorithms listed there.)
  const std::string printed = openssl_cms_print(cosigned);
  const auto from = printed.find("digestAlgorithms:");
  const auto to = printed.find("encapContentInfo:");
  // Both headings have to be found before the text between them is cut out, since npos in the
  // arithmetic would select the wrong range.
  ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << printed;
  const std::string algorithms = printed.substr(from, to - from);
  // The positive check comes first: it shows that the cut holds the algorithm list, without which
  // the absence of sha256 would prove nothing.
  EXPECT_NE(algorithms.find("sha384"), std::string::npos) << algorithms;
  EXPECT_EQ(algorithms.find("sha256"), std::string::npos) << algorithms;
}

TEST(SignContent, CoSigningWithAnEmbeddedCertificateKeepsOneCopy) {
  // The 60 seconds make the second SignerInfo differ from the first. At an equal time the two
  // would be identical, the case refused at the end of this test.
  const Buffer twice = sign_as("alice", sign_as("alice"), kSigningTime + 60);
  const auto status = udf_pkcs11::verify::verify_udf(make_udf(kContentXml, twice));
  ASSERT_TRUE(status.valid) << status.error;
  EXPECT_EQ(status.signers.size(), 2u);
  EXPECT_EQ(status.signer, "Ayşe Yılmaz");
  const std::string der = hex(twice);
  const std::string cert_hex = hex(cert("alice").der);
  // The first and the last match at the same position mean there is no second copy of the
  // certificate, though two signers refer to it.
  EXPECT_EQ(der.find(cert_hex), der.rfind(cert_hex));

  // The same signer at the same second makes the same SignerInfo.
  const auto again = sign_content(bytes_of(kContentXml), cert("alice").der,
                                  udf_pkcs11::der::Bytes(sign_as("alice")), key_of("alice").signer(), fixed_clock());
  // A duplicate is an error and not a silent success, so a caller learns that no new signature was
  // added.
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "kümede aynı öğe zaten var");
}

// UTCTime has a two-digit year, read as 1950 to 2049. Times outside that range have to fail, as
// they would otherwise be read back a century off.
TEST(SignContent, SigningTimeIsAUtcTimeOrAFailure) {
  struct Case {
    std::int64_t time;
    std::string signed_at;  // empty: fails
  };
  // Both limits are tested from each side: 2524607999 is the last second of 2049 and one more
  // fails, -631152000 is the first second of 1950 and one less fails.
  const Case cases[] = {
      {kSigningTime, "2024-03-05T14:07:09Z"},
      {2524607999, "2049-12-31T23:59:59Z"},
      {-631152000, "1950-01-01T00:00:00Z"},
      {2524608000, ""},
      {-631152001, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    const auto sgn = sign_content(bytes_of(kContentXml), cert("alice").der, std::nullopt, key_of("alice").signer(),
                                  fixed_clock(c.time));
    if (c.signed_at.empty()) {
      ASSERT_FALSE(sgn.ok());
      EXPECT_THAT(sgn.error(), StartsWith("UTCTime: "));
      continue;
    }
    ASSERT_TRUE(sgn.ok()) << sgn.error();
    // The accepted time is read back through the verifier, so the check covers the whole way from
    // the clock to the encoded attribute and back to text.
    const auto status = udf_pkcs11::verify::verify_udf(make_udf(kContentXml, *sgn));
    EXPECT_TRUE(status.valid) << status.error;
    EXPECT_EQ(status.signed_at, c.signed_at);
  }
}

TEST(SignContent, FailuresNameTheirStep) {
  // Well-formed DER with a valid ContentInfo whose type is plain data, so it passes parsing and is
  // stopped by the content type check.
  const Buffer not_signed_data = [] {
    Conf conf;
    conf.section("ci", {"OID:pkcs7-data", "EXP:0,OCTETSTRING:metin"});
    return conf.generate(Pki::get().dir(), "SEQUENCE:ci");
  }();
  // Carries the SignedData type, but the body holds a lone integer and none of the fields that
  // must follow it, so the failure comes at decoding.
  const Buffer broken_signed_data = [] {
    Conf conf;
    conf.section("sd", {"INT:1"});
    conf.section("ci", {"OID:pkcs7-signedData", "EXP:0,SEQUENCE:sd"});
    return conf.generate(Pki::get().dir(), "SEQUENCE:ci");
  }();
  const Buffer garbage = bytes_of("bu bir imza değil");
  struct Case {
    std::string name;
    Buffer certificate;
    std::optional<Buffer> existing;
    std::string error;  // expected start
  };
  // Each row spoils one input and leaves the other good or absent, so the start of the message can
  // be tied to a single step.
  const std::vector<Case> cases = {
      {"certificate", garbage, std::nullopt, "sertifika parse: "},
      {"not DER", cert("alice").der, garbage, "mevcut sign.sgn parse: "},
      {"not SignedData", cert("alice").der, not_signed_data, "mevcut sign.sgn SignedData değil"},
      {"broken SignedData", cert("alice").der, broken_signed_data, "mevcut SignedData decode: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sgn = sign_content(bytes_of(kContentXml), c.certificate,
                                  c.existing ? std::optional<udf_pkcs11::der::Bytes>(*c.existing) : std::nullopt,
                                  key_of("alice").signer(), fixed_clock());
    ASSERT_FALSE(sgn.ok());
    // Only the start is compared, since what follows the prefix is detail from the step that
    // failed.
    EXPECT_THAT(sgn.error(), StartsWith(c.error));
  }

  // An error from the signing callback has to reach the caller word for word, with no step prefix.
  // This is why the comparison below is for the full text.
  const auto refused = sign_content(
      bytes_of(kContentXml), cert("alice").der, std::nullopt,
      [](udf_pkcs11::der::Bytes) -> base::Result<Buffer> { return base::Err{std::string("kart çıkarıldı")}; },
      fixed_clock());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "kart çıkarıldı");
}

TEST(ReadSignSgn, ListsTheSignersWhoseCertificatesAreEmbedded) {
  using udf_pkcs11::verify::ExistingSigner;
  using udf_pkcs11::verify::read_sign_sgn;
  // alice signs first, yet bob is expected first below: the list follows the order of the set in
  // the file, not the order of signing.
  const Buffer both = sign_as("bob", sign_as("alice"));
  // Returns a copy of the issuer's encoded bytes, because the parsed certificate is gone when the
  // lambda returns.
  const auto issuer = [](const std::string& id) {
    const auto parsed = udf_pkcs11::Certificate::parse(cert(id).der);
    return Buffer(parsed->issuer().begin(), parsed->issuer().end());
  };
  // bob's SignerInfo is four bytes shorter (a shorter serial, twice), so it
  // sorts first in the set.
  EXPECT_THAT(read_sign_sgn(make_udf(kContentXml, both)),
              ElementsAre(ExistingSigner{"Bülent Öztürk", "0A:0B", issuer("bob")},
                          ExistingSigner{"Ayşe Yılmaz", "00:8F:12:34", issuer("alice")}));

  // bob's SignerInfo is present without his certificate. He is left out, and alice is still
  // listed.
  const Buffer bob_not_embedded =
      build_sign_sgn({.signers = {our_signer("alice"), our_signer("bob")}, .certs = {{"alice"}}});
  EXPECT_THAT(read_sign_sgn(make_udf(kContentXml, bob_not_embedded)),
              ElementsAre(ExistingSigner{"Ayşe Yılmaz", "00:8F:12:34", issuer("alice")}));

  // With no certificate at all, the rule that drops bob above leaves an empty list.
  const Buffer no_certificates = build_sign_sgn({.signers = {our_signer("alice")}});
  // Here the certificate is embedded, but the signer is identified by key id, which holds no
  // issuer and serial. Such a signer is not listed either.
  const Buffer by_key_id = build_sign_sgn({.signers = {{.cert = "ski",
                                                         .attrs = standard_attrs(bytes_of(kContentXml), "ski"),
                                                         .key_id_sid = true}},
                                           .certs = {{"ski"}}});
  // Unsigned, unreadable and unlistable inputs all give the same empty list. The result carries no
  // error, so a caller cannot tell these cases apart by it.
  const Buffer cases[] = {make_udf(kContentXml, std::nullopt), make_udf(kContentXml, bytes_of("CMS değil")),
                          make_udf(kContentXml, no_certificates), make_udf(kContentXml, by_key_id),
                          bytes_of("ZIP değil")};
  for (const Buffer& udf : cases) EXPECT_THAT(read_sign_sgn(udf), ElementsAre());
}

// The same signer is the same issuer Name, compared as RFC 5280 says, and
// the same serial: a serial alone matches certificates of other authorities.
TEST(IsSigner, ComparesIssuerNameAndSerial) {
  using udf_pkcs11::verify::ExistingSigner;
  using udf_pkcs11::verify::is_signer;
  const auto parsed = [](const std::string& id) { return udf_pkcs11::Certificate::parse(cert(id).der).value(); };
  const auto issuer_of = [&parsed](const std::string& id) {
    const auto c = parsed(id);
    return Buffer(c.issuer().begin(), c.issuer().end());
  };
  Conf conf;
  // The name differs from card_a's issuer in form alone. Letter case, outer spaces and repeated
  // spaces must not count, so "TAVRIN  DENEME" compares as "tavrin deneme" would.
  const Buffer folded =
      conf.generate(Pki::get().dir(), name_field(conf, "fold", {{{"countryName", printable_field("tr")}},
                                                                {{"organizationName", printable_field("TAVRIN  DENEME")}},
                                                                {{"commonName", utf8_field(" Tavrin Deneme Kök ")}}}));
  const ExistingSigner card_a{"Ayşe Yılmaz", "0A:01", issuer_of("card_a")};
  // The signer's display name plays no part: "?" still matches when issuer and serial do. An
  // issuer that cannot be read as a Name gives false even though the serial is equal.
  const struct {
    const char* what;
    ExistingSigner signer;
    std::string cert;
    bool same;
  } cases[] = {
      {"the very signer", card_a, "card_a", true},
      {"issuer written in another case, spacing and string type", {"?", "0A:01", folded}, "card_a", true},
      {"same serial from another authority", card_a, "card_c", false},
      {"same authority, other serial", card_a, "card_b", false},
      {"issuer that is no Name", {"?", "0A:01", bytes_of("ad değil")}, "card_a", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(is_signer(c.signer, parsed(c.cert)), c.same);
  }
}

TEST(CertSummary, CommonNameAndSerialText) {
  using udf_pkcs11::verify::cert_summary;
  // The serial is written as hex bytes joined by colons. The leading 00 belongs to it: 8F has its
  // top bit set, so DER needs a zero byte before it to keep the number positive.
  EXPECT_EQ(cert_summary(cert("alice").der), (std::pair<std::string, std::string>("Ayşe Yılmaz", "00:8F:12:34")));
  // A missing name does not cost the serial: "?" stands in for the name and the serial is still
  // given.
  EXPECT_EQ(cert_summary(cert("bmp").der), (std::pair<std::string, std::string>("?", "0C")));
  // Input that is no certificate gives "?" and an empty serial, not a failure, so an empty serial
  // tells this case from the one above.
  EXPECT_EQ(cert_summary(bytes_of("sertifika değil")), (std::pair<std::string, std::string>("?", "")));
}

}  // namespace
