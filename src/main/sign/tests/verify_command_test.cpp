// The verify_signature command body: the record's exact text for signed,
// unsigned and broken files, and the system's texts when a file cannot be
// read.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "sign/sign_commands.h"
#include "udf_pkcs11_testing/software_key.h"

namespace {

namespace fs = std::filesystem;
using udf_pkcs11::testing::make_udf;
using udf_pkcs11::testing::SoftwareKey;

// Gives each test a fresh folder and a way to put bytes into it. The tests call
// verify_signature_json directly with a path and compare the returned text, with no dispatcher in
// between.
class VerifySignatureCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tavrin-verify-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the folder's
    // name is read back from that buffer.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path path = dir_ / name;
    // The stream is a temporary that is flushed and closed at the end of this statement, so the
    // file is complete before its path is returned. An empty vector still creates a file, of zero
    // bytes.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  fs::path dir_;
};

// The same bytes are signed and packed into the archive. Any difference between the two would make
// the signature fail.
const std::string kContent = "<template><content><![CDATA[Dilekçe]]></content></template>";

TEST_F(VerifySignatureCommand, AnswersTheRecordOfASignedFile) {
  const SoftwareKey key = SoftwareKey::generate_rsa(2048);
  // A name that needs escaping in JSON.
  const auto certificate = key.certificate("Ayşe \"Av.\" Yılmaz\\", std::vector<std::uint8_t>{0x00, 0x8F});
  // The fixed clock makes the expected text repeatable: 1709647629 seconds is
  // 2024-03-05T14:07:09Z.
  const auto sgn = udf_pkcs11::cms::sign_content(
      {reinterpret_cast<const std::uint8_t*>(kContent.data()), kContent.size()}, certificate, std::nullopt,
      key.signer(), [] { return std::int64_t{1709647629}; });
  ASSERT_TRUE(sgn.ok()) << sgn.error();
  const auto json = tavrin_app::verify_signature_json(write("imzali.udf", make_udf(kContent, *sgn)));
  ASSERT_TRUE(json.ok()) << json.error();
  // The comparison is byte for byte, so field order and escaping count too. The serial keeps its
  // leading zero byte, "00:8F", and the time warning stays empty because the signing time lies
  // between the certificate's two dates.
  EXPECT_EQ(*json,
            R"({"signed":true,"valid":true,"signer":"Ayşe \"Av.\" Yılmaz\\","serial":"00:8F",)"
            R"("signed_at":"2024-03-05T14:07:09Z","signers":[{"name":"Ayşe \"Av.\" Yılmaz\\",)"
            R"("issuer":"Ayşe \"Av.\" Yılmaz\\","serial":"00:8F","signed_at":"2024-03-05T14:07:09Z",)"
            R"("cert_not_before":"2024-01-01T00:00:00Z","cert_not_after":"2049-12-31T23:59:59Z",)"
            R"("cert_time_warning":""}],"error":""})");
}

// A file that can be read gives a record even when it is broken, with the reason in its "error"
// field. The call itself fails only when reading fails.
TEST_F(VerifySignatureCommand, UnsignedAndBrokenFilesAreAnswersNotFailures) {
  const std::string empty_fields = R"("signer":"","serial":"","signed_at":"","signers":[])";
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string json;
  };
  // "signed" tells whether a sign.sgn is there, not whether it can be parsed. That is why the
  // two-byte signature gives true with an error, while a file that isn't a ZIP gives false.
  const std::vector<Case> cases = {
      {"unsigned", make_udf(kContent, std::nullopt),
       R"({"signed":false,"valid":false,)" + empty_fields + R"(,"error":""})"},
      {"not a ZIP archive", std::vector<std::uint8_t>{'P', 'K'},
       R"({"signed":false,"valid":false,)" + empty_fields + R"(,"error":"UDF ZIP açılamadı"})"},
      {"empty file", {}, R"({"signed":false,"valid":false,)" + empty_fields + R"(,"error":"UDF ZIP açılamadı"})"},
      {"sign.sgn not CMS", make_udf(kContent, std::vector<std::uint8_t>{0x30, 0x80}),
       R"({"signed":true,"valid":false,)" + empty_fields +
           R"(,"error":"CMS parse hatası: belirsiz uzunluk kabul edilmiyor"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto json = tavrin_app::verify_signature_json(write(c.name, c.bytes));
    ASSERT_TRUE(json.ok()) << json.error();
    EXPECT_EQ(*json, c.json);
  }
}

TEST_F(VerifySignatureCommand, UnreadableFilesFailWithTheSystemsText) {
  // The last path has a NUL byte in the middle. Cut off there it would name the missing yok.udf
  // and give error 2, so error 22 shows that the whole path was checked.
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {(dir_ / "yok.udf").string(), "No such file or directory (os error 2)"},
      {dir_.string(), "Is a directory (os error 21)"},
      {(dir_ / "yok.udf").string() + std::string(1, '\0') + "x", "Invalid argument (os error 22)"},
  };
  for (const auto& c : cases) {
    const auto json = tavrin_app::verify_signature_json(c.path);
    ASSERT_FALSE(json.ok());
    EXPECT_EQ(json.error(), c.error);
  }
}

}  // namespace
