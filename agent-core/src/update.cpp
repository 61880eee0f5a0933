/*
 * Decides whether the server offers a newer, correctly signed version. fetch_manifest checks the
 * settings, downloads a JSON manifest, reads its members, compares versions and last verifies the
 * signature; an empty optional means there is nothing to offer, an error that the check failed.
 * check reduces both to no offer, and save_update_info writes an offer to the data folder as a
 * separate step. The overloads without settings use the process-wide ones.
 */
#include "agent_core/update.h"

#include <nlohmann/json.hpp>

#include "agent_core/atomic_write.h"
#include "agent_core/folders.h"
#include "agent_core/http_client.h"
#include "agent_core/log.h"
#include "agent_core/security.h"
#include "files.h"
#include "json_text.h"

namespace agent_core::update {
namespace {

// The largest value, so that a release ranks above its own pre-releases: 1.0.0 is newer than
// 1.0.0-rc.32.
constexpr std::uint64_t kNoPreRelease = ~std::uint64_t{0};

std::uint64_t core_part(std::string_view piece) {
  return detail::parse_unsigned(detail::trim_space(piece)).value_or(0);
}

// The parser's description without its library prefix; the bytes it quotes
// from the answer are cut and escaped like all server text.
std::string parser_text(std::string what) {
  if (what.starts_with("[json.exception.")) {
    // Cuts through the closing bracket and the space after it; without that pair the text stays
    // whole.
    const std::size_t end = what.find("] ");
    if (end != std::string::npos) what.erase(0, end + 2);
  }
  constexpr std::string_view kQuoted = "last read: '";
  const std::size_t quoted = what.find(kQuoted);
  if (quoted == std::string::npos) return detail::excerpt(what, 256);
  std::string token = what.substr(quoted + kQuoted.size());
  // The closing quote is taken off before the cut and put back after it, so a token shortened to
  // the limit still ends in a quote.
  if (token.ends_with('\'')) token.pop_back();
  return detail::excerpt(std::string_view(what).substr(0, quoted + kQuoted.size()), 256) +
         detail::excerpt(token, 64) + "'";
}

// Logs a skipped or failed step and answers it as the error.
base::Result<std::optional<UpdateInfo>> logged_error(std::string text) {
  log::write(text);
  return base::Err{std::move(text)};
}

std::string string_member(const nlohmann::json& manifest, const char* name) {
  const auto found = manifest.find(name);
  return found != manifest.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool has_string_member(const nlohmann::json& manifest, const char* name) {
  const auto found = manifest.find(name);
  return found != manifest.end() && found->is_string();
}

}  // namespace

VersionKey parse_version(std::string_view text) {
  text = detail::trim_space(text);
  while (text.starts_with('v')) text.remove_prefix(1);

  VersionKey key;
  const std::size_t dash = text.find('-');
  const std::string_view core = text.substr(0, dash);
  std::uint64_t* const parts[] = {&key.major, &key.minor, &key.patch};
  std::size_t start = 0;
  for (std::uint64_t* part : parts) {
    if (start > core.size()) break;
    const std::size_t dot = core.find('.', start);
    *part = core_part(core.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }

  if (dash == std::string_view::npos) {
    key.pre_rank = kNoPreRelease;
    key.pre_number = kNoPreRelease;
    return key;
  }
  const std::string_view pre = text.substr(dash + 1);
  std::string lower(pre);
  // Only the copy used for the rank is lowered, so RC and rc rank alike; bytes outside A to Z stay
  // as they are.
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower.starts_with("rc")) {
    key.pre_rank = 3;
  } else if (lower.starts_with("beta")) {
    key.pre_rank = 2;
  } else if (lower.starts_with("alpha")) {
    key.pre_rank = 1;
  }
  std::size_t piece_start = 0;
  // The first piece that is a number becomes pre_number: rc.32 splits into rc and 32. Comparing
  // numbers puts rc.9 before rc.32, which comparing text would reverse.
  while (piece_start <= pre.size()) {
    const std::size_t end = pre.find_first_of(".-", piece_start);
    const std::string_view piece =
        pre.substr(piece_start, end == std::string_view::npos ? std::string_view::npos : end - piece_start);
    if (const auto number = detail::parse_unsigned(piece)) {
      key.pre_number = *number;
      break;
    }
    if (end == std::string_view::npos) break;
    piece_start = end + 1;
  }
  return key;
}

bool is_newer(std::string_view a, std::string_view b) { return parse_version(a) > parse_version(b); }

// Builds the exact bytes the signature covers. The version goes in unchanged, while the hash is
// lowered so that either case of its hex digits verifies. A change here invalidates existing
// signatures.
std::string signed_message(std::string_view version, std::string_view sha256) {
  std::string message = "tavrin-latest:";
  message += version;
  message += ':';
  for (const char c : sha256) message += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return message;
}

bool manifest_signature_ok(const UpdateInfo& offer, std::string_view public_key_base64) {
  // Whitespace around the signature is dropped, but not inside it. A missing signature arrives
  // here as an empty string and is refused without a verification.
  const std::string_view sig = detail::trim_space(offer.sig);
  if (sig.empty()) return false;
  return security::verify_signature(public_key_base64, signed_message(offer.version, offer.sha256), sig);
}

bool manifest_signature_ok(const UpdateInfo& offer) {
  return manifest_signature_ok(offer, settings().update_public_key);
}

// Skipped checks, bad HTTP statuses and rejected signatures are logged here; client, transport and
// parse failures are only returned.
base::Result<std::optional<UpdateInfo>> fetch_manifest(const Settings& settings) {
  if (settings.update_base_url.empty()) {
    return logged_error("güncelleme denetimi atlandı: UPDATE_BASE_URL ayarlı değil");
  }
  if (!is_https_base_url(settings.update_base_url)) {
    return logged_error("güncelleme denetimi atlandı: UPDATE_BASE_URL bir https:// adresi değil");
  }
  // Checked before the request, because without a key no newer offer could be accepted.
  if (settings.update_public_key.empty()) {
    return logged_error("güncelleme denetimi atlandı: UPDATE_PUBLIC_KEY ayarlı değil");
  }

  auto client = http_client(8, settings);
  if (!client.ok()) return base::Err{"istemci kurulamadı: " + client.error()};
  auto response = client->get(settings.update_base_url + "/tavrin/latest.json", {"Cache-Control: no-cache"},
                              kMaxManifestBytes);
  if (!response.ok()) return base::Err{"sunucuya ulaşılamadı: " + response.error()};
  if (response->status < 200 || response->status > 299) {
    return logged_error("güncelleme manifesti erişilemedi: HTTP " + std::to_string(response->status));
  }
  // An answer over the limit is refused before parsing, as its body may be incomplete.
  if (response->body_over_limit) {
    return base::Err{"manifest okunamadı: yanıt " + std::to_string(kMaxManifestBytes) + " baytı aşıyor"};
  }

  nlohmann::json manifest;
  try {
    manifest = nlohmann::json::parse(response->body);
  } catch (const nlohmann::json::exception& error) {
    return base::Err{"manifest okunamadı: " + parser_text(error.what())};
  }
  // A version or url of another type counts as missing. The other members fall back to an empty
  // string, so a numeric sig fails later as an invalid signature.
  if (!manifest.is_object() || !has_string_member(manifest, "version")) return base::Err{"manifestte sürüm yok"};
  if (!has_string_member(manifest, "url")) return base::Err{"manifestte adres yok"};
  UpdateInfo offer{string_member(manifest, "version"), string_member(manifest, "url"),
                   string_member(manifest, "sha256"), string_member(manifest, "notes"),
                   string_member(manifest, "sig")};

  // Comes before the signature check, so an older or equal version is a quiet success even when
  // its signature is bad. For a newer one the signature decides.
  if (offer.url.empty() || !is_newer(offer.version, kCurrentVersion)) return std::optional<UpdateInfo>{};
  if (!manifest_signature_ok(offer, settings.update_public_key)) {
    log::write("güncelleme manifesti REDDEDİLDİ: imza geçersiz (sürüm " + detail::excerpt(offer.version) + ")");
    return base::Err{"manifest imzası geçersiz"};
  }
  return std::optional<UpdateInfo>{std::move(offer)};
}

base::Result<std::optional<UpdateInfo>> fetch_manifest() { return fetch_manifest(settings()); }

std::optional<UpdateInfo> check(const Settings& settings) {
  auto fetched = fetch_manifest(settings);
  // The reason is dropped here; callers that need it use fetch_manifest.
  if (!fetched.ok()) return std::nullopt;
  return std::move(*fetched);
}

std::optional<UpdateInfo> check() { return check(settings()); }

void save_update_info(const UpdateInfo& offer) {
  const std::pair<const char*, const std::string*> members[] = {
      {"version", &offer.version}, {"url", &offer.url},  {"sha256", &offer.sha256},
      {"notes", &offer.notes},     {"sig", &offer.sig},
  };
  std::string text = "{\n";
  for (const auto& [name, value] : members) {
    text += "  \"";
    text += name;
    text += "\": ";
    // A value that is not valid UTF-8 ends the save before anything is written, so an earlier
    // update.json stays as it was.
    if (!detail::append_json_string(text, *value)) {
      log::write(std::string("update.json serilestirilemedi: ") + name + " gecerli UTF-8 degil");
      return;
    }
    // Compares pointers, not text, which works because name is the very pointer stored in the
    // array. The last member gets no comma.
    text += name == members[4].first ? "\n" : ",\n";
  }
  text += '}';
  const auto written = write_atomic((data_dir() / "update.json").string(), text, 0600);
  if (!written.ok()) log::write("update.json yazilamadi: " + written.error());
}

}  // namespace agent_core::update
