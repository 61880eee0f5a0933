// The signature tests' fixtures, made at test time with the openssl
// command: keys, a CA, certificates and whole sign.sgn files written as
// `asn1parse -genconf` descriptions (so that every byte is chosen by the
// test, independently of the code under test), signatures from `openssl
// dgst -sign`, files from `openssl cms -sign`, and `openssl cms -verify` as
// the oracle.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sig_test {

using Buffer = std::vector<std::uint8_t>;

std::string hex(const Buffer& bytes);
Buffer bytes_of(std::string_view text);
Buffer read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const Buffer& bytes);
void write_file(const std::filesystem::path& path, std::string_view text);
Buffer sha(std::string_view name, const Buffer& data);  // "sha1", "sha256", ...

struct RunResult {
  int status = -1;
  std::string output;  // standard output and error
};
RunResult run(const std::string& command);

// A temporary folder, removed with its files.
class Workdir {
 public:
  Workdir();
  ~Workdir();
  Workdir(const Workdir&) = delete;
  Workdir& operator=(const Workdir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(std::string_view name) const { return (path_ / name).string(); }
  // A new unique file name in the folder.
  std::string fresh(std::string_view stem);

 private:
  std::filesystem::path path_;
  int counter_ = 0;
};

// A genconf description: sections of ordered fields. Field values are
// genconf type strings ("INT:1", "SEQUENCE:name", "IMP:0,SET:name", ...).
class Conf {
 public:
  void section(const std::string& name, const std::vector<std::string>& fields);
  void include(const Conf& other);
  // The DER of `root` (a field value) under the sections so far.
  Buffer generate(Workdir& dir, const std::string& root) const;

 private:
  std::map<std::string, std::string> sections_;
};

// A string element of any universal string tag with raw content octets.
std::string string_field(int universal_tag, const Buffer& content);
std::string utf8_field(std::string_view text);
std::string printable_field(std::string_view text);
std::string bmp_field(std::u16string_view text);
std::string octets_field(const Buffer& content);

// A Name: relative distinguished names of (attribute OID name, value field).
using Rdn = std::vector<std::pair<std::string, std::string>>;
using Name = std::vector<Rdn>;
// Adds the sections of a Name under `prefix` and gives its field value.
std::string name_field(Conf& conf, const std::string& prefix, const Name& name);

struct Key {
  std::string path;  // PEM private key
  std::string kind;  // "rsa", "p256", "p384"
};

struct CertSpec {
  std::string id;  // unique; prefixes the sections
  std::string serial = "0x01";  // INT value
  Name subject;
  std::string key;  // name of the key certified
  std::string issuer = "ca";  // name of the issuing certificate ("" for self-issued)
  std::string not_before = "UTCTIME:240101000000Z";
  std::string not_after = "UTCTIME:491231235959Z";
  bool ca = false;
  std::optional<Buffer> key_id = std::nullopt;  // subject key identifier extension
  // A genconf field replacing the subjectPublicKey BIT STRING.
  std::optional<std::string> key_bits = std::nullopt;
  // Key usage extensions, one per value (a genconf field of the extension's
  // content, "FORMAT:BITLIST,BITSTRING:0,1" for digitalSignature and
  // nonRepudiation).
  std::vector<std::string> key_usages = {};
};

struct Cert {
  std::string id;
  Buffer der;
  std::string pem;  // path
  std::string key;  // name of its key
  Name subject, issuer;
  std::string serial;
  std::optional<Buffer> key_id = std::nullopt;
  Conf conf;  // its sections; its root is "SEQUENCE:<id>_cert"
  std::string field() const { return "SEQUENCE:" + id + "_cert"; }
};

// Keys and certificates made once per test program: an RSA CA and the keys
// named below, generated in parallel.
class Pki {
 public:
  static Pki& get();

  Workdir& dir() { return dir_; }
  const Key& key(const std::string& name) const { return keys_.at(name); }
  const Cert& cert(const std::string& id) const { return certs_.at(id); }
  const Cert& make_cert(const CertSpec& spec);
  // The CA certificates as PEM, for the oracle.
  std::string ca_pem() const { return dir_.file("cas.pem"); }

 private:
  Pki();
  Workdir dir_;
  std::map<std::string, Key> keys_;
  std::map<std::string, Cert> certs_;
};

// The test certificates, made on first use, all issued by the CA:
//   alice          serial 00:8F:12:34, CN "Ayşe Yılmaz" (UTF8String), RSA
//   bob            serial 0A:0B, CN "Bülent Öztürk", RSA
//   alice_other_key, alice_renamed: alice's issuer and serial with
//                  mallory's key, or with alice's key and CN "Mallory Kötü"
//   alice_twin     CN "Ayşe Yılmaz" again, serial 77, bob's key
//   bmp            CN as a BMPString only, bob's key
//   p256, p384     ECDSA keys
//   ski            with a subject key identifier (01..14), bob's key
//   short          valid 2024-01-01 to 2025-01-01 only, alice's key
//   p256_compressed, p256_off_curve, rsa_unaligned, rsa_garbage: broken keys
// and the certificates of the cards, with key usage for signing documents:
//   card_a         serial 0A:01, CN "Ayşe Yılmaz", alice's key
//   card_b         serial 0B:02, CN "Bülent Öztürk", bob's key
//   card_c         serial 0A:01 as card_a, CN "Cem Kaya", mallory's key,
//                  issued by a second CA ("Başka Kök", key ca2)
//   sign_only      CN "Yalnız İmza", key usage digitalSignature only, alice's key
//   usage_twice    CN "Çift Kullanım", key usage twice (both bits), alice's key
const Cert& cert(const std::string& id);

// One attribute: its OID (a genconf OID text) and its value fields.
struct AttrSpec {
  std::string oid;
  std::vector<std::string> values;
  Conf conf = {};  // sections the values refer to
};

struct SignerSpec {
  std::string cert;  // signer certificate id: sid and signing key
  std::string digest = "sha256";  // digestAlgorithm (an OID text)
  std::string signature_oid = "sha256WithRSAEncryption";
  bool signature_null = true;  // NULL parameters
  std::optional<std::vector<AttrSpec>> attrs = std::nullopt;  // none: no signedAttrs
  std::string sign_md = "sha256";  // what `openssl dgst -sign` hashes with
  std::optional<Buffer> signature = std::nullopt;  // replaces the computed one
  bool key_id_sid = false;  // sid by subject key identifier
  std::optional<std::string> sid_cert = std::nullopt;  // sid names this certificate instead
  std::optional<Name> sid_issuer = std::nullopt;  // sid names this issuer instead
  int version = 1;
};

struct SignedSpec {
  std::vector<SignerSpec> signers = {};
  std::optional<std::vector<std::string>> certs = std::nullopt;  // embedded certificate ids; none: no set
  std::vector<std::string> digest_algorithms{"sha256"};
  std::string content_type = "pkcs7-signedData";
  bool embedded_content = false;
};

// The usual four attributes (contentType, signingTime, messageDigest,
// signingCertificateV2 without hashAlgorithm) of a content and a certificate.
std::vector<AttrSpec> standard_attrs(const Buffer& content, const std::string& cert,
                                     std::string time = "UTCTIME:240305140709Z", std::string digest = "sha256");
// The signingCertificateV2 attribute naming a certificate.
AttrSpec signing_certificate_v2(const std::string& cert);

// The DER of a set of signed attributes under the SET tag.
Buffer signed_attrs_der(const std::vector<AttrSpec>& attrs);

// sign.sgn built from a description; `content` is what the standard
// attributes digest.
Buffer build_sign_sgn(const SignedSpec& spec);

// `openssl cms -sign -binary -cades` of a content, detached, DER; `signers`
// are certificate ids, `options` further options (-md sha384, -keyid).
Buffer openssl_cms_sign(const Buffer& content, const std::vector<std::string>& signers,
                        const std::string& options = "");

// `openssl cms -verify -cades` against the CA: whether it accepts.
bool openssl_cms_verify(const Buffer& sign_sgn, const Buffer& content);

// `openssl cms -cmsout -print` of a DER CMS file.
std::string openssl_cms_print(const Buffer& cms);

// A small content.xml. Inline, so that it is made before the globals of
// the tests that include this header.
inline const std::string kContentXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<template format_id=\"1.8\"><content><![CDATA[Dava dilekçesi: "
    "ÇĞİÖŞÜ çğıöşü]]></content><properties><pageFormat mediaSizeName=\"1\"/></properties><elements "
    "resolver=\"hvl-default\"><paragraph><content startOffset=\"0\" length=\"29\"/></paragraph></elements>"
    "</template>\n";

}  // namespace sig_test
