// Verification: files signed by OpenSSL's CAdES signer and files written
// byte by byte with genconf, each against the expected status and, where it
// applies, against `openssl cms -verify -cades`; tampered files; every byte of
// a two-signer file flipped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>

#include "kit.h"
#include "udf_pkcs11/cms.h"
#include "udf_pkcs11/verify.h"
#include "udf_pkcs11_testing/software_key.h"
#include "zip/archive.h"

namespace {

using namespace sig_test;
using udf_pkcs11::testing::make_udf;
using udf_pkcs11::testing::SoftwareKey;
using udf_pkcs11::verify::SignatureStatus;
using udf_pkcs11::verify::verify_udf;

// The same instant that signer() writes as UTCTIME 240305140709Z, so files from sign_as() and from
// the field-by-field builder both show 2024-03-05T14:07:09Z.
constexpr std::int64_t kSigningTime = 1709647629;  // 2024-03-05 14:07:09 UTC
// The signature is detached: these bytes are what gets signed, and udf_of() must store the same
// text as content.xml or the digest check fails.
const Buffer kContent = bytes_of(kContentXml);

// Signs with the library under test, using a fixed clock. Passing an earlier result as `existing`
// adds a co-signer to it, as in sign_as("bob", sign_as("alice")).
Buffer sign_as(const std::string& cert_id, std::optional<Buffer> existing = std::nullopt) {
  const SoftwareKey key = SoftwareKey::load_pem(Pki::get().key(cert(cert_id).key).path);
  auto sgn = udf_pkcs11::cms::sign_content(kContent, cert(cert_id).der,
                                           existing ? std::optional<udf_pkcs11::der::Bytes>(*existing) : std::nullopt,
                                           key.signer(), [] { return kSigningTime; });
  // ADD_FAILURE marks the test as failed without stopping it, so the caller goes on with an empty
  // buffer and may report follow-on failures as well.
  if (!sgn.ok()) ADD_FAILURE() << sgn.error();
  return std::move(sgn).value_or(Buffer{});
}

Buffer udf_of(const Buffer& sign_sgn) { return make_udf(kContentXml, sign_sgn); }

// What a status must hold. `names` are the signers' names in any order; the
// first signer's fields are checked when there is one signer.
struct Expect {
  std::string error;  // exact; with a trailing "…" only its start
  std::vector<std::string> names = {};
  std::string serial = {};
  std::string signed_at = {};  // "now": any time text
  std::string warning = {};
  bool is_signed = true;
};

// Compares a status with an expectation in stages: the signed flag and error first, then the
// names, then the details of a lone signer. For a failing case the expected names, serial and
// times are not looked at.
void expect_status(const SignatureStatus& st, const Expect& e) {
  EXPECT_EQ(st.signed_, e.is_signed);
  if (e.error.ends_with("…")) {
    // The ellipsis takes several bytes in UTF-8, so its length is measured rather than taken as
    // one. "CMS parse hatası: …" becomes the required start "CMS parse hatası: ", leaving the
    // parser's own wording open.
    EXPECT_THAT(st.error, ::testing::StartsWith(e.error.substr(0, e.error.size() - std::string("…").size())));
  } else {
    EXPECT_EQ(st.error, e.error);
  }
  // An empty error alone does not mean valid: an unsigned file has no error either, and is_signed
  // = false makes the expected value false there.
  EXPECT_EQ(st.valid, e.error.empty() && e.is_signed);
  // A status that is not valid must not name anyone, so that a caller cannot show a signer whose
  // signature was not confirmed.
  if (!st.valid) {
    EXPECT_EQ(st.signer, "");
    EXPECT_EQ(st.serial, "");
    EXPECT_EQ(st.signed_at, "");
    EXPECT_TRUE(st.signers.empty());
    return;
  }
  std::vector<std::string> names;
  for (const auto& s : st.signers) names.push_back(s.name);
  EXPECT_THAT(names, ::testing::UnorderedElementsAreArray(e.names));
  // With two signers the names are the last thing compared, which is why such cases can leave
  // serial and time empty in Expect.
  if (st.signers.size() != 1) return;
  const auto& s = st.signers[0];
  // The top-level fields must repeat the lone signer's summary. Checking them against the summary
  // first lets the expected values be compared once, below.
  EXPECT_EQ(st.signer, s.name);
  EXPECT_EQ(st.serial, s.serial);
  EXPECT_EQ(st.signed_at, s.signed_at);
  EXPECT_EQ(s.serial, e.serial);
  if (e.signed_at == "now")
    EXPECT_TRUE(std::regex_match(s.signed_at, std::regex(R"(20\d\d-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << s.signed_at;
  else
    EXPECT_EQ(s.signed_at, e.signed_at);
  EXPECT_EQ(s.cert_time_warning, e.warning);
  EXPECT_EQ(s.issuer, "Tavrin Deneme Kök");
}

// The signature is given as a function so that it is built inside run_cases(), where a failure
// during building is already labelled with the case name.
struct Case {
  std::string name;
  std::function<Buffer()> sign_sgn;
  Expect expect;
  std::optional<bool> oracle = std::nullopt;  // what `openssl cms -verify -cades` says, when checked
};

// Gives the same bytes to both verifiers, wrapped in a UDF for the library and bare with the
// content for OpenSSL, so a difference between them cannot come from the input.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Buffer sgn = c.sign_sgn();
    expect_status(verify_udf(udf_of(sgn)), c.expect);
    // This asks whether an OpenSSL verdict was given, not what it is. A case with false is still
    // compared, and expects OpenSSL to refuse the signature.
    if (c.oracle) {
      EXPECT_EQ(openssl_cms_verify(sgn, kContent), *c.oracle);
    }
  }
}

// A signer written field by field: our four attributes unless changed.
SignerSpec signer(const std::string& cert_id, std::string time = "UTCTIME:240305140709Z") {
  return {.cert = cert_id, .attrs = standard_attrs(kContent, cert_id, std::move(time))};
}

// `digest` sets the declared digest algorithm and the attributes' hash, while `sign_md` is the
// hash the signature is really made over. They can differ: digest sha512 with sign_md sha256 gives
// a signature whose algorithm names SHA-512 but which covers a SHA-256 hash. The parameters' NULL
// is left out, as is usual for ECDSA identifiers.
SignerSpec ecdsa_signer(const std::string& cert_id, const std::string& digest, const std::string& oid,
                        const std::string& sign_md) {
  SignerSpec s{.cert = cert_id,
               .digest = digest,
               .signature_oid = oid,
               .signature_null = false,
               .attrs = standard_attrs(kContent, cert_id, "UTCTIME:240305140709Z", digest),
               .sign_md = sign_md};
  return s;
}

Buffer one(SignerSpec s, std::vector<std::string> certs) {
  // Copied before the signer is moved into the list, because the digest algorithm list is
  // initialised after that move and could no longer read it from there.
  const std::string digest = s.digest;
  return build_sign_sgn({.signers = {std::move(s)}, .certs = std::move(certs), .digest_algorithms = {digest}});
}

// An ESS signing-certificate attribute: the first form (SHA-1 of the
// certificate) or the second, with `hash_alg` written out unless empty.
AttrSpec ess_attribute(bool v2, const std::string& hash_alg, const std::string& cert_id) {
  // The counter keeps section names apart when several of these attributes exist in one run. The
  // first call with SHA-384 makes the sections ess1_alg, ess1_id, ess1_certs and ess1.
  static int counter = 0;
  const std::string p = "ess" + std::to_string(++counter);
  AttrSpec attr;
  attr.oid = v2 ? "1.2.840.113549.1.9.16.2.47" : "1.2.840.113549.1.9.16.2.12";
  std::vector<std::string> id;
  // In the second form an absent algorithm means SHA-256, so an empty `hash_alg` leaves the field
  // out and the hash below falls back to sha256. The first form has no such field and uses SHA-1.
  if (!hash_alg.empty()) {
    attr.conf.section(p + "_alg", {"OID:" + hash_alg});
    id.push_back("SEQUENCE:" + p + "_alg");
  }
  id.push_back(octets_field(sha(v2 ? (hash_alg.empty() ? "sha256" : hash_alg) : "sha1", cert(cert_id).der)));
  // The sections nest from the inside out: one certificate identifier, the list of identifiers,
  // then the attribute value that holds the list. Each refers to the one before it by name.
  attr.conf.section(p + "_id", id);
  attr.conf.section(p + "_certs", {"SEQUENCE:" + p + "_id"});
  attr.conf.section(p, {"SEQUENCE:" + p + "_certs"});
  attr.values = {"SEQUENCE:" + p};
  return attr;
}

// The standard attributes with the signing-certificate attribute replaced.
SignerSpec with_ess(const std::string& cert_id, const std::optional<AttrSpec>& ess) {
  SignerSpec s = signer(cert_id);
  // Relies on standard_attrs() putting the signing-certificate attribute last. If that order
  // changed, another attribute would be removed here. With nullopt nothing takes its place.
  s.attrs->pop_back();
  if (ess) s.attrs->push_back(*ess);
  return s;
}

TEST(VerifyUdf, FilesSignedByOtherPrograms) {
  // The inner lambda captures by copy because it runs later, inside run_cases(), when the
  // parameters of this call are gone.
  const auto cms = [](std::vector<std::string> signers, std::string options = "") {
    return [=] { return openssl_cms_sign(kContent, signers, options); };
  };
  // OpenSSL signs these at the time of the run, hence "now" for the time. The two cases built with
  // one() have fixed times; the one dated 2051 lies past the certificate's end in 2049 and still
  // has to be valid, with a warning instead of an error.
  run_cases({
      {"rsa sha256", cms({"alice"}), {"", {"Ayşe Yılmaz"}, "00:8F:12:34", "now"}, true},
      {"rsa sha384", cms({"alice"}, "-md sha384"), {"", {"Ayşe Yılmaz"}, "00:8F:12:34", "now"}, true},
      {"rsa sha512", cms({"alice"}, "-md sha512"), {"", {"Ayşe Yılmaz"}, "00:8F:12:34", "now"}, true},
      {"p-256", cms({"p256"}), {"", {"EC Deneme P-256"}, "25:60", "now"}, true},
      {"p-384 sha384", cms({"p384"}, "-md sha384"), {"", {"EC Deneme P-384"}, "38:40", "now"}, true},
      {"p-256 sha384", cms({"p256"}, "-md sha384"), {"", {"EC Deneme P-256"}, "25:60", "now"}, true},
      {"key identifier", cms({"ski"}, "-keyid"), {"", {"Anahtar Kimlikli"}, "?", "now"}, true},
      {"two signers", cms({"alice", "bob"}), {"", {"Ayşe Yılmaz", "Bülent Öztürk"}}, true},
      {"bmp name", cms({"bmp"}), {"", {"?"}, "0C", "now"}, true},
      {"generalized time 2051",
       [] { return one(signer("alice", "GENTIME:20510101000000Z"), {"alice"}); },
       {"",
        {"Ayşe Yılmaz"},
        "00:8F:12:34",
        "2051-01-01T00:00:00Z",
        "imza tarihi (2051-01-01T00:00:00Z) sertifika bitişinden (2049-12-31T23:59:59Z) sonra"},
       true},
      {"no signing time", [] { return one(signer("alice", ""), {"alice"}); }, {"", {"Ayşe Yılmaz"}, "00:8F:12:34", ""},
       true},
  });
}

// Alice signs first and bob second, yet alice is expected at index 1: the list follows the order
// stored in the file's signer set, not the order of signing.
TEST(VerifyUdf, TwoSignersInSetOrder) {
  const SignatureStatus st = verify_udf(udf_of(sign_as("bob", sign_as("alice"))));
  ASSERT_TRUE(st.valid) << st.error;
  ASSERT_EQ(st.signers.size(), 2u);
  // For several signers the name field joins all names with a comma, whereas the serial is the
  // first signer's. The time is the same for both because the clock is fixed.
  EXPECT_EQ(st.signer, st.signers[0].name + ", " + st.signers[1].name);
  EXPECT_EQ(st.serial, st.signers[0].serial);
  EXPECT_EQ(st.signed_at, "2024-03-05T14:07:09Z");
  EXPECT_EQ(st.signers[1], (udf_pkcs11::verify::SignerSummary{"Ayşe Yılmaz", "Tavrin Deneme Kök", "00:8F:12:34",
                                                               "2024-03-05T14:07:09Z", "2024-01-01T00:00:00Z",
                                                               "2049-12-31T23:59:59Z", ""}));
}

TEST(VerifyUdf, TamperedFilesAreRefused) {
  const Buffer sgn = sign_as("alice");
  const std::string picture(300, 'p');
  struct Tamper {
    std::string name;
    Buffer udf;
    Expect expect;
  };
  std::string changed = kContentXml;
  // Replaces one letter by its lower-case form, so the length stays the same and the digest is
  // what gives the change away. The content must contain "Dava" for the index to be valid.
  changed[changed.find("Dava")] = 'd';
  Buffer bad_signature = sgn;
  // Counts from the end to land inside the signature value. The structure around it still parses,
  // so the expected error is the failed signature and not a CMS parse error.
  bad_signature[bad_signature.size() - 10] ^= 0x01;
  // A stored entry keeps its bytes in the archive; one of them changed
  // breaks the entry's CRC.
  Buffer crc_broken = make_udf(kContentXml, sgn, 0);
  // Compression level 0 leaves the signature bytes as they are in the archive, which is what lets
  // the search find them. The assertion below must come before the write through the iterator.
  const auto stored = std::search(crc_broken.begin(), crc_broken.end(), sgn.begin(), sgn.end());
  ASSERT_NE(stored, crc_broken.end());
  stored[100] ^= 0x01;

  // Alice's key signs, but the embedded certificate is the renamed one, and no attribute names the
  // certificate that was meant.
  const Buffer no_ess = one(with_ess("alice", std::nullopt), {"alice_renamed"});
  const std::vector<Tamper> cases = {
      {"content.xml", make_udf(changed, sgn, 6, "resim.png", picture),
       {"içerik imzalandığından beri DEĞİŞMİŞ (digest uyuşmuyor)"}},
      {"another entry", make_udf(kContentXml, sgn, 6, "resim.png", picture + "x"),
       {"", {"Ayşe Yılmaz"}, "00:8F:12:34", "2024-03-05T14:07:09Z"}},
      {"signature value", udf_of(bad_signature), {"imza GEÇERSİZ (sertifikayla doğrulanamadı)"}},
      {"certificate with another key", udf_of(one(signer("alice"), {"alice_other_key"})),
       {"imza GEÇERSİZ (sertifikayla doğrulanamadı)"}},
      {"certificate with the same key, another name", udf_of(one(signer("alice"), {"alice_renamed"})),
       {"imzacı sertifikası imzalı öznitelikle uyuşmuyor"}},
      {"damaged sign.sgn entry", crc_broken, {"sign.sgn okunamadı: CRC-32 sağlaması tutmuyor"}},
      // Without the signing-certificate attribute nothing ties the signature
      // to a certificate beyond its key: another name shows as valid.
      {"renamed certificate, no signing-certificate attribute", udf_of(no_ess),
       {"", {"Mallory Kötü"}, "00:8F:12:34", "2024-03-05T14:07:09Z"}},
  };
  for (const Tamper& c : cases) {
    SCOPED_TRACE(c.name);
    expect_status(verify_udf(c.udf), c.expect);
  }
  // OpenSSL has to refuse these three as well, which shows that the refusals are not peculiar to
  // this verifier. The content-only changes are left out because the signature bytes are intact
  // there.
  EXPECT_FALSE(openssl_cms_verify(bad_signature, kContent));
  EXPECT_FALSE(openssl_cms_verify(one(signer("alice"), {"alice_other_key"}), kContent));
  EXPECT_FALSE(openssl_cms_verify(one(signer("alice"), {"alice_renamed"}), kContent));
}

// A flip may make the file invalid or go unnoticed, but it must never yield a valid status with
// different signers. Two signers are used so that damage to either one is covered.
TEST(VerifyUdf, NoFlippedByteShowsAnotherSigner) {
  const Buffer sgn = sign_as("bob", sign_as("alice"));
  const SignatureStatus original = verify_udf(udf_of(sgn));
  ASSERT_TRUE(original.valid) << original.error;
  for (std::size_t i = 0; i < sgn.size(); ++i) {
    // Each byte is tried with its lowest and its highest bit flipped, one at a time on a fresh
    // copy. A signature of n bytes therefore takes 2n verifications.
    for (const std::uint8_t mask : {0x01, 0x80}) {
      Buffer flipped = sgn;
      flipped[i] ^= mask;
      const SignatureStatus st = verify_udf(make_udf(kContentXml, flipped, 0));
      // The entry is still in the archive, so the file counts as signed however damaged the
      // signature is. Reporting it as unsigned would hide the damage.
      ASSERT_TRUE(st.signed_);
      if (!st.valid) {
        ASSERT_FALSE(st.error.empty());
        continue;
      }
      // Only fields no signature covers (the versions, the digest algorithm
      // list, the encapsulated content type, algorithm parameters) may
      // change unnoticed, and then nothing shown changes.
      ASSERT_EQ(st.signer, original.signer) << "byte " << i;
      // Compares the whole summaries, which also hold issuer, serial, times and warning, so a
      // change in any of these fails even when the joined names agree.
      ASSERT_EQ(st.signers, original.signers) << "byte " << i;
    }
  }
}

TEST(VerifyUdf, ArchiveAndStructureFailures) {
  // Wraps the given fields as SignedData in a correct outer ContentInfo. With just "INT:1" the
  // outer layer parses, and the failure must come from decoding the SignedData itself.
  const auto ci_of = [](std::vector<std::string> sd) {
    Conf conf;
    conf.section("sd", sd);
    conf.section("ci", {"OID:pkcs7-signedData", "EXP:0,SEQUENCE:sd"});
    return conf.generate(Pki::get().dir(), "SEQUENCE:ci");
  };
  // Well-formed CMS of the plain data type, so the content type is what gets refused and not the
  // encoding.
  const auto not_signed_data = [] {
    Conf conf;
    conf.section("ci", {"OID:pkcs7-data", "EXP:0,OCTETSTRING:metin"});
    return conf.generate(Pki::get().dir(), "SEQUENCE:ci");
  };
  struct Row {
    std::string name;
    Buffer udf;
    Expect expect;
  };
  const Buffer sgn = sign_as("alice");
  // Writes an archive with exactly the entries given, which allows files that lack content.xml.
  const auto archive = [](const std::vector<std::pair<std::string, Buffer>>& entries) {
    zip::ArchiveWriter writer;
    for (const auto& [name, data] : entries) EXPECT_TRUE(writer.add(name, data).ok());
    return writer.finish().value();
  };
  // The damage is in content.xml this time. A failed CRC there is expected to give the same
  // message as a missing entry.
  Buffer content_crc_broken = make_udf(kContentXml, sgn, 0);
  const auto stored = std::search(content_crc_broken.begin(), content_crc_broken.end(), kContent.begin(), kContent.end());
  ASSERT_NE(stored, content_crc_broken.end());
  stored[10] ^= 0x01;
  // Without a readable content.xml the status is expected to say unsigned even when sign.sgn is
  // present, so those rows end in false. From "sign.sgn not DER" on, the content is readable and
  // the file counts as signed although its signature is refused.
  const std::vector<Row> rows = {
      {"unsigned", make_udf(kContentXml, std::nullopt), {"", {}, "", "", "", false}},
      {"not a ZIP archive", bytes_of("PK değil"), {"UDF ZIP açılamadı", {}, "", "", "", false}},
      {"no content.xml", archive({{"sign.sgn", sgn}}), {"content.xml bulunamadı", {}, "", "", "", false}},
      {"no content.xml, unsigned", archive({{"resim.png", bytes_of("png")}}),
       {"content.xml bulunamadı", {}, "", "", "", false}},
      {"damaged content.xml", content_crc_broken, {"content.xml bulunamadı", {}, "", "", "", false}},
      {"sign.sgn not DER", udf_of(bytes_of("imza değil")), {"CMS parse hatası: …"}},
      {"sign.sgn with trailing bytes",
       [&] {
         // One zero byte after a complete structure must be refused; a parser that stopped at the
         // end of the outer element would let it through.
         Buffer longer = sgn;
         longer.push_back(0);
         return udf_of(longer);
       }(),
       {"CMS parse hatası: …"}},
      {"not SignedData", udf_of(not_signed_data()), {"CMS SignedData değil"}},
      {"SignedData cut short", udf_of(ci_of({"INT:1"})), {"SignedData decode: …"}},
      {"embedded content",
       udf_of(build_sign_sgn({.signers = {signer("alice")}, .certs = {{"alice"}}, .embedded_content = true})),
       {"detached bekleniyordu (eContent gömülü)"}},
      {"no certificate set", udf_of(build_sign_sgn({.signers = {signer("alice")}})), {"gömülü sertifika yok"}},
      {"no signers", udf_of(build_sign_sgn({.certs = {{"alice"}}})), {"SignerInfo yok"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    expect_status(verify_udf(r.udf), r.expect);
  }
}

// Each signer below differs from a good one in one respect, so that the expected error can be
// traced to a single check. The few cases with an OpenSSL verdict expect a refusal from it too.
TEST(VerifyUdf, SignerFailures) {
  SignerSpec no_attrs = signer("alice");
  no_attrs.attrs.reset();
  SignerSpec md5 = signer("alice");
  md5.digest = "md5";
  SignerSpec no_digest = signer("alice");
  // Index 2 in standard_attrs() is messageDigest, here and in the two signers that follow.
  // Reordering those attributes would make these cases test something else.
  no_digest.attrs->erase(no_digest.attrs->begin() + 2);
  SignerSpec digest_not_octets = signer("alice");
  (*digest_not_octets.attrs)[2].values = {"INT:5"};
  SignerSpec wrong_digest = signer("alice");
  (*wrong_digest.attrs)[2].values = {octets_field(sha("sha256", bytes_of("başka içerik")))};
  SignerSpec pss = signer("alice");
  pss.signature_oid = "1.2.840.113549.1.1.10";
  // signer() leaves the signature algorithm at its RSA default while the key is an EC one. The
  // expected error therefore names the key's own algorithm, ec_key_oid.
  SignerSpec rsa_on_ec = signer("p256");
  rsa_on_ec.sign_md = "sha256";
  SignerSpec empty_signature = signer("alice");
  empty_signature.signature = Buffer{};
  SignerSpec ecdsa_not_der = ecdsa_signer("p256", "sha256", "ecdsa-with-SHA256", "sha256");
  ecdsa_not_der.signature = bytes_of("imza değil");
  SignerSpec ecdsa_wrong = ecdsa_signer("p256", "sha256", "ecdsa-with-SHA256", "sha256");
  // A well-formed DER pair of integers, both 1. It gets past parsing, unlike the plain text above,
  // so the failure has to come from the curve's verification.
  ecdsa_wrong.signature = Buffer{0x30, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01};
  SignerSpec p384_wrong = ecdsa_signer("p384", "sha384", "ecdsa-with-SHA384", "sha384");
  p384_wrong.signature = Buffer{0x30, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01};
  SignerSpec rsa_wrong_hash = signer("alice");
  // The digest algorithm still says SHA-256 while the signature covers a SHA-384 hash, so the
  // verifier must go by the declared one and fail.
  rsa_wrong_hash.sign_md = "sha384";
  SignerSpec not_embedded = signer("alice");
  // The key and attributes stay alice's, but the signer ID points at bob. With just alice's
  // certificate embedded, the lookup by ID finds nothing.
  not_embedded.sid_cert = "bob";
  SignerSpec other_issuer = signer("alice");
  other_issuer.sid_issuer = Name{{{"commonName", utf8_field("Başka Kök")}}};
  SignerSpec unknown_key_id = signer("ski");
  // The ID is a key identifier from the "ski" certificate, and the case embeds alice's instead, so
  // no certificate can match.
  unknown_key_id.key_id_sid = true;

  const std::string ec_key_oid = "1.2.840.10045.2.1";
  run_cases({
      {"no signed attributes", [&] { return one(no_attrs, {"alice"}); }, {"signedAttrs yok"}},
      {"md5", [&] { return one(md5, {"alice"}); }, {"desteklenmeyen özet algoritması: 1.2.840.113549.2.5"}},
      {"no messageDigest", [&] { return one(no_digest, {"alice"}); }, {"messageDigest yok"}},
      {"messageDigest not an OCTET STRING", [&] { return one(digest_not_octets, {"alice"}); }, {"messageDigest yok"}},
      {"digest of other content",
       [&] { return one(wrong_digest, {"alice"}); },
       {"içerik imzalandığından beri DEĞİŞMİŞ (digest uyuşmuyor)"},
       false},
      {"signer certificate not embedded",
       [&] { return one(not_embedded, {"alice"}); },
       {"imzacı sertifikası bulunamadı"},
       false},
      {"signer ID with another issuer", [&] { return one(other_issuer, {"alice"}); }, {"imzacı sertifikası bulunamadı"}},
      {"key identifier of no certificate",
       [&] { return one(unknown_key_id, {"alice"}); },
       {"imzacı sertifikası bulunamadı"}},
      {"RSASSA-PSS", [&] { return one(pss, {"alice"}); }, {"desteklenmeyen imza algoritması: 1.2.840.113549.1.1.10"}},
      {"RSA algorithm, EC key",
       [&] { return one(rsa_on_ec, {"p256"}); },
       {"imza RSA diyor ama sertifika anahtarı farklı: " + ec_key_oid}},
      {"key BIT STRING with unused bits",
       [&] { return one(signer("rsa_unaligned"), {"rsa_unaligned"}); },
       {"açık anahtar BIT STRING hizalı değil"}},
      {"RSA key that does not parse",
       [&] { return one(signer("rsa_garbage"), {"rsa_garbage"}); },
       {"RSA açık anahtar ayrıştırılamadı: …"}},
      {"empty RSA signature", [&] { return one(empty_signature, {"alice"}); }, {"imza ayrıştırılamadı: imza boş"}},
      {"RSA signed over another hash",
       [&] { return one(rsa_wrong_hash, {"alice"}); },
       {"imza GEÇERSİZ (sertifikayla doğrulanamadı)"}},
      {"compressed EC point",
       [&] { return one(ecdsa_signer("p256_compressed", "sha256", "ecdsa-with-SHA256", "sha256"), {"p256_compressed"}); },
       {"desteklenmeyen EC nokta uzunluğu 33 (yalnız P-256/P-384 sıkıştırılmamış)"}},
      {"EC point off the curve",
       [&] { return one(ecdsa_signer("p256_off_curve", "sha256", "ecdsa-with-SHA256", "sha256"), {"p256_off_curve"}); },
       {"P-256 açık anahtar ayrıştırılamadı: …"}},
      {"ECDSA signature not DER", [&] { return one(ecdsa_not_der, {"p256"}); }, {"ECDSA imza (DER) ayrıştırılamadı: …"}},
      {"ECDSA signature wrong on P-256",
       [&] { return one(ecdsa_wrong, {"p256"}); },
       {"imza GEÇERSİZ (P-256 sertifikayla doğrulanamadı)"}},
      {"ECDSA signature wrong on P-384",
       [&] { return one(p384_wrong, {"p384"}); },
       {"imza GEÇERSİZ (P-384 sertifikayla doğrulanamadı)"}},
  });
}

TEST(VerifyUdf, AcceptedForms) {
  SignerSpec rsa_encryption = signer("alice");
  // This identifier names the key type without a hash, so the hash has to come from the digest
  // algorithm. The next signer repeats it with SHA-384 to show that SHA-256 is not simply assumed.
  rsa_encryption.signature_oid = "rsaEncryption";
  // Uses the ECDSA helper for an RSA key because it takes the digest as a parameter. That helper
  // leaves out the NULL parameters, so they are turned on again below.
  SignerSpec rsa_encryption_sha384 = ecdsa_signer("alice", "sha384", "rsaEncryption", "sha384");
  rsa_encryption_sha384.signature_null = true;
  SignerSpec case_folded = signer("alice");
  // Differs from the certificate's issuer in letter case and in repeated spaces: "tavrin DENEME
  // Kök" has to match "Tavrin Deneme Kök". A byte comparison would not find the certificate.
  case_folded.sid_issuer = Name{{{"countryName", printable_field("TR")}},
                                {{"organizationName", printable_field("TAVRIN   deneme")}},
                                {{"commonName", utf8_field("tavrin DENEME Kök")}}};
  SignerSpec by_key_id = signer("ski");
  // The case embeds alice's certificate ahead of this one, so taking the first certificate instead
  // of matching the key identifier would show the wrong name.
  by_key_id.key_id_sid = true;

  const Expect alice{"", {"Ayşe Yılmaz"}, "00:8F:12:34", "2024-03-05T14:07:09Z"};
  // In the first ECDSA case the two verifiers are meant to disagree: the library accepts a SHA-256
  // hash under an algorithm naming SHA-512, and OpenSSL does not. For a certificate mismatch in
  // the SHA-384 form both must refuse.
  run_cases({
      {"rsaEncryption", [&] { return one(rsa_encryption, {"alice"}); }, alice, true},
      {"rsaEncryption with SHA-384", [&] { return one(rsa_encryption_sha384, {"alice"}); }, alice, true},
      // The curve's hash, whatever the algorithm names, as well as the
      // digest algorithm's.
      {"ecdsa-with-SHA512 on P-256 over SHA-256",
       [] { return one(ecdsa_signer("p256", "sha512", "ecdsa-with-SHA512", "sha256"), {"p256"}); },
       {"", {"EC Deneme P-256"}, "25:60", "2024-03-05T14:07:09Z"},
       false},
      {"ecdsa-with-SHA512 on P-256 over SHA-512",
       [] { return one(ecdsa_signer("p256", "sha512", "ecdsa-with-SHA512", "sha512"), {"p256"}); },
       {"", {"EC Deneme P-256"}, "25:60", "2024-03-05T14:07:09Z"},
       true},
      {"issuer names compared with case and spaces folded", [&] { return one(case_folded, {"alice"}); }, alice, true},
      {"key identifier", [&] { return one(by_key_id, {"alice", "ski"}); },
       {"", {"Anahtar Kimlikli"}, "?", "2024-03-05T14:07:09Z"}},
      {"signing certificate, first form",
       [] { return one(with_ess("alice", ess_attribute(false, "", "alice")), {"alice"}); },
       alice},
      {"signing certificate with SHA-384",
       [] { return one(with_ess("alice", ess_attribute(true, "sha384", "alice")), {"alice"}); },
       alice,
       true},
      {"first form naming another certificate",
       [] { return one(with_ess("alice", ess_attribute(false, "", "alice_renamed")), {"alice"}); },
       {"imzacı sertifikası imzalı öznitelikle uyuşmuyor"}},
      {"SHA-384 form naming another certificate",
       [] { return one(with_ess("alice", ess_attribute(true, "sha384", "alice_renamed")), {"alice"}); },
       {"imzacı sertifikası imzalı öznitelikle uyuşmuyor"},
       false},
  });
}

// A time outside the validity period gives a warning and leaves the signature valid. The end
// counts as inside: 250101000000Z equals the end and gives no warning, and one second later does.
TEST(VerifyUdf, SigningTimeAgainstTheCertificateValidity) {
  const auto at = [](std::string time) {
    return [time] { return one(signer("short", "UTCTIME:" + time), {"short"}); };
  };
  const std::string after = "imza tarihi (2025-01-01T00:00:01Z) sertifika bitişinden (2025-01-01T00:00:00Z) sonra";
  const std::string before = "imza tarihi (2023-12-31T23:59:59Z) sertifika başlangıcından (2024-01-01T00:00:00Z) önce";
  run_cases({
      {"one second after", at("250101000001Z"), {"", {"Kısa Süreli"}, "51", "2025-01-01T00:00:01Z", after}},
      {"at the end", at("250101000000Z"), {"", {"Kısa Süreli"}, "51", "2025-01-01T00:00:00Z"}},
      {"one second before", at("231231235959Z"), {"", {"Kısa Süreli"}, "51", "2023-12-31T23:59:59Z", before}},
  });
}

TEST(VerifyUdf, SeveralSigners) {
  SignerSpec bob_wrong_digest = signer("bob");
  (*bob_wrong_digest.attrs)[2].values = {octets_field(sha("sha256", bytes_of("başka içerik")))};

  // Two certificates with the same holder name: the joined text shows the name once, while the
  // list keeps both signers.
  const SignatureStatus twins = verify_udf(
      udf_of(build_sign_sgn({.signers = {signer("alice"), signer("alice_twin")}, .certs = {{"alice", "alice_twin"}}})));
  ASSERT_TRUE(twins.valid) << twins.error;
  EXPECT_EQ(twins.signer, "Ayşe Yılmaz");
  EXPECT_EQ(twins.signers.size(), 2u);

  // Whichever of the two sorts first, the valid signer's summary is dropped.
  const SignatureStatus one_bad = verify_udf(
      udf_of(build_sign_sgn({.signers = {signer("alice"), bob_wrong_digest}, .certs = {{"alice", "bob"}}})));
  // One failing signer makes the whole file invalid, and expect_status() then also requires the
  // list of signers to be empty.
  expect_status(one_bad, {"içerik imzalandığından beri DEĞİŞMİŞ (digest uyuşmuyor)"});
}

}  // namespace

namespace {

// The check of one signer: a new co-signer verifies although an older
// signature in the same file does not, and the older one gives its failure.
TEST(VerifySigner, ChecksOnlyTheNamedCertificatesSigners) {
  using udf_pkcs11::verify::verify_signer;
  const auto parsed = [](const std::string& id) { return udf_pkcs11::Certificate::parse(cert(id).der).value(); };
  SignerSpec broken = signer("alice");
  // Filled with wrong bytes rather than left empty, so that the error is a failed verification and
  // not the one for an empty signature.
  broken.signature = Buffer(256, 0x5A);
  // Adding a signer must work on a file whose older signature does not verify; sign_as() would
  // record a failure otherwise.
  const Buffer with_broken_alice = sign_as("bob", one(broken, {"alice"}));
  const Buffer udf = udf_of(with_broken_alice);
  // Establishes that the file as a whole is refused. Without this, bob's success below would not
  // show that the check is limited to his signer.
  ASSERT_FALSE(verify_udf(udf).valid);

  auto bob = verify_signer(udf, parsed("bob"));
  ASSERT_TRUE(bob.ok()) << bob.error();
  EXPECT_EQ(bob->name, "Bülent Öztürk");
  EXPECT_EQ(bob->serial, "0A:0B");

  // Here an unsigned file is an error, "sign.sgn yok", whereas verify_udf() reports it as unsigned
  // with an empty error. The check asks for one particular signer, so finding none is a failure.
  const struct {
    const char* what;
    Buffer udf;
    std::string cert;
    std::string error;
  } failures[] = {
      {"the broken signer", udf, "alice", "imza GEÇERSİZ…"},
      {"a certificate that did not sign", udf, "card_a", "imzacı dosyada bulunamadı"},
      // Same serial as alice's, another issuer: not alice's signer.
      {"same serial, other authority", udf_of(sign_as("card_a")), "card_c", "imzacı dosyada bulunamadı"},
      {"unsigned", make_udf(kContentXml, std::nullopt), "bob", "sign.sgn yok"},
      {"not CMS", make_udf(kContentXml, bytes_of("CMS değil")), "bob", "CMS parse hatası: …"},
      {"not a ZIP", bytes_of("ZIP değil"), "bob", "UDF ZIP açılamadı"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.what);
    auto result = verify_signer(f.udf, parsed(f.cert));
    // Must stop the test on success, because the lines below read an error that a successful
    // result does not have.
    ASSERT_FALSE(result.ok());
    if (f.error.ends_with("…"))
      EXPECT_THAT(result.error(), ::testing::StartsWith(f.error.substr(0, f.error.size() - std::string("…").size())));
    else
      EXPECT_EQ(result.error(), f.error);
  }
}

}  // namespace
