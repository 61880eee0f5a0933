// The signed update feed, the order of version texts and the update offer
// file update.json.
//
// The maker publishes the newest release as a small JSON manifest at
// <update host>/tavrin/latest.json, signed with Ed25519. Nothing is
// downloaded or run: an offer that is newer than this build and correctly
// signed is written to update.json in the data folder, where the editor's
// reminder finds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "agent_core/settings.h"
#include "base/result.h"

namespace agent_core::update {

// An update offer.
struct UpdateInfo {
  std::string version;  // as the manifest gives it
  std::string url;      // the download page, as the manifest gives it
  std::string sha256;   // digest of the release file as published; signed, never compared
  std::string notes;    // release notes; carried only
  std::string sig;      // base64 Ed25519 signature over signed_message(version, sha256)

  bool operator==(const UpdateInfo&) const = default;
};

// The comparable form of a version text, compared field by field. A
// version without a pre-release part has the largest value in both
// pre-release fields, so a release ranks above each of its pre-releases.
struct VersionKey {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::uint64_t pre_rank = 0;    // "alpha" 1, "beta" 2, "rc" 3, any other 0
  std::uint64_t pre_number = 0;  // the first number among the pre-release's pieces

  auto operator<=>(const VersionKey&) const = default;
};

// Never fails: white space around the text and leading "v"s are dropped;
// the core before the first "-" gives major, minor and patch (a missing or
// unreadable part, or one beyond 64 bits, is 0); the part after that "-"
// is the pre-release, ranked by its lower-case start, numbered by the first
// of its "."- or "-"-separated pieces that is a number.
VersionKey parse_version(std::string_view text);

// Whether `a` orders strictly after `b`.
bool is_newer(std::string_view a, std::string_view b);

// "tavrin-latest:" + version (untouched) + ":" + sha256 with A-Z lowered.
std::string signed_message(std::string_view version, std::string_view sha256);

// The offer's signature (trimmed; empty is invalid) over its signed
// message, checked with the feed's public key.
bool manifest_signature_ok(const UpdateInfo& offer, std::string_view public_key_base64);
bool manifest_signature_ok(const UpdateInfo& offer);

// One HTTPS request for the manifest (8 s time-out). An offer when its
// version is newer than this build's, its url is not empty and its
// signature verifies; none when the version is not newer or the url is
// empty (the signature is then not looked at); otherwise the error text:
//   "güncelleme denetimi atlandı: …"  a setting is unset or malformed (logged, no request)
//   "istemci kurulamadı: …"           the client could not be made
//   "sunucuya ulaşılamadı: …"         no connection, TLS failure, time-out
//   "güncelleme manifesti erişilemedi: HTTP <status>"   (logged too)
//   "manifest okunamadı: …"           not JSON, or more than 64 KiB
//   "manifestte sürüm yok", "manifestte adres yok"
//   "manifest imzası geçersiz"        (after a log line naming the version)
base::Result<std::optional<UpdateInfo>> fetch_manifest(const Settings& settings);
base::Result<std::optional<UpdateInfo>> fetch_manifest();

// fetch_manifest with every error turned into no offer.
std::optional<UpdateInfo> check(const Settings& settings);
std::optional<UpdateInfo> check();

// Writes the offer to update.json in the data folder, atomically: indented
// JSON, members in the order above, no line end after the closing brace. A
// failure goes to agent.log only.
void save_update_info(const UpdateInfo& offer);

inline constexpr std::size_t kMaxManifestBytes = 64 << 10;

}  // namespace agent_core::update
