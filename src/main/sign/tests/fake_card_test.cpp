// Signing through the scripted fake module, for what a software token
// cannot show: the PIN policy before any login, failing and odd modules,
// slots without a certificate, keys that sign wrongly. The module's call log
// shows what reached the card.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "sign/card_signing.h"
#include "sign_test_support.h"
#include "tokens.h"
#include "udf_pkcs11/cms.h"
#include "udf_pkcs11_testing/software_key.h"

namespace {

using namespace sign_test;
using sig_test::bytes_of;
using sig_test::cert;
using sig_test::FakeModule;
using sig_test::Pki;
using sig_test::read_file;
using sig_test::Workdir;
using sig_test::write_file;
using ::testing::Contains;
using ::testing::Not;
using ::testing::StartsWith;

// Token flag bits the fake reports for a slot's card. They can be set together, and the policy
// test does so to pin down which refusal wins.
const unsigned long kLocked = 1UL << 18;
const unsigned long kFinalTry = 1UL << 17;

// Log lines carry their arguments after the function name, so a prefix match covers a call
// whatever its session, slot or length.
bool any_starts_with(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::ranges::any_of(lines, [&](const std::string& line) { return line.starts_with(prefix); });
}

// Each test gets its own fake module, scratch folder, dispatcher and unsigned document. Tests
// script the module, sign through the dispatcher, then compare the reply, the call log and the
// file's bytes with original_.
class FakeCard : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("belge.udf");
    original_ = udf_pkcs11::testing::make_udf(sig_test::kContentXml, std::nullopt, 6, "documentproperties.xml",
                                              "<properties/>");
    write_file(path_, original_);
  }

  // Returns the dispatcher's answer, which is the status record as JSON or "HATA: " and the error
  // text. `slot` is the position in the module's slot list, not the slot id the module reports.
  std::string sign(const std::string& pin, int slot = 0) {
    return commands_.call("sign_udf_file",
                          {{"path", path_}, {"dll", FakeModule::path()}, {"pin", pin}, {"slot", slot}});
  }

  FakeModule fake_;
  Workdir dir_;
  Commands commands_;
  std::string path_;
  // The bytes SetUp wrote. Tests compare the file with them after a refusal and write them back
  // before signing again.
  Buffer original_;
};

// A refused PIN must not even open a session, since a failed login can use up one of the card's
// tries. With both flags set the locked text wins over the final-try text.
TEST_F(FakeCard, PinPolicyKeepsTheLoginAway) {
  const std::string locked = "PIN KİLİTLİ — login yapılmadı.";
  const std::string final_try =
      "SON DENEME HAKKI: yanlış PIN kartı KALICI kilitler — login yapılmadı. Önce kart aracıyla doğru PIN girip "
      "sayacı sıfırlayın.";
  const std::string too_short = "PIN çok kısa — yanlış-uzunluk denemesi sayacı düşürmesin diye login yapılmadı.";
  const std::string too_long = "PIN çok uzun — login yapılmadı.";
  // Lengths are compared in UTF-8 bytes, not characters. "şş" is 4 bytes, so it passes 4..8, is
  // too long for 1..3 and too short for 5..8. Both limits are inclusive, and a maximum of 0 means
  // no upper limit, which lets the 40-byte PIN through.
  const struct {
    const char* what;
    unsigned long flags;
    unsigned long min, max;
    std::string pin;
    std::string error;  // empty: logs in and signs
  } cases[] = {
      {"locked", kLocked, 4, 8, "1234", locked},
      {"final try", kFinalTry, 4, 8, "1234", final_try},
      {"locked and final try", kLocked | kFinalTry, 4, 8, "1234", locked},
      {"shorter than the minimum", 0, 6, 8, "12345", too_short},
      {"longer than the maximum", 0, 4, 6, "1234567", too_long},
      {"exactly the minimum", 0, 4, 8, "1234", ""},
      {"exactly the maximum", 0, 4, 8, "12345678", ""},
      {"no maximum", 0, 4, 0, std::string(40, '7'), ""},
      {"ş counts two bytes: long enough", 0, 4, 8, "şş", ""},
      {"ş counts two bytes: too long", 0, 1, 3, "şş", too_long},
      {"ş counts two bytes: too short", 0, 5, 8, "şş", too_short},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An earlier case may have signed the file, and a second signature by the same person is
    // refused, so every case starts from the unsigned bytes.
    write_file(path_, original_);
    // The card's real PIN is the one being tried, so a refusal can only come from the flags or
    // limits, not from a wrong PIN.
    json card = FakeModule::card(7, "card_a", c.pin);
    card["flags"] = c.flags;
    card["min_pin"] = c.min;
    card["max_pin"] = c.max;
    fake_.set_script({{"slots", json::array({card})}});
    const std::string answer = sign(c.pin);
    const auto calls = fake_.take_calls();
    if (c.error.empty()) {
      EXPECT_EQ(status_of(answer)["valid"], true) << answer;
      // The log records the PIN's length and not its text. For "şş" it must be 4, which shows that
      // the whole UTF-8 text reached the card.
      EXPECT_THAT(calls, Contains("C_Login session=100 user=1 length=" + std::to_string(c.pin.size())));
    } else {
      EXPECT_EQ(answer, "HATA: " + c.error);
      EXPECT_FALSE(any_starts_with(calls, "C_Login"));
      EXPECT_FALSE(any_starts_with(calls, "C_OpenSession"));
      EXPECT_EQ(read_file(path_), original_);
    }
    // The module is finalized last on both paths, also when the policy stopped before a session.
    EXPECT_EQ(calls.back(), "C_Finalize");
  }
}

// Cleanup has to match how far the call got. After a failed login only the session is closed;
// after a successful one logout comes first, then close, then finalize.
TEST_F(FakeCard, SessionIsClosedAndLoggedOutOnlyAfterALogin) {
  fake_.set_script({{"slots", json::array({FakeModule::card(7, "card_a", "1234")})}});
  EXPECT_EQ(sign("4321"), "HATA: C_Login başarısız: PKCS#11 hata 0x000000A0");
  auto calls = fake_.take_calls();
  EXPECT_THAT(calls, Not(Contains("C_Logout session=100")));
  // Comparing the last three entries as a list checks their order and that nothing comes between
  // them, which a plain Contains would miss.
  EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
            (std::vector<std::string>{"C_Login session=100 user=1 length=4", "C_CloseSession session=100", "C_Finalize"}));
  EXPECT_EQ(read_file(path_), original_);

  // The failed attempt left the file unsigned, so the same file can be signed here without being
  // rewritten.
  ASSERT_EQ(status_of(sign("1234"))["valid"], true);
  calls = fake_.take_calls();
  EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
            (std::vector<std::string>{"C_Logout session=100", "C_CloseSession session=100", "C_Finalize"}));
  EXPECT_THAT(calls, Contains("C_OpenSession slot=7 flags=4"));

  // An error after the login still logs out and closes.
  write_file(path_, original_);
  // The module claims 33 handles where 32 were asked for. Believing that count would mean reading
  // past the handles requested, so the call must fail, and it does so after the login.
  fake_.set_script({{"slots", json::array({FakeModule::card(7, "card_a", "1234")})}, {"find_count", 33}});
  EXPECT_EQ(sign("1234"), "HATA: C_FindObjects: modül istenenden fazla nesne bildirdi (33 > 32)");
  calls = fake_.take_calls();
  EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
            (std::vector<std::string>{"C_Logout session=100", "C_CloseSession session=100", "C_Finalize"}));
  EXPECT_EQ(read_file(path_), original_);
}

// The middle slot holds a key but no certificate. The listing leaves it out, yet the card behind
// it keeps position 2, so the numbers the listing gives can be passed straight back to signing.
TEST_F(FakeCard, SlotsWithoutACertificateStillCount) {
  fake_.set_script({{"slots",
                     {FakeModule::card(11, "card_a"),
                      {{"id", 22}, {"objects", json::array({FakeModule::key_object("bob")})}},
                      FakeModule::card(33, "card_b")}}});
  EXPECT_EQ(commands_.call("sign_list_cards", {{"dll", FakeModule::path()}, {"path", path_}}),
            R"([{"subject":"Ayşe Yılmaz","serial":"0A:01","slot":0,"already_signed":false},)"
            R"({"subject":"Bülent Öztürk","serial":"0B:02","slot":2,"already_signed":false}])");
  // Drops the calls made by the listing, so that the check further down sees only what signing
  // did.
  fake_.take_calls();
  const json status = status_of(sign("1234", 2));
  EXPECT_EQ(status["signer"], "Bülent Öztürk");
  // Position 2 in the list is the slot with id 33. Had the empty slot been skipped in the count,
  // position 2 would not exist.
  EXPECT_THAT(fake_.take_calls(), Contains("C_OpenSession slot=33 flags=4"));
  // Only the signer's own entry flips to already_signed; the other card's stays false.
  EXPECT_EQ(commands_.call("sign_list_cards", {{"dll", FakeModule::path()}, {"path", path_}}),
            R"([{"subject":"Ayşe Yılmaz","serial":"0A:01","slot":0,"already_signed":false},)"
            R"({"subject":"Bülent Öztürk","serial":"0B:02","slot":2,"already_signed":true}])");
}

TEST_F(FakeCard, AModuleThatInitialisesOnlyWithoutArguments) {
  // The results are handed out one per C_Initialize call: the first fails with 0x6 and the second
  // succeeds. The log shows the arguments of each try.
  fake_.set_script({{"initialize", {0x6, 0x0}}, {"slots", json::array({FakeModule::card(7, "card_a")})}});
  EXPECT_EQ(status_of(sign("1234"))["valid"], true);
  const auto calls = fake_.take_calls();
  EXPECT_EQ(calls[0], "C_Initialize os_locking");
  EXPECT_EQ(calls[1], "C_Initialize null");
}

// What the card signs is checked before anything is written: a key that is
// not the certificate's leaves the file as it was.
TEST_F(FakeCard, AWrongSignatureIsNeverWritten) {
  using O = FakeModule;
  // With a CKA_ID on the certificate the key is picked by that id. Without one the first private
  // key in object order is taken, so the same two keys fail with bob first and sign with alice
  // first.
  const struct {
    const char* what;
    json objects;
    std::string answer;  // "valid": signs
  } cases[] = {
      {"the key under the certificate's id is another key", {O::certificate_object("card_a"), O::key_object("mallory")},
       "HATA: imza GEÇERSİZ (sertifikayla doğrulanamadı)"},
      {"no CKA_ID: the first private key, which is another", {O::certificate_object("card_a", ""), O::key_object("bob", "0b"), O::key_object("alice", "0a")},
       "HATA: imza GEÇERSİZ (sertifikayla doğrulanamadı)"},
      {"no CKA_ID: the first private key, which is right", {O::certificate_object("card_a", ""), O::key_object("alice", "0a"), O::key_object("bob", "0b")},
       "valid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Restores the unsigned file, so that a case's result doesn't depend on what the case before
    // it wrote.
    write_file(path_, original_);
    fake_.set_script({{"slots", {{{"id", 7}, {"objects", c.objects}}}}});
    const std::string answer = sign("1234");
    if (c.answer == "valid") {
      EXPECT_EQ(status_of(answer)["valid"], true) << answer;
    } else {
      EXPECT_EQ(answer, c.answer);
      EXPECT_EQ(read_file(path_), original_);
    }
  }
}

// Builds sign.sgn bytes with the software key that belongs to the certificate. The module isn't
// involved, so preparing a signature leaves nothing in its call log.
Buffer sign_sgn_of(const std::string& cert_id, const Buffer& content, std::optional<Buffer> existing = std::nullopt) {
  const auto key = udf_pkcs11::testing::SoftwareKey::load_pem(Pki::get().key(cert(cert_id).key).path);
  std::optional<udf_pkcs11::der::Bytes> view;
  if (existing) view = udf_pkcs11::der::Bytes(*existing);
  return udf_pkcs11::cms::sign_content(content, cert(cert_id).der, view, key.signer()).value();
}

// Signatures already in the file are carried as they are: a file whose
// older signature fails can still be co-signed; the answer tells that the
// file as a whole does not verify.
TEST_F(FakeCard, CoSigningOverAFailingOlderSignature) {
  const Buffer content = bytes_of(sig_test::kContentXml);
  Buffer older = sign_sgn_of("card_a", content);
  older[older.size() - 5] ^= 0x01;  // inside the signature value
  write_file(path_, udf_pkcs11::testing::make_udf(sig_test::kContentXml, older));
  fake_.set_script({{"slots", json::array({FakeModule::card(7, "card_b")})}});
  const json status = status_of(sign("1234"));
  // status_of gives null for an error reply, and the lookups below need an object, so the test
  // stops here instead.
  ASSERT_FALSE(status.is_null());
  EXPECT_EQ(status["signed"], true);
  // The verdict covers the whole file: the new signature is good, but the damaged older one makes
  // it false.
  EXPECT_EQ(status["valid"], false);
  EXPECT_THAT(status["error"].get<std::string>(), StartsWith("imza GEÇERSİZ"));
  const Buffer written = read_file(path_);
  // Checks the new signer alone, which tells a bad older signature apart from a bad new one.
  EXPECT_TRUE(udf_pkcs11::verify::verify_signer(written, udf_pkcs11::Certificate::parse(cert("card_b").der).value()).ok());
  EXPECT_EQ(udf_pkcs11::verify::read_sign_sgn(written).size(), 2u);
}

// A sign.sgn that co-signing would lose is refused before the module is
// even loaded, so no PIN reaches a card for nothing.
TEST_F(FakeCard, ADamagedSignatureIsRefusedBeforeTheCard) {
  fake_.set_script({{"slots", json::array({FakeModule::card(7, "card_b")})}});
  const Buffer good = sign_sgn_of("card_a", bytes_of(sig_test::kContentXml));
  // Level 0 stores the entries uncompressed, so the signature's bytes can be found in the archive
  // by a plain search.
  Buffer stored = udf_pkcs11::testing::make_udf(sig_test::kContentXml, good, 0);
  const auto at = std::search(stored.begin(), stored.end(), good.begin(), good.begin() + 32);
  ASSERT_NE(at, stored.end());
  // Flips one bit inside the stored signature. The archive still opens, but the entry no longer
  // matches its recorded CRC-32.
  at[40] ^= 0x01;
  Buffer truncated = good;
  // Here the loss happens before the archive is made, so the CRC fits the shortened bytes and the
  // CMS parser is what has to notice.
  truncated.resize(truncated.size() - 1);
  // The last case gives its length, 17, because the bytes end in a zero that a plain C string
  // would drop. An error ending in "…" is compared only as a prefix.
  const struct {
    const char* what;
    Buffer file;
    std::string error;
  } cases[] = {
      {"fails its CRC", stored, "mevcut sign.sgn okunamadı: CRC-32 sağlaması tutmuyor"},
      {"cut short", udf_pkcs11::testing::make_udf(sig_test::kContentXml, truncated), "mevcut sign.sgn parse: …"},
      {"another CMS type", udf_pkcs11::testing::make_udf(sig_test::kContentXml, bytes_of(std::string("\x30\x0F\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x01\xA0\x02\x30\x00", 17))),
       "mevcut sign.sgn SignedData değil"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(path_, c.file);
    const std::string answer = sign("1234");
    if (c.error.ends_with("…"))
      EXPECT_THAT(answer, StartsWith("HATA: " + c.error.substr(0, c.error.size() - 3)));
    else
      EXPECT_EQ(answer, "HATA: " + c.error);
    // An empty log means that not even C_Initialize was called.
    EXPECT_TRUE(fake_.take_calls().empty());
    EXPECT_EQ(read_file(path_), c.file);
  }
}

// The PIN argument and the body it came in are overwritten before the
// command returns, whatever the outcome.
TEST_F(FakeCard, ThePinArgumentIsWipedOnEveryOutcome) {
  const std::string pin = "gizli-7319";
  json card = FakeModule::card(7, "card_a", pin);
  // The PIN is 10 bytes and the wrong one 11. A maximum of 16 lets both past the length check, so
  // the wrong PIN fails at the login.
  card["max_pin"] = 16;
  fake_.set_script({{"slots", json::array({card})}});
  // The command function is called directly instead of through the dispatcher, because the test
  // has to look into the arguments and the body after it returns.
  const tavrin_app::CommandSpec& spec = *tavrin_app::find_command("sign_udf_file");
  const struct {
    const char* what;
    std::string pin;
    int slot;
    bool ok;
  } cases[] = {{"signs", pin, 0, true}, {"wrong slot", pin, 3, false}, {"wrong PIN", pin + "x", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the wrong-PIN case would start from the file the first case signed.
    write_file(path_, original_);
    tavrin_app::Body body = tavrin_app::Body::json(
        json{{"path", path_}, {"dll", FakeModule::path()}, {"pin", c.pin}, {"slot", c.slot}}.dump());
    tavrin_app::Args args = tavrin_app::decode_args(spec, body).value();
    const tavrin_app::Context context{std::string(tavrin_app::kAppOrigin)};
    const tavrin_app::Reply reply = tavrin_app::sign_udf_file_command(tavrin_app::Call(spec, args, body, context));
    EXPECT_EQ(reply.is_error(), !c.ok) << reply.text();
    // The wiped value keeps its length and holds only NUL bytes: 10 for the right PIN, 11 for the
    // wrong one.
    EXPECT_EQ(args.string("pin"), std::string(c.pin.size(), '\0'));
    // The body is a second copy of the PIN. Searching for its first part also catches an
    // incomplete wipe that leaves the beginning.
    EXPECT_EQ(body.json_text().find("gizli"), std::string_view::npos);
  }
}

}  // namespace
