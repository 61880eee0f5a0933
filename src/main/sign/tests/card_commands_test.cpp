// The signature commands end to end with SoftHSM2 tokens made per test, as
// the page calls them: listing, signing, co-signing, refusals that leave
// the file as it was, and removal. What is written is checked by other
// programs: `openssl cms -verify -cades`, `openssl asn1parse`, `unzip -t`,
// `zipinfo` and `unzip -p`.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

#include "sign_test_support.h"
#include "tokens.h"
#include "udf_pkcs11/cms.h"
#include "udf_pkcs11_testing/software_key.h"

namespace {

using namespace sign_test;
using sig_test::bytes_of;
using sig_test::cert;
using sig_test::Pki;
using sig_test::read_file;
using sig_test::run;
using sig_test::SoftHsm;
using sig_test::Workdir;
using sig_test::write_file;
using ::testing::ElementsAreArray;

// Passed as the `dll` argument wherever a test wants a module that loads.
const std::string kModule = SoftHsm::module_path();

// What other programs say about a signed file: the CMS verifier over the
// extracted entries, the DER dump, the archive test, the listing.
struct Oracles {
  // The defaults are failing values, so a check that never ran cannot pass for a good result.
  bool cms_verifies = false;
  std::string asn1;
  // The exit status of `unzip -tq`; 0 means that the entries could be read and their CRCs matched.
  int unzip_test = -1;
  std::vector<std::string> listing;  // zipinfo's entry lines
};

// Extracts content.xml and sign.sgn with unzip rather than the project's own reader, so that an
// error shared by its writer and reader would still show. The single quotes keep the UDF path one
// word for the shell.
Oracles check_with_other_programs(const std::string& udf, Workdir& dir) {
  Oracles o;
  const std::string content = dir.fresh("content.xml");
  const std::string sgn = dir.fresh("sign.sgn");
  run("unzip -p '" + udf + "' content.xml > " + content);
  run("unzip -p '" + udf + "' sign.sgn > " + sgn);
  // The signature is detached, so the signed bytes come in through -content, and -binary keeps
  // them from being converted as text. The chain is checked against the test authority, and
  // -purpose any drops the demand for an e-mail signing certificate.
  o.cms_verifies = run("openssl cms -verify -cades -inform DER -in " + sgn + " -binary -content " + content +
                       " -CAfile " + Pki::get().ca_pem() + " -purpose any -out /dev/null")
                       .status == 0;
  o.asn1 = sig_test::asn1parse(read_file(sgn));
  o.unzip_test = run("unzip -tq '" + udf + "'").status;
  std::istringstream lines(run("zipinfo '" + udf + "'").output);
  // Keeps the entry lines and skips zipinfo's heading and totals. A line starts with "-" for a
  // regular file and with "?" for an unknown type; the latter is kept so that an entry lacking the
  // file type bits fails the mode check instead of vanishing.
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("-") || line.starts_with("?")) o.listing.push_back(line);
  return o;
}

// Takes the text after the last space: "… 80-Jan-01 00:00 content.xml" gives "content.xml". A name
// with a space in it would be cut.
std::string entry_name(const std::string& zipinfo_line) { return zipinfo_line.substr(zipinfo_line.rfind(' ') + 1); }

class CardCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The PINs given here are the ones the tests pass to sign().
    hsm_.add_card("A", "card_a", "1234");
    hsm_.add_card("B", "card_b", "5678");
    // The non-ASCII name takes the path through the JSON arguments, the file calls and the shell
    // commands as UTF-8.
    path_ = dir_.file("dilekçe.udf");
  }

  json list(const json& path = nullptr) {
    const std::string answer = commands_.call("sign_list_cards", {{"dll", kModule}, {"path", path}});
    EXPECT_FALSE(answer.starts_with("HATA")) << answer;
    // An error answer is replaced by an empty list, so the test fails at the expectation above
    // with the answer shown and not by a parse exception.
    return json::parse(answer.starts_with("HATA") ? "[]" : answer);
  }

  // The slot of each card by its subject, and whether it has signed.
  std::map<std::string, std::pair<int, bool>> cards(const json& path = nullptr) {
    // Keyed by subject, so the tests do not depend on the order in which the module reports its
    // slots.
    std::map<std::string, std::pair<int, bool>> out;
    for (const json& card : list(path)) out[card["subject"]] = {card["slot"], card["already_signed"]};
    return out;
  }

  std::string sign(const std::string& subject, const std::string& pin) {
    // The slot is looked up anew for each signature. A misspelt subject would get slot 0 from the
    // map's default value, not an error.
    return commands_.call("sign_udf_file",
                          {{"path", path_}, {"dll", kModule}, {"pin", pin}, {"slot", cards()[subject].first}});
  }

  SoftHsm hsm_;
  Workdir dir_;
  Commands commands_;
  std::string path_;
};

// One file goes through the whole sequence: unsigned, signed by A, co-signed by B, then refused to
// A. Each step builds on the bytes the one before left on disk.
TEST_F(CardCommands, ListSignCoSignAndRefuseTheSameSigner) {
  const Buffer original = document_udf();
  write_file(path_, original);

  // The records' keys in their fixed order, as the page reads them.
  const std::string raw = commands_.call("sign_list_cards", {{"dll", kModule}, {"path", nullptr}});
  // Matched against the raw text, because looking up keys in the parsed value would not notice a
  // changed order. The serial pattern accepts colon-separated hex such as "0A:01".
  const std::string card = R"(\{"subject":"[^"]+","serial":"[0-9A-F:]+","slot":[0-9]+,"already_signed":false\})";
  EXPECT_TRUE(std::regex_match(raw, std::regex("\\[" + card + "," + card + "\\]"))) << raw;
  const json listed = json::parse(raw);
  ASSERT_EQ(listed.size(), 2u);
  std::map<std::string, json> by_subject;
  for (const json& card : listed) by_subject[card["subject"]] = card;
  EXPECT_EQ(by_subject["Ayşe Yılmaz"]["serial"], "0A:01");
  EXPECT_EQ(by_subject["Bülent Öztürk"]["serial"], "0B:02");

  const json first = status_of(sign("Ayşe Yılmaz", "1234"));
  // Fatal, since everything after this needs a signed file.
  ASSERT_FALSE(first.is_null());
  EXPECT_EQ(first["signed"], true);
  EXPECT_EQ(first["valid"], true) << first.dump();
  EXPECT_EQ(first["signer"], "Ayşe Yılmaz");
  EXPECT_EQ(first["serial"], "0A:01");
  EXPECT_EQ(first["error"], "");
  // The answer is the verification of what is on disk.
  EXPECT_EQ(status_of(commands_.call("verify_signature", {{"path", path_}})), first);

  const Oracles oracles = check_with_other_programs(path_, dir_);
  EXPECT_TRUE(oracles.cms_verifies);
  EXPECT_THAT(oracles.asn1, ::testing::HasSubstr(":pkcs7-signedData"));
  EXPECT_EQ(oracles.unzip_test, 0);
  std::vector<std::string> names;
  for (const std::string& line : oracles.listing) {
    // Read as the mode 0100644: the leading "-" comes from the regular-file type, the rest from
    // the permission bits.
    EXPECT_THAT(line, ::testing::StartsWith("-rw-r--r--"));
    // "defN" is zipinfo's sign for normal deflate, so this one text checks both the compression
    // method and the fixed date.
    EXPECT_THAT(line, ::testing::HasSubstr(" defN 80-Jan-01 00:00 "));
    names.push_back(entry_name(line));
  }
  std::vector<std::string> expected_names;
  // The expected order is that of the unsigned document, with sign.sgn appended once below.
  for (const auto& [name, bytes] : entries_of(original)) {
    expected_names.push_back(name);
    // Each entry's bytes, as another program extracts them.
    const std::string out = dir_.fresh("entry");
    run("unzip -p '" + path_ + "' '" + name + "' > " + out);
    EXPECT_EQ(read_file(out), bytes) << name;
  }
  // With fewer entries the comparison of the order would show little.
  ASSERT_GE(expected_names.size(), 3u);
  expected_names.push_back("sign.sgn");
  EXPECT_EQ(names, expected_names);

  auto marked = cards(path_);
  EXPECT_TRUE(marked["Ayşe Yılmaz"].second);
  EXPECT_FALSE(marked["Bülent Öztürk"].second);

  const json second = status_of(sign("Bülent Öztürk", "5678"));
  ASSERT_FALSE(second.is_null());
  EXPECT_EQ(second["valid"], true) << second.dump();
  // The names are joined in the order of signing, so the first signer staying in front shows that
  // co-signing appended to the existing signature.
  EXPECT_EQ(second["signer"], "Ayşe Yılmaz, Bülent Öztürk");
  EXPECT_EQ(second["signers"].size(), 2u);
  // openssl checks each signer in the file, so this covers the first signature as well as the
  // added one.
  EXPECT_TRUE(check_with_other_programs(path_, dir_).cms_verifies);
  const Buffer co_signed = read_file(path_);

  // The PIN is the right one, so the refusal comes from comparing the certificate with the
  // existing signers, which happens after the login.
  EXPECT_EQ(sign("Ayşe Yılmaz", "1234"),
            "HATA: Ayşe Yılmaz belgeyi ZATEN imzalamış — aynı imzacı ikinci kez imzalayamaz.");
  EXPECT_EQ(read_file(path_), co_signed);
  marked = cards(path_);
  EXPECT_TRUE(marked["Ayşe Yılmaz"].second);
  EXPECT_TRUE(marked["Bülent Öztürk"].second);
}

// A stored entry whose data fails its CRC.
Buffer with_damaged_signature() {
  zip::ArchiveWriter writer;
  EXPECT_TRUE(writer.add("content.xml", bytes_of(sig_test::kContentXml)).ok());
  // Level 0 stores the data uncompressed, so its 300 equal bytes stand in the archive as they are
  // and can be searched for.
  EXPECT_TRUE(writer.add("sign.sgn", Buffer(300, 0x30), zip::EntryOptions{.level = 0}).ok());
  Buffer udf = writer.finish().value();
  // A run of 64 is enough to find the start of the stored data without spelling out all 300 bytes.
  const Buffer stored(64, 0x30);
  const auto data = std::search(udf.begin(), udf.end(), stored.begin(), stored.end());
  EXPECT_NE(data, udf.end());
  // Changes one byte after the CRC was computed. Sizes and directory stay intact, so the archive
  // still opens and only reading sign.sgn fails.
  data[10] = 0x31;
  return udf;
}

TEST_F(CardCommands, RefusalsLeaveTheFileAsItWas) {
  const Buffer document = document_udf();
  const struct {
    const char* what;
    Buffer file;
    std::string dll;
    std::string pin;
    int slot;  // -1: card A's
    std::string error;
  } cases[] = {
      {"wrong PIN", document, kModule, "9999", -1, "C_Login başarısız: PKCS#11 hata 0x000000A0"},
      {"empty PIN, module not even looked at", document, "/yok/modül.so", "", -1,
       "PIN boş — kart riske atılmaması için login yapılmadı."},
      {"slot out of range", document, kModule, "1234", 7, "Seçilen kart slotu yok (kart çıkarıldı mı?)"},
      {"no content.xml", archive_of({{"icerik.xml", bytes_of("<template/>")}}), kModule, "1234", -1, "content.xml yok"},
      {"damaged sign.sgn", with_damaged_signature(), kModule, "1234", -1,
       "mevcut sign.sgn okunamadı: CRC-32 sağlaması tutmuyor"},
      {"sign.sgn that is no CMS", archive_of({{"content.xml", bytes_of("<template/>")}, {"sign.sgn", bytes_of("imza")}}),
       kModule, "1234", -1, "mevcut sign.sgn parse: …"},
      {"not a ZIP archive", bytes_of("ZIP değil"), kModule, "1234", -1, "ZIP: ZIP dizin sonu kaydı bulunamadı"},
      {"a module that does not load", document, dir_.file("yok.so"), "1234", 0,
       "Middleware yüklenemedi (" + dir_.file("yok.so") + "): No such file or directory"},
  };
  // Looked up before the loop: the listing needs a module that loads, which not every row names.
  const int slot_a = cards()["Ayşe Yılmaz"].first;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew for each row, so no row depends on what the one before left.
    write_file(path_, c.file);
    const std::string answer = commands_.call(
        "sign_udf_file", {{"path", path_}, {"dll", c.dll}, {"pin", c.pin}, {"slot", c.slot < 0 ? slot_a : c.slot}});
    // "…" at the end of an expected text means that only the beginning must match. It takes three
    // bytes in UTF-8, hence the 3: "parse: …" is cut to "parse: ".
    if (c.error.ends_with("…"))
      EXPECT_THAT(answer, ::testing::StartsWith("HATA: " + c.error.substr(0, c.error.size() - 3)));
    else
      EXPECT_EQ(answer, "HATA: " + c.error);
    EXPECT_EQ(read_file(path_), c.file);
  }
  EXPECT_EQ(commands_.call("sign_udf_file", {{"path", dir_.file("yok.udf")}, {"dll", kModule}, {"pin", "1234"}, {"slot", 0}}),
            "HATA: No such file or directory (os error 2)");
  // A failed signature must not create the missing file either.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("yok.udf")));
}

// Another authority may give the same serial: its holder is another signer.
TEST(CardCommandsOtherAuthority, SameSerialOfAnotherIssuerIsNotTheSameSigner) {
  SoftHsm hsm;
  hsm.add_card("A", "card_a", "1234");
  hsm.add_card("C", "card_c", "4321");
  Workdir dir;
  Commands commands;
  const std::string path = dir.file("belge.udf");
  write_file(path, document_udf());
  std::map<std::string, int> slots;
  for (const json& card : json::parse(commands.call("sign_list_cards", {{"dll", kModule}, {"path", nullptr}})))
    slots[card["subject"]] = card["slot"];
  // The premise of the test: if the two serials differed, the checks below would pass without
  // proving anything.
  ASSERT_EQ(cert("card_a").serial, cert("card_c").serial);

  ASSERT_EQ(status_of(commands.call("sign_udf_file",
                                    {{"path", path}, {"dll", kModule}, {"pin", "1234"}, {"slot", slots["Ayşe Yılmaz"]}}))["valid"],
            true);
  // Only the first card may be marked now. A comparison by serial alone would mark both and refuse
  // the second signature.
  for (const json& card : json::parse(commands.call("sign_list_cards", {{"dll", kModule}, {"path", path}})))
    EXPECT_EQ(card["already_signed"], card["subject"] == "Ayşe Yılmaz") << card.dump();
  const json both = status_of(
      commands.call("sign_udf_file", {{"path", path}, {"dll", kModule}, {"pin", "4321"}, {"slot", slots["Cem Kaya"]}}));
  ASSERT_FALSE(both.is_null());
  EXPECT_EQ(both["valid"], true);
  EXPECT_EQ(both["signers"].size(), 2u);
  EXPECT_TRUE(check_with_other_programs(path, dir).cms_verifies);
}

// Makes a sign.sgn with software keys, so the removal test needs no token. Each pass hands the
// previous result to sign_content as the existing signature: two ids give one file with two
// signers. At least one id is needed, because the result is dereferenced without a check.
Buffer signed_by(const std::vector<std::string>& cert_ids, const Buffer& content) {
  std::optional<Buffer> sgn;
  for (const std::string& id : cert_ids) {
    const auto key = udf_pkcs11::testing::SoftwareKey::load_pem(Pki::get().key(cert(id).key).path);
    std::optional<udf_pkcs11::der::Bytes> existing;
    if (sgn) existing = udf_pkcs11::der::Bytes(*sgn);
    // `existing` is a view into the old `sgn`; the assignment replaces that buffer only after
    // sign_content has returned.
    sgn = udf_pkcs11::cms::sign_content(content, cert(id).der, existing, key.signer()).value();
  }
  return *sgn;
}

TEST(RemoveSignatureCommand, RemovesEverySignerAndKeepsTheRest) {
  Workdir dir;
  Commands commands;
  const std::string path = dir.file("imzalı.udf");
  const Buffer document = document_udf();
  auto entries = entries_of(document);
  const Buffer content = entries.front().second;
  // The signature is made over the first entry, so that entry has to be content.xml.
  ASSERT_EQ(entries.front().first, "content.xml");
  // A copy, because `entries` stays unsigned as the expected result of the removal.
  auto with_signature = entries;
  with_signature.emplace_back("sign.sgn", signed_by({"card_a", "card_b"}, content));
  write_file(path, archive_of(with_signature));
  // Makes sure that both signers are seen beforehand; otherwise the empty status below could come
  // from a signature that was never there.
  ASSERT_EQ(status_of(commands.call("verify_signature", {{"path", path}}))["signers"].size(), 2u);

  // Compared as exact text, which also fixes the order of the keys and the empty values of an
  // unsigned file.
  EXPECT_EQ(commands.call("remove_signature", {{"path", path}}),
            R"({"signed":false,"valid":false,"signer":"","serial":"","signed_at":"","signers":[],"error":""})");
  // Compares names, order and decompressed bytes, not the archive itself, whose packed form may
  // change when it is rewritten.
  EXPECT_EQ(entries_of(read_file(path)), entries);
  EXPECT_EQ(run("unzip -tq '" + path + "'").status, 0);
  EXPECT_EQ(status_of(commands.call("verify_signature", {{"path", path}}))["signed"], false);

  const struct {
    const char* what;
    Buffer file;
    std::string answer;
  } others[] = {
      {"not a ZIP archive", bytes_of("ZIP değil"), "HATA: UDF ZIP açılamadı: ZIP dizin sonu kaydı bulunamadı"},
      {"no content.xml: rewritten, and so answered",
       archive_of({{"icerik.xml", bytes_of("<a/>")}, {"sign.sgn", bytes_of("x")}}),
       R"({"signed":false,"valid":false,"signer":"","serial":"","signed_at":"","signers":[],"error":"content.xml bulunamadı"})"},
  };
  for (const auto& o : others) {
    SCOPED_TRACE(o.what);
    write_file(path, o.file);
    EXPECT_EQ(commands.call("remove_signature", {{"path", path}}), o.answer);
    // Only an answer with "HATA" promises an untouched file. The row without content.xml gets a
    // status record instead, because its file was rewritten.
    if (o.answer.starts_with("HATA")) {
      EXPECT_EQ(read_file(path), o.file);
    }
  }
  EXPECT_EQ(commands.call("remove_signature", {{"path", dir.file("yok.udf")}}),
            "HATA: No such file or directory (os error 2)");
}

}  // namespace
