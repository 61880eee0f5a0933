// The commands in a process of their own: killed at each step of the file
// write, and searched for the PIN in everything the process wrote.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "sign_test_support.h"
#include "tokens.h"
#include "udf_pkcs11/cms.h"
#include "udf_pkcs11_testing/software_key.h"

namespace {

namespace fs = std::filesystem;
using namespace sign_test;
using sig_test::bytes_of;
using sig_test::cert;
using sig_test::FakeModule;
using sig_test::Pki;
using sig_test::read_file;
using sig_test::run;
using sig_test::RunResult;
using sig_test::SoftHsm;
using sig_test::Workdir;
using sig_test::write_file;

// Inside single quotes the shell leaves everything alone except a single quote. Each one closes
// the string, adds an escaped quote and opens it again, so it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// Runs the probe with `environment` ("NAME=value ...", already quoted)
// over (command, arguments) pairs.
RunResult probe(const std::string& environment, const std::vector<std::pair<std::string, json>>& calls) {
  // Assignments placed before the program name reach only this one process. The calls follow as
  // alternating name and JSON arguments, and the probe works through them in order within a single
  // process.
  std::string command = environment + " " + TAVRIN_SIGN_PROBE;
  for (const auto& [name, arguments] : calls) command += " " + name + " " + shell_quoted(arguments.dump());
  return run(command);
}

// The first pass signs with no existing signature; the second hands in the first result, so the
// final sign.sgn carries both signers. Removal is thus tested on a co-signed file.
Buffer two_signers_udf() {
  const Buffer content = bytes_of(sig_test::kContentXml);
  std::optional<Buffer> sgn;
  for (const char* id : {"card_a", "card_b"}) {
    const auto key = udf_pkcs11::testing::SoftwareKey::load_pem(Pki::get().key(cert(id).key).path);
    std::optional<udf_pkcs11::der::Bytes> existing;
    if (sgn) existing = udf_pkcs11::der::Bytes(*sgn);
    sgn = udf_pkcs11::cms::sign_content(content, cert(id).der, existing, key.signer()).value();
  }
  return udf_pkcs11::testing::make_udf(sig_test::kContentXml, *sgn, 6, "documentproperties.xml", "<p/>");
}

// A kill before the rename leaves the old file, from the rename on the new
// one; never anything else, and the new one verifies.
TEST(Crash, TheFileIsOldOrNewAtEveryWriteStep) {
  FakeModule fake(json{{"slots", json::array({FakeModule::card(7, "card_a")})}});
  Workdir dir;
  const std::string path = dir.file("belge.udf");
  const Buffer unsigned_udf =
      udf_pkcs11::testing::make_udf(sig_test::kContentXml, std::nullopt, 6, "documentproperties.xml", "<p/>");
  const Buffer signed_udf = two_signers_udf();
  // Labels in the order of the probe's step numbers, used for the failure trace only. The index is
  // what goes into TAVRIN_SIGN_PROBE_KILL_AT.
  const char* steps[] = {"created", "chunk", "synced", "mode set", "renamed", "folder synced"};
  for (int step = 0; step < 6; ++step) {
    for (const bool signing : {true, false}) {
      SCOPED_TRACE(std::string(signing ? "signing, " : "removal, ") + steps[step]);
      const Buffer old = signing ? unsigned_udf : signed_udf;
      // Resets the file, since a kill at step 4 or 5 in an earlier round leaves the new version in
      // place.
      write_file(path, old);
      const RunResult r = probe(
          "TAVRIN_SIGN_PROBE_KILL_AT=" + std::to_string(step),
          {signing ? std::pair<std::string, json>{"sign_udf_file",
                                                  {{"path", path}, {"dll", FakeModule::path()}, {"pin", "1234"}, {"slot", 0}}}
                   : std::pair<std::string, json>{"remove_signature", {{"path", path}}}});
      // The exact status, 137, also proves that the write got as far as the chosen step. A probe
      // that finished normally would return 0 and say nothing about crashes.
      EXPECT_EQ(r.status, 128 + 9) << "not killed by the hook: " << r.output;  // as the shell reports SIGKILL
      const Buffer now = read_file(path);
      // Steps 0 to 3 come before the rename, so the old bytes must be intact. From step 4 on the
      // new file must be there, complete.
      if (step < 4) {
        EXPECT_EQ(now, old);
        continue;
      }
      ASSERT_NE(now, old);
      const auto status = udf_pkcs11::verify::verify_udf(now);
      if (signing) {
        EXPECT_TRUE(status.valid) << status.error;
        EXPECT_EQ(status.signer, "Ayşe Yılmaz");
      } else {
        EXPECT_FALSE(status.signed_);
        // Removal takes away only the signature: the content and documentproperties.xml are the
        // two entries left.
        EXPECT_EQ(entries_of(now).size(), 2u);
      }
    }
  }
}

// Reads the file as raw bytes, without line-end conversion. A file that can't be opened gives an
// empty string, not an error.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A distinctive PIN appears nowhere the process writes: not on standard
// output or error, not in the log, not in the trace, whatever the outcome.
TEST(Secrets, ThePinIsInNoLogTraceOrOutput) {
  // Both PINs begin with "Zq7-PIN", so one search at the end finds either of them, even if only
  // that first part got out.
  const std::string pin = "Zq7-PIN-4461";
  const std::string wrong = "Zq7-PIN-4462";
  FakeModule fake;
  json card = FakeModule::card(7, "card_a", pin);
  // The PINs are 12 bytes long, so the limit is raised to let them past the length check and on to
  // the login.
  card["max_pin"] = 32;
  json locked = FakeModule::card(8, "card_b", pin);
  // The second card, at position 1, reports a locked PIN, which gives a refusal before the login.
  locked["flags"] = 1UL << 18;
  locked["max_pin"] = 32;
  fake.set_script({{"slots", {card, locked}}});
  SoftHsm hsm;
  // The same certificate sits in both modules. A signature made through the fake therefore counts
  // as already present when the other module tries next.
  hsm.add_card("A", "card_a", pin);

  Workdir dir;
  const std::string path = dir.file("belge.udf");
  write_file(path, udf_pkcs11::testing::make_udf(sig_test::kContentXml, std::nullopt));
  // An archive without content.xml, for a failure that comes from the document and not from the
  // card.
  const std::string no_content = dir.file("icerik-yok.udf");
  write_file(no_content, archive_of({{"a.xml", bytes_of("<a/>")}}));
  const std::string data = dir.file("veri");
  const std::string trace = dir.file("iz.log");
  const auto sign = [&](const std::string& dll, const std::string& file, const std::string& with, int slot) {
    return std::pair<std::string, json>{"sign_udf_file", {{"path", file}, {"dll", dll}, {"pin", with}, {"slot", slot}}};
  };
  const std::string fake_module = FakeModule::path();
  const std::string softhsm = SoftHsm::module_path();
  // The order matters. The failures run while the file is still unsigned; then the fake signs it,
  // the other module is refused as a repeat signer, the signature is removed, and the last call
  // can sign again.
  const RunResult r = probe("XDG_DATA_HOME=" + data + " TAVRIN_TRACE=1 TAVRIN_TRACE_FILE=" + trace,
                            {{"sign_list_cards", {{"dll", fake_module}, {"path", path}}},
                             sign(fake_module, path, wrong, 0),
                             sign(fake_module, path, pin, 1),
                             sign(fake_module, no_content, pin, 0),
                             sign(dir.file("yok.so"), path, pin, 0),
                             sign(softhsm, path, wrong, 0),
                             sign(fake_module, path, pin, 0),
                             sign(softhsm, path, pin, 0),
                             {"remove_signature", {{"path", path}}},
                             sign(softhsm, path, pin, 0)});
  // The probe returns 0 even when its calls fail, so this shows only that it ran through to the
  // end. The outcomes are read from the output.
  ASSERT_EQ(r.status, 0) << r.output;
  // Every call answered, the failures and the successes as expected.
  EXPECT_THAT(r.output, ::testing::HasSubstr("HATA C_Login başarısız: PKCS#11 hata 0x000000A0"));
  EXPECT_THAT(r.output, ::testing::HasSubstr("HATA PIN KİLİTLİ — login yapılmadı."));
  EXPECT_THAT(r.output, ::testing::HasSubstr("HATA content.xml yok"));
  EXPECT_THAT(r.output, ::testing::HasSubstr("HATA Ayşe Yılmaz belgeyi ZATEN imzalamış"));
  EXPECT_THAT(r.output, ::testing::HasSubstr("OK {\"signed\":true,\"valid\":true"));

  // The probe's XDG_DATA_HOME points into the scratch folder, so this log holds the lines of this
  // one run.
  const std::string log = file_text(fs::path(data) / "com.tavrin.editor" / "tavrin.log");
  // Finding a failure and a success line shows that the log was really written and read. On an
  // empty text the search for the PIN would pass without meaning anything.
  EXPECT_THAT(log, ::testing::HasSubstr("sign_udf_file başarısız: C_Login başarısız"));
  EXPECT_THAT(log, ::testing::HasSubstr("sign_udf_file: dosya imzalandı"));
  for (const std::string& text : {r.output, log, file_text(trace)}) {
    EXPECT_EQ(text.find("Zq7-PIN"), std::string::npos) << text;
  }
}

}  // namespace
