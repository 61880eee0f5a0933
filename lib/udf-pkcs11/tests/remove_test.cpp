// Taking the signatures off a file: what stays (every other entry, its
// order, name and bytes), what the rewritten entries carry, and the archive
// failures by their step.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "kit.h"
#include "udf_pkcs11/cms.h"
#include "udf_pkcs11/verify.h"
#include "udf_pkcs11_testing/software_key.h"
#include "zip/archive.h"

namespace {

using namespace sig_test;
using udf_pkcs11::verify::remove_sign_entry;

using Entries = std::vector<std::pair<std::string, std::string>>;

// An archive of the entries, in order, dated 2024-03-05 12:00 with mode
// 0100600, so that the rewrite shows in every header.
Buffer archive_of(const Entries& entries) {
  zip::ArchiveWriter writer;
  zip::EntryOptions options;
  options.dos_date = static_cast<std::uint16_t>(((2024 - 1980) << 9) | (3 << 5) | 5);
  options.dos_time = static_cast<std::uint16_t>(12 << 11);
  options.unix_mode = 0100600;
  options.level = 0;
  for (const auto& [name, data] : entries) EXPECT_TRUE(writer.add(name, bytes_of(data), options).ok());
  return writer.finish().value();
}

Entries entries_of(const Buffer& udf) {
  auto archive = zip::Archive::open(udf).value();
  Entries out;
  for (std::size_t i = 0; i < archive.size(); ++i) {
    const zip::Entry& e = archive.entry(i);
    EXPECT_EQ(e.method, zip::kMethodDeflated) << e.name;
    EXPECT_EQ(e.dos_date, zip::kDosDate1980) << e.name;
    EXPECT_EQ(e.dos_time, 0) << e.name;
    EXPECT_EQ(e.external_attributes >> 16, 0100644u) << e.name;
    const Buffer data = archive.read(i).value();
    out.emplace_back(e.name, std::string(data.begin(), data.end()));
  }
  return out;
}

std::string signature() {
  const auto key = udf_pkcs11::testing::SoftwareKey::load_pem(Pki::get().key("alice").path);
  const Buffer one = udf_pkcs11::cms::sign_content(bytes_of(kContentXml), cert("alice").der, std::nullopt,
                                                   key.signer()).value();
  const auto bob = udf_pkcs11::testing::SoftwareKey::load_pem(Pki::get().key("bob").path);
  const Buffer two =
      udf_pkcs11::cms::sign_content(bytes_of(kContentXml), cert("bob").der, udf_pkcs11::der::Bytes(one), bob.signer())
          .value();
  return std::string(two.begin(), two.end());
}

TEST(RemoveSignEntry, KeepsEveryOtherEntryAsItWas) {
  const std::string sgn = signature();
  const Entries others = {{"content.xml", kContentXml}, {"documentproperties.xml", "<properties/>"},
                          {"resimler/1.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)}, {"boş", ""}};
  const struct {
    const char* what;
    Entries entries;
  } cases[] = {
      {"two signers last", {others[0], others[1], others[2], others[3], {"sign.sgn", sgn}}},
      {"in the middle and twice", {others[0], {"sign.sgn", sgn}, others[1], others[2], {"sign.sgn", "x"}, others[3]}},
      {"unsigned: rewritten all the same", others},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto removed = remove_sign_entry(archive_of(c.entries));
    ASSERT_TRUE(removed.ok()) << removed.error();
    EXPECT_EQ(entries_of(*removed), others);
    const auto status = udf_pkcs11::verify::verify_udf(*removed);
    EXPECT_FALSE(status.signed_);
    EXPECT_FALSE(status.valid);
    EXPECT_EQ(status.error, "");
  }
}

// Flips the general-purpose flags or the method of the entry named `name`
// in its local and central headers.
Buffer patched(Buffer zip, const std::string& name, std::size_t local_offset, std::size_t central_offset,
               std::uint8_t value) {
  for (std::size_t i = 0; i + 46 < zip.size(); ++i) {
    const bool local = zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 3 && zip[i + 3] == 4;
    const bool central = zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 1 && zip[i + 3] == 2;
    const std::size_t name_at = local ? i + 30 : i + 46;
    if ((local || central) && std::string(zip.begin() + static_cast<std::ptrdiff_t>(name_at),
                                          zip.begin() + static_cast<std::ptrdiff_t>(name_at + name.size())) == name)
      zip[i + (local ? local_offset : central_offset)] = value;
  }
  return zip;
}

TEST(RemoveSignEntry, FailuresNameTheirStep) {
  const Entries entries = {{"content.xml", kContentXml}, {"a.xml", "<a/>"}, {"sign.sgn", signature()}};
  const Buffer good = archive_of(entries);
  // Stored entries: the CRC of a.xml sits in both headers; its data is the
  // text itself.
  Buffer bad_data = good;
  const std::string needle = "<a/>";
  const auto at = std::search(bad_data.begin(), bad_data.end(), needle.begin(), needle.end());
  ASSERT_NE(at, bad_data.end());
  at[1] = 'b';
  // sign.sgn is the last entry: its data ends where the central directory
  // begins.
  Buffer bad_signature = good;
  const std::string central = "PK\x01\x02";
  const auto directory = std::search(bad_signature.begin(), bad_signature.end(), central.begin(), central.end());
  ASSERT_NE(directory, bad_signature.end());
  directory[-10] ^= 0xFF;

  const struct {
    const char* what;
    Buffer udf;
    std::string error;  // empty: removed
  } cases[] = {
      {"not a ZIP", bytes_of("ZIP değil"), "UDF ZIP açılamadı: ZIP dizin sonu kaydı bulunamadı"},
      {"an encrypted entry", patched(good, "a.xml", 6, 8, 0x01), "zip girdi okunamadı: şifreli girdi desteklenmiyor"},
      {"an unknown method", patched(good, "a.xml", 8, 10, 12), "zip girdi okunamadı: desteklenmeyen sıkıştırma yöntemi 12"},
      {"data failing its CRC", bad_data, "zip içerik kopyalanamadı: CRC-32 sağlaması tutmuyor"},
      // A damaged sign.sgn is not read at all: the user can remove it.
      {"a damaged sign.sgn", bad_signature, ""},
      {"an encrypted sign.sgn", patched(good, "sign.sgn", 6, 8, 0x01), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto removed = remove_sign_entry(c.udf);
    if (c.error.empty()) {
      ASSERT_TRUE(removed.ok()) << removed.error();
      EXPECT_EQ(entries_of(*removed), (Entries{entries[0], entries[1]}));
    } else {
      ASSERT_FALSE(removed.ok());
      EXPECT_EQ(removed.error(), c.error);
    }
  }
}

}  // namespace
