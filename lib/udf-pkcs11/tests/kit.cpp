/*
 * Builds the keys, certificates and CMS signatures the tests work on, leaving encoding and signing
 * to the openssl command line. ASN.1 is described as named sections in a Conf, which generate()
 * writes to a config file and turns into DER. A single Pki per process owns the work directory,
 * the keys and a cache of certificates, which cert() fills on demand. build_sign_sgn merges the
 * sections of certificates, attributes and signers into one Conf, so section names have to be
 * unique across them. A failed build command throws with its output, which stops the test at the
 * cause.
 */
#include "kit.h"

#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace sig_test {

namespace fs = std::filesystem;

std::string hex(const Buffer& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    // High digit first, lower case: 0x8F becomes "8f". The result serves both for comparisons and
    // for FORMAT:HEX fields.
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

Buffer bytes_of(std::string_view text) { return Buffer(text.begin(), text.end()); }

Buffer read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Unlike an empty file, an unreadable one throws, so a command that left no output is noticed
  // here.
  if (!in) throw std::runtime_error("okunamadı: " + path.string());
  return Buffer(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const Buffer& bytes) {
  std::ofstream out(path, std::ios::binary);
  // The stream closes when the function returns, so a command started afterwards finds the file
  // complete.
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("yazılamadı: " + path.string());
}

void write_file(const fs::path& path, std::string_view text) { write_file(path, bytes_of(text)); }

Buffer sha(std::string_view name, const Buffer& data) {
  const EVP_MD* md = EVP_get_digestbyname(std::string(name).c_str());
  Buffer out(EVP_MAX_MD_SIZE);
  unsigned int size = 0;
  // The null test comes first, as EVP_Digest must not run for an unknown name. The buffer has room
  // for the largest digest and is then cut to the real size, 32 bytes for sha256.
  if (md == nullptr || EVP_Digest(data.data(), data.size(), out.data(), &size, md, nullptr) != 1)
    throw std::runtime_error("özet yok: " + std::string(name));
  out.resize(size);
  return out;
}

RunResult run(const std::string& command) {
  RunResult result;
  // The braces make 2>&1 cover a whole list of commands, not just the last. The text goes to the
  // shell as it is, so paths and options must not contain characters that need quoting.
  FILE* pipe = popen(("{ " + command + "; } 2>&1").c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("çalıştırılamadı: " + command);
  char buf[4096];
  while (const std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) result.output.append(buf, n);
  const int status = pclose(pipe);
  // -1 stands for a command that did not exit normally, such as one killed by a signal; it can't
  // be mistaken for an exit code.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

namespace {

void must(const std::string& command) {
  const RunResult r = run(command);
  if (r.status != 0) throw std::runtime_error(command + " başarısız:\n" + r.output);
}

// Gives "g1", "g2" and so on for the whole process. Attributes built separately can then be merged
// into one Conf without replacing each other's sections.
std::string fresh_prefix() {
  static int counter = 0;
  return "g" + std::to_string(++counter);
}

}  // namespace

Workdir::Workdir() {
  std::string pattern = (fs::temp_directory_path() / "tavrin-sig-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, which is why pattern is a mutable string
  // and is read again afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("geçici klasör açılamadı");
  path_ = pattern;
}

Workdir::~Workdir() {
  std::error_code ignored;
  // The error_code overload reports instead of throwing, as an exception must not leave a
  // destructor.
  fs::remove_all(path_, ignored);
}

// One counter serves all stems, so a first generate() yields conf-1 and der-2. Names do not repeat
// within a directory.
std::string Workdir::fresh(std::string_view stem) { return file(std::string(stem) + "-" + std::to_string(++counter_)); }

void Conf::section(const std::string& name, const std::vector<std::string>& fields) {
  std::string text = "[" + name + "]\n";
  // genconf takes the fields in the order they are written; the names f0, f1 and so on only have
  // to differ, because a config section needs a key on each line.
  for (std::size_t i = 0; i < fields.size(); ++i) text += "f" + std::to_string(i) + " = " + fields[i] + "\n";
  // A section of the same name is replaced, not extended.
  sections_[name] = text;
}

void Conf::include(const Conf& other) {
  // On equal names the included text wins.
  for (const auto& [name, text] : other.sections_) sections_[name] = text;
}

Buffer Conf::generate(Workdir& dir, const std::string& root) const {
  // The root has to come before the first [section] line: asn1parse looks for "asn1" in the
  // unnamed default section.
  std::string text = "asn1 = " + root + "\n";
  for (const auto& [name, section] : sections_) text += section;
  const std::string conf = dir.fresh("conf");
  const std::string out = dir.fresh("der");
  write_file(conf, text);
  must("openssl asn1parse -genconf " + conf + " -out " + out + " -noout");
  return read_file(out);
}

// Encodes an OCTET STRING and replaces its tag by the given universal one: for tag 12 and "Ali",
// 04 03 41 6C 69 becomes 0C 03 41 6C 69. Since openssl sees only hex, it neither checks the
// characters nor needs escapes, so invalid strings can be built as well.
std::string string_field(int universal_tag, const Buffer& content) {
  return "IMP:" + std::to_string(universal_tag) + "U,FORMAT:HEX,OCTETSTRING:" + hex(content);
}
std::string utf8_field(std::string_view text) { return string_field(12, bytes_of(text)); }
std::string printable_field(std::string_view text) { return string_field(19, bytes_of(text)); }
std::string bmp_field(std::u16string_view text) {
  Buffer content;
  for (char16_t c : text) {
    // BMPString, tag 30, stores two bytes per character with the high byte first: ş, U+015F,
    // becomes 01 5F.
    content.push_back(static_cast<std::uint8_t>(c >> 8));
    content.push_back(static_cast<std::uint8_t>(c & 0xFF));
  }
  return string_field(30, content);
}
std::string octets_field(const Buffer& content) {
  return content.empty() ? "OCTETSTRING:" : "FORMAT:HEX,OCTETSTRING:" + hex(content);
}

// Adds the sections of a distinguished name to conf and returns the field that refers to them.
// Sections nest as name, RDN, attribute: prefix "n" gives n_name, n_r0 and n_r0a0. The prefix must
// be unused in conf, or an earlier name is overwritten.
std::string name_field(Conf& conf, const std::string& prefix, const Name& name) {
  std::vector<std::string> rdns;
  for (std::size_t i = 0; i < name.size(); ++i) {
    std::vector<std::string> atvs;
    for (std::size_t j = 0; j < name[i].size(); ++j) {
      const std::string atv = prefix + "_r" + std::to_string(i) + "a" + std::to_string(j);
      conf.section(atv, {"OID:" + name[i][j].first, name[i][j].second});
      atvs.push_back("SEQUENCE:" + atv);
    }
    const std::string rdn = prefix + "_r" + std::to_string(i);
    conf.section(rdn, atvs);
    // genconf sorts a SET, so the attributes of a multi-valued RDN may be encoded in another order
    // than listed.
    rdns.push_back("SET:" + rdn);
  }
  conf.section(prefix + "_name", rdns);
  return "SEQUENCE:" + prefix + "_name";
}

Pki& Pki::get() {
  // Built at the first call and kept until the process ends, so the slow key generation happens
  // once for all tests.
  static Pki pki;
  return pki;
}

Pki::Pki() {
  const std::vector<std::pair<std::string, std::string>> keys{
      {"ca", "rsa"}, {"ca2", "rsa"}, {"alice", "rsa"}, {"bob", "rsa"}, {"mallory", "rsa"}, {"p256", "p256"}, {"p384", "p384"}};
  std::string script;
  for (const auto& [name, kind] : keys) {
    const std::string path = dir_.file(name + ".key");
    keys_[name] = Key{path, kind};
    const std::string options = kind == "rsa"    ? "-algorithm RSA -pkeyopt rsa_keygen_bits:2048"
                                : kind == "p256" ? "-algorithm EC -pkeyopt ec_paramgen_curve:P-256"
                                                 : "-algorithm EC -pkeyopt ec_paramgen_curve:P-384";
    // The ampersand starts each generation in the background, so the keys are made in parallel.
    script += "openssl genpkey " + options + " -out " + path + " & ";
  }
  // A plain wait returns 0 even if a background job failed, so must() cannot notice that; the
  // check for each key file does.
  must(script + "wait");
  for (const auto& [name, key] : keys_)
    if (!fs::exists(key.path)) throw std::runtime_error("anahtar üretilemedi: " + name);

  // The root is made here through make_cert. Going through cert() would call Pki::get() while its
  // static object is still under construction.
  make_cert({.id = "ca",
             .serial = "0x1001",
             .subject = {{{"countryName", printable_field("TR")}},
                         {{"organizationName", utf8_field("Tavrin Deneme")}},
                         {{"commonName", utf8_field("Tavrin Deneme Kök")}}},
             .key = "ca",
             .issuer = "",
             .ca = true});
}

// Encodes and signs a certificate from its sections. The result is cached by id alone: a second
// call with the same id returns the first certificate, whatever else the spec says. Unknown keys
// or issuers make at() throw.
const Cert& Pki::make_cert(const CertSpec& spec) {
  if (const auto found = certs_.find(spec.id); found != certs_.end()) return found->second;
  const Key& key = keys_.at(spec.key);
  const std::string& p = spec.id;
  Cert cert;
  cert.id = spec.id;
  cert.key = spec.key;
  cert.subject = spec.subject;
  // An empty issuer means self-signed. Any other must already be in the cache, so authorities have
  // to be made before the certificates they sign.
  cert.issuer = spec.issuer.empty() ? spec.subject : certs_.at(spec.issuer).subject;
  cert.serial = spec.serial;
  Conf& c = cert.conf;

  std::string key_bits;
  // Lets a spec put a malformed or unusual public key in the certificate while key still names the
  // real key pair.
  if (spec.key_bits) {
    key_bits = *spec.key_bits;
  } else if (key.kind == "rsa") {
    const std::string out = dir_.fresh("rsapub");
    // -RSAPublicKey_out writes the bare PKCS#1 structure, which is what the BIT STRING holds; the
    // algorithm around it is added below.
    must("openssl rsa -in " + key.path + " -RSAPublicKey_out -outform DER -out " + out);
    key_bits = "FORMAT:HEX,BITSTRING:" + hex(read_file(out));
  } else {
    const std::string out = dir_.fresh("ecpub");
    must("openssl pkey -in " + key.path + " -pubout -outform DER -out " + out);
    const Buffer spki = read_file(out);
    // An uncompressed point is 04 followed by both coordinates: 1 + 2 * 32 = 65 bytes for P-256
    // and 1 + 2 * 48 = 97 for P-384. It is the tail of the openssl output, so the last bytes are
    // cut off.
    const std::size_t point = key.kind == "p256" ? 65 : 97;
    key_bits = "FORMAT:HEX,BITSTRING:" + hex(Buffer(spki.end() - static_cast<std::ptrdiff_t>(point), spki.end()));
  }
  if (key.kind == "rsa")
    c.section(p + "_keyalg", {"OID:rsaEncryption", "NULL"});
  else
    c.section(p + "_keyalg", {"OID:id-ecPublicKey", key.kind == "p256" ? "OID:prime256v1" : "OID:secp384r1"});
  c.section(p + "_spki", {"SEQUENCE:" + p + "_keyalg", key_bits});
  // Fixed for all certificates, so the key that signs has to be an RSA key.
  c.section(p + "_sigalg", {"OID:sha256WithRSAEncryption", "NULL"});
  c.section(p + "_validity", {spec.not_before, spec.not_after});

  // INT:2 is the encoding of version 3, which a certificate with extensions requires.
  std::vector<std::string> tbs{"EXP:0,INT:2", "INT:" + spec.serial, "SEQUENCE:" + p + "_sigalg",
                               name_field(c, p + "_iss", cert.issuer), "SEQUENCE:" + p + "_validity",
                               name_field(c, p + "_sub", cert.subject), "SEQUENCE:" + p + "_spki"};
  std::vector<std::string> extensions;
  if (spec.ca) {
    c.section(p + "_bcv", {"BOOL:TRUE"});
    // The second field marks the extension critical. OCTWRAP puts the encoded value inside the
    // OCTET STRING that each extension carries.
    c.section(p + "_bc", {"OID:basicConstraints", "BOOL:TRUE", "OCTWRAP,SEQUENCE:" + p + "_bcv"});
    extensions.push_back("SEQUENCE:" + p + "_bc");
  }
  // Each entry becomes an extension of its own, so two entries produce a certificate with keyUsage
  // twice.
  for (std::size_t i = 0; i < spec.key_usages.size(); ++i) {
    const std::string name = p + "_ku" + std::to_string(i);
    c.section(name, {"OID:keyUsage", "BOOL:TRUE", "OCTWRAP," + spec.key_usages[i]});
    extensions.push_back("SEQUENCE:" + name);
  }
  if (spec.key_id) {
    c.section(p + "_ski", {"OID:subjectKeyIdentifier", "OCTWRAP," + octets_field(*spec.key_id)});
    extensions.push_back("SEQUENCE:" + p + "_ski");
    cert.key_id = spec.key_id;
  }
  // Without extensions the [3] field is left out entirely, not written as an empty list.
  if (!extensions.empty()) {
    c.section(p + "_exts", extensions);
    tbs.push_back("EXP:3,SEQUENCE:" + p + "_exts");
  }
  c.section(p + "_tbs", tbs);

  const std::string tbs_file = dir_.fresh("tbs");
  // The TBS part is encoded here by itself to be signed, and again inside the full certificate
  // below. The signature holds because both runs encode the same sections to the same bytes, so
  // none of them may change in between.
  write_file(tbs_file, c.generate(dir_, "SEQUENCE:" + p + "_tbs"));
  const std::string sig_file = dir_.fresh("sig");
  // A self-signed certificate uses its own key, others the key of the issuer's certificate.
  const Key& signer = spec.issuer.empty() ? key : keys_.at(certs_.at(spec.issuer).key);
  must("openssl dgst -sha256 -sign " + signer.path + " -out " + sig_file + " " + tbs_file);
  c.section(p + "_cert", {"SEQUENCE:" + p + "_tbs", "SEQUENCE:" + p + "_sigalg",
                          "FORMAT:HEX,BITSTRING:" + hex(read_file(sig_file))});
  cert.der = c.generate(dir_, cert.field());
  const std::string der_file = dir_.file(p + ".der");
  cert.pem = dir_.file(p + ".pem");
  write_file(der_file, cert.der);
  must("openssl x509 -inform DER -in " + der_file + " -out " + cert.pem);
  // Every authority goes into the bundle the oracle trusts.
  if (spec.ca) must("cat " + cert.pem + " >> " + ca_pem());
  // The cache entry is made last, so a command that throws leaves no half-built certificate
  // behind. The sections move along in cert.conf for build_sign_sgn to include.
  return certs_.emplace(spec.id, std::move(cert)).first->second;
}

// Catalogue of the certificates the tests refer to by name, each made at its first use. Unlisted
// ids, such as "ca", are looked up in the cache. The branches that compute key bits run their
// openssl command on each call, even if the certificate is already cached.
const Cert& cert(const std::string& id) {
  Pki& pki = Pki::get();
  // Shared by several entries, so that certificates can agree in subject and differ in key or
  // serial.
  const Name alice{{{"countryName", printable_field("TR")}}, {{"commonName", utf8_field("Ayşe Yılmaz")}}};
  const auto named = [](std::string cn) { return Name{{{"commonName", utf8_field(cn)}}}; };
  const auto rsa_pub = [&pki](const std::string& key) {
    const std::string out = pki.dir().fresh("rsapub");
    must("openssl rsa -in " + pki.key(key).path + " -RSAPublicKey_out -outform DER -out " + out);
    return read_file(out);
  };
  if (id == "alice") return pki.make_cert({.id = id, .serial = "0x8F1234", .subject = alice, .key = "alice"});
  if (id == "bob") return pki.make_cert({.id = id, .serial = "0x0A0B", .subject = named("Bülent Öztürk"), .key = "bob"});
  // Same subject and serial as alice but another key, so that only the key or a hash of the
  // certificate tells them apart.
  if (id == "alice_other_key") return pki.make_cert({.id = id, .serial = "0x8F1234", .subject = alice, .key = "mallory"});
  if (id == "alice_renamed")
    return pki.make_cert({.id = id, .serial = "0x8F1234", .subject = named("Mallory Kötü"), .key = "alice"});
  // The subject is alice's, while serial and key differ.
  if (id == "alice_twin") return pki.make_cert({.id = id, .serial = "0x77", .subject = alice, .key = "bob"});
  if (id == "bmp")
    return pki.make_cert({.id = id, .serial = "0x0C", .subject = {{{"commonName", bmp_field(u"Ayşe")}}}, .key = "bob"});
  if (id == "p256") return pki.make_cert({.id = id, .serial = "0x2560", .subject = named("EC Deneme P-256"), .key = "p256"});
  if (id == "p384") return pki.make_cert({.id = id, .serial = "0x3840", .subject = named("EC Deneme P-384"), .key = "p384"});
  if (id == "ski") {
    Buffer key_id;
    // Twenty bytes, 01 to 14 in hex, easy to recognise in a dump.
    for (std::uint8_t i = 1; i <= 20; ++i) key_id.push_back(i);
    return pki.make_cert(
        {.id = id, .serial = "0x05C1", .subject = named("Anahtar Kimlikli"), .key = "bob", .key_id = key_id});
  }
  if (id == "short")
    return pki.make_cert({.id = id,
                          .serial = "0x51",
                          .subject = named("Kısa Süreli"),
                          .key = "alice",
                          .not_before = "UTCTIME:240101000000Z",
                          .not_after = "UTCTIME:250101000000Z"});
  // Bits 0 and 1 are digitalSignature and nonRepudiation; the encoding is 03 02 06 C0.
  const std::string signing = "FORMAT:BITLIST,BITSTRING:0,1";
  if (id == "card_a")
    return pki.make_cert({.id = id, .serial = "0x0A01", .subject = alice, .key = "alice", .key_usages = {signing}});
  if (id == "card_b")
    return pki.make_cert(
        {.id = id, .serial = "0x0B02", .subject = named("Bülent Öztürk"), .key = "bob", .key_usages = {signing}});
  if (id == "card_c") {
    // The second authority has to exist before card_c names it as issuer. card_c repeats the
    // serial of card_a, so the serial alone does not identify either of them.
    pki.make_cert({.id = "ca2", .serial = "0x2002", .subject = named("Başka Kök"), .key = "ca2", .issuer = "", .ca = true});
    return pki.make_cert({.id = id,
                          .serial = "0x0A01",
                          .subject = named("Cem Kaya"),
                          .key = "mallory",
                          .issuer = "ca2",
                          .key_usages = {signing}});
  }
  if (id == "sign_only")
    return pki.make_cert({.id = id,
                          .serial = "0x5101",
                          .subject = named("Yalnız İmza"),
                          .key = "alice",
                          .key_usages = {"FORMAT:BITLIST,BITSTRING:0"}});
  if (id == "usage_twice")
    return pki.make_cert({.id = id,
                          .serial = "0x5102",
                          .subject = named("Çift Kullanım"),
                          .key = "alice",
                          .key_usages = {signing, signing}});
  if (id == "p256_compressed") {
    const std::string out = pki.dir().fresh("ecpub");
    must("openssl ec -in " + pki.key("p256").path + " -pubout -conv_form compressed -outform DER -out " + out);
    const Buffer spki = read_file(out);
    return pki.make_cert({.id = id,
                          .serial = "0x2561",
                          .subject = named("Sıkıştırılmış"),
                          .key = "p256",
                          .key_bits = "FORMAT:HEX,BITSTRING:" + hex(Buffer(spki.end() - 33, spki.end()))});
  }
  // Prefix 04 and 64 bytes of 0x11: tag and length are those of an uncompressed P-256 point, so a
  // check of the form alone does not refuse it.
  if (id == "p256_off_curve")
    return pki.make_cert({.id = id,
                          .serial = "0x2562",
                          .subject = named("Eğri Dışı"),
                          .key = "p256",
                          .key_bits = "FORMAT:HEX,BITSTRING:04" + std::string(128, '1')});
  // The first content byte of a BIT STRING counts its unused bits. It is set to 1 here in front of
  // a real RSA key; retagging an OCTET STRING allows this, as BITSTRING would write that byte
  // itself.
  if (id == "rsa_unaligned")
    return pki.make_cert({.id = id,
                          .serial = "0x0B17",
                          .subject = named("Hizasız"),
                          .key = "alice",
                          .key_bits = "IMP:3U,FORMAT:HEX,OCTETSTRING:01" + hex(rsa_pub("alice"))});
  // The content starts with 00 and not with a SEQUENCE tag, so it cannot be parsed as an RSA
  // public key.
  if (id == "rsa_garbage")
    return pki.make_cert({.id = id,
                          .serial = "0x0B18",
                          .subject = named("Bozuk Anahtar"),
                          .key = "alice",
                          .key_bits = "FORMAT:HEX,BITSTRING:0001020304"});
  return pki.cert(id);
}

// Binds a signature to one certificate by the SHA-256 of its DER together with issuer and serial.
// No hash algorithm is written because SHA-256 is the default of this attribute, and DER leaves
// defaults out.
AttrSpec signing_certificate_v2(const std::string& cert_id) {
  const std::string p = fresh_prefix();
  Conf conf;
  const Cert& named = cert(cert_id);
  // [4] is the directoryName choice of GeneralName. A Name is itself a choice, so this tag has to
  // be explicit.
  conf.section(p + "_gn", {"EXP:4," + name_field(conf, p + "_gni", named.issuer)});
  conf.section(p + "_is", {"SEQUENCE:" + p + "_gn", "INT:" + named.serial});
  conf.section(p + "_id", {octets_field(sha("sha256", named.der)), "SEQUENCE:" + p + "_is"});
  conf.section(p + "_certs", {"SEQUENCE:" + p + "_id"});
  conf.section(p + "_scv2", {"SEQUENCE:" + p + "_certs"});
  AttrSpec attr{"1.2.840.113549.1.9.16.2.47", {"SEQUENCE:" + p + "_scv2"}, {}};
  // The sections travel with the attribute, so whoever encodes it must include this Conf first.
  attr.conf = conf;
  return attr;
}

std::vector<AttrSpec> standard_attrs(const Buffer& content, const std::string& cert, std::string time,
                                     std::string digest) {
  std::vector<AttrSpec> attrs;
  attrs.push_back({"contentType", {"OID:pkcs7-data"}, {}});
  // An empty time leaves the attribute out.
  if (!time.empty()) attrs.push_back({"signingTime", {time}, {}});
  // The digest is taken over the content given here; passing other content than is verified later
  // yields a mismatch on purpose or by mistake.
  attrs.push_back({"messageDigest", {octets_field(sha(digest, content))}, {}});
  attrs.push_back(signing_certificate_v2(cert));
  return attrs;
}

// Encodes the attributes as a plain SET, the form a signature is computed over. The fixed "sa"
// names are enough because the Conf lives only for this call.
Buffer signed_attrs_der(const std::vector<AttrSpec>& attrs) {
  Conf conf;
  std::vector<std::string> fields;
  for (std::size_t k = 0; k < attrs.size(); ++k) {
    const std::string name = "sa_a" + std::to_string(k);
    conf.include(attrs[k].conf);
    conf.section(name + "_v", attrs[k].values);
    conf.section(name, {"OID:" + attrs[k].oid, "SET:" + name + "_v"});
    fields.push_back("SEQUENCE:" + name);
  }
  conf.section("sa", fields);
  return conf.generate(Pki::get().dir(), "SET:sa");
}

// Assembles a complete CMS SignedData from the spec, field by field in the order of the standard.
// Nothing is checked for consistency, so a spec can ask for wrong versions, mismatched digests or
// foreign signatures.
Buffer build_sign_sgn(const SignedSpec& spec) {
  Pki& pki = Pki::get();
  Workdir& dir = pki.dir();
  Conf conf;
  std::vector<std::string> sd{"INT:1"};

  std::vector<std::string> algs;
  for (std::size_t i = 0; i < spec.digest_algorithms.size(); ++i) {
    const std::string name = "sd_dalg" + std::to_string(i);
    conf.section(name, {"OID:" + spec.digest_algorithms[i]});
    algs.push_back("SEQUENCE:" + name);
  }
  conf.section("sd_dalgs", algs);
  sd.push_back("SET:sd_dalgs");
  std::vector<std::string> encap{"OID:pkcs7-data"};
  // Without this the signature is detached. The embedded text is not what gets signed: signers
  // work on kContentXml or their attributes.
  if (spec.embedded_content) encap.push_back("EXP:0,OCTETSTRING:gömülü");
  conf.section("sd_encap", encap);
  sd.push_back("SEQUENCE:sd_encap");

  if (spec.certs) {
    std::vector<std::string> certs;
    // The sections of a certificate start with its id, so different certificates do not collide. A
    // certificate's signature is reused as stored and not computed again.
    for (const std::string& id : *spec.certs) {
      conf.include(cert(id).conf);
      certs.push_back(cert(id).field());
    }
    conf.section("sd_certs", certs);
    sd.push_back("IMP:0,SET:sd_certs");
  }

  std::vector<std::string> signer_fields;
  for (std::size_t i = 0; i < spec.signers.size(); ++i) {
    const SignerSpec& s = spec.signers[i];
    const std::string p = "si" + std::to_string(i);
    const Cert& signer = cert(s.cert);
    // The certificate named in the signer identifier may differ from the one whose key signs; by
    // default they are the same.
    const Cert& sid_cert = cert(s.sid_cert.value_or(s.cert));
    std::vector<std::string> si{"INT:" + std::to_string(s.version)};
    if (s.key_id_sid) {
      // Needs a certificate with a key id, such as "ski", since the optional is dereferenced
      // without a test.
      si.push_back("IMP:0," + octets_field(*sid_cert.key_id));
    } else {
      conf.section(p + "_sid", {name_field(conf, p + "_sidn", s.sid_issuer.value_or(sid_cert.issuer)), "INT:" + sid_cert.serial});
      si.push_back("SEQUENCE:" + p + "_sid");
    }
    conf.section(p + "_dalg", {"OID:" + s.digest});
    si.push_back("SEQUENCE:" + p + "_dalg");

    // What is signed if the signer has no attributes: the content itself.
    Buffer to_sign = bytes_of(kContentXml);
    if (s.attrs) {
      std::vector<std::string> attr_fields;
      for (std::size_t k = 0; k < s.attrs->size(); ++k) {
        const AttrSpec& a = (*s.attrs)[k];
        const std::string name = p + "_a" + std::to_string(k);
        conf.include(a.conf);
        conf.section(name + "_v", a.values);
        conf.section(name, {"OID:" + a.oid, "SET:" + name + "_v"});
        attr_fields.push_back("SEQUENCE:" + name);
      }
      conf.section(p + "_attrs", attr_fields);
      // The same section is used twice. The signature covers it with the SET tag 31, while the
      // message stores it under the implicit tag [0], A0; signing the stored form would not
      // verify.
      to_sign = conf.generate(dir, "SET:" + p + "_attrs");
      si.push_back("IMP:0,SET:" + p + "_attrs");
    }
    std::vector<std::string> sig_alg{"OID:" + s.signature_oid};
    if (s.signature_null) sig_alg.push_back("NULL");
    conf.section(p + "_salg", sig_alg);
    si.push_back("SEQUENCE:" + p + "_salg");

    Buffer signature;
    // A given signature is inserted unchanged and no key is used.
    if (s.signature) {
      signature = *s.signature;
    } else {
      const std::string data = dir.fresh("signed");
      const std::string out = dir.fresh("signature");
      write_file(data, to_sign);
      // sign_md is separate from the digest and signature OID written in the message, so the three
      // can be made to contradict each other.
      must("openssl dgst -" + s.sign_md + " -sign " + pki.key(signer.key).path + " -out " + out + " " + data);
      signature = read_file(out);
    }
    si.push_back(octets_field(signature));
    conf.section(p, si);
    signer_fields.push_back("SEQUENCE:" + p);
  }
  conf.section("sd_signers", signer_fields);
  sd.push_back("SET:sd_signers");
  conf.section("sd", sd);
  conf.section("ci", {"OID:" + spec.content_type, "EXP:0,SEQUENCE:sd"});
  return conf.generate(dir, "SEQUENCE:ci");
}

// Produces a signature with openssl's own CMS code, independent of build_sign_sgn. -binary keeps
// line endings as they are, and as -nodetach is not given, the content stays outside unless
// options says otherwise.
Buffer openssl_cms_sign(const Buffer& content, const std::vector<std::string>& signers, const std::string& options) {
  Pki& pki = Pki::get();
  const std::string in = pki.dir().fresh("content");
  const std::string out = pki.dir().fresh("cms");
  write_file(in, content);
  std::string command = "openssl cms -sign -binary -cades -in " + in + " -outform DER -out " + out;
  // Each -inkey belongs to the -signer before it, so the pairs must stay together.
  for (const std::string& id : signers) command += " -signer " + cert(id).pem + " -inkey " + pki.key(cert(id).key).path;
  must(command + " " + options);
  return read_file(out);
}

std::string openssl_cms_print(const Buffer& cms) {
  const std::string in = Pki::get().dir().fresh("print");
  write_file(in, cms);
  // Parses and prints only; no signature is verified here.
  const RunResult r = run("openssl cms -cmsout -print -inform DER -in " + in);
  if (r.status != 0) throw std::runtime_error("cms -print başarısız:\n" + r.output);
  return r.output;
}

// Asks openssl for a second opinion on a detached signature. Only the exit status counts, so false
// also covers a message openssl could not read. -purpose any drops the check of the certificate's
// purpose, and the chain must end in an authority from the ca_pem() bundle.
bool openssl_cms_verify(const Buffer& sign_sgn, const Buffer& content) {
  Pki& pki = Pki::get();
  const std::string in = pki.dir().fresh("verify-sgn");
  const std::string data = pki.dir().fresh("verify-content");
  write_file(in, sign_sgn);
  write_file(data, content);
  const RunResult r = run("openssl cms -verify -cades -inform DER -in " + in + " -binary -content " + data +
                          " -CAfile " + pki.ca_pem() + " -purpose any -out /dev/null");
  return r.status == 0;
}

}  // namespace sig_test
