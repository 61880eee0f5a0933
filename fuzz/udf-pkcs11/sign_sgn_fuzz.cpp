// Any bytes as sign.sgn: listed as signers, verified against a fixed
// content.xml in an archive of stored blocks (wholly, and for one
// certificate), checked and co-signed with a fixed certificate, and removed.
// Each ends in a value, never a fault; a valid answer names its signers; the
// check before co-signing agrees with co-signing; what co-signing writes
// lists the new signer; removal always leaves an unsigned file.
//
// Random bytes rarely reach past the outer structure, so an input whose
// first byte is odd is read as changes to a valid two-signer sign.sgn made
// at start-up: pairs of a 16-bit little-endian offset and a byte to XOR in.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "udf_pkcs11/cms.h"
#include "udf_pkcs11/verify.h"
#include "udf_pkcs11_testing/software_key.h"

namespace {

using Buffer = std::vector<std::uint8_t>;
using udf_pkcs11::testing::SoftwareKey;

const std::string kContent = "<template><content><![CDATA[Dava dilekçesi]]></content></template>";

void require(bool condition) {
  if (!condition) std::abort();
}

struct Fixture {
  Fixture() {
    const udf_pkcs11::der::Bytes content(reinterpret_cast<const std::uint8_t*>(kContent.data()), kContent.size());
    const auto clock = [] { return std::int64_t{1709647629}; };
    const SoftwareKey alice = SoftwareKey::generate_rsa(1024);
    const SoftwareKey bob = SoftwareKey::generate_rsa(1024);
    const Buffer one = udf_pkcs11::cms::sign_content(content, alice.certificate("Ayşe", Buffer{0x8F}), std::nullopt,
                                                     alice.signer(), clock)
                           .value();
    two = udf_pkcs11::cms::sign_content(content, bob.certificate("Bülent", Buffer{0x0A}), udf_pkcs11::der::Bytes(one),
                                        bob.signer(), clock)
              .value();
    cosigner.emplace(udf_pkcs11::Certificate::parse(bob.certificate("Cemil", Buffer{0x01, 0x02})).value());
    const auto attributes =
        udf_pkcs11::cms::signed_attributes(Buffer(32, 0xAB), *cosigner, clock()).value();
    signer_info = udf_pkcs11::cms::signer_info(*cosigner, attributes, Buffer(128, 0x55));
  }
  Buffer two;
  std::optional<udf_pkcs11::Certificate> cosigner;
  Buffer signer_info;
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

Buffer sign_sgn_of(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || (data[0] & 1) == 0) return Buffer(data, data + size);
  Buffer sgn = fixture().two;
  for (std::size_t i = 1; i + 2 < size; i += 3) {
    const std::size_t offset = (data[i] | data[i + 1] << 8) % sgn.size();
    sgn[offset] ^= data[i + 2];
  }
  return sgn;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Fixture& f = fixture();
  const Buffer sgn = sign_sgn_of(data, size);
  const Buffer udf = udf_pkcs11::testing::make_udf(kContent, sgn, 0);

  const auto signers = udf_pkcs11::verify::read_sign_sgn(udf);
  const auto status = udf_pkcs11::verify::verify_udf(udf);
  require(status.signed_);
  require(status.valid == status.error.empty());
  if (status.valid) require(!status.signers.empty() && !status.signer.empty());
  else require(status.signers.empty() && status.signer.empty());

  const auto one = udf_pkcs11::verify::verify_signer(udf, *f.cosigner);
  if (one.ok()) require(one->serial == "01:02");

  const auto cosigned = udf_pkcs11::cms::add_signer(sgn, *f.cosigner, f.signer_info);
  const auto checked = udf_pkcs11::cms::check_existing(sgn);
  // Co-signing fails past the check only for a signer already in the set.
  if (!checked.ok()) require(!cosigned.ok() && cosigned.error() == checked.error());
  if (cosigned.ok()) {
    const auto after = udf_pkcs11::verify::read_sign_sgn(udf_pkcs11::testing::make_udf(kContent, *cosigned, 0));
    bool listed = false;
    for (const auto& s : after) listed = listed || s.serial == "01:02";
    require(listed);
  }

  const auto removed = udf_pkcs11::verify::remove_sign_entry(udf);
  require(removed.ok());
  const auto unsigned_status = udf_pkcs11::verify::verify_udf(*removed);
  require(!unsigned_status.signed_ && unsigned_status.error.empty());
  return 0;
}
