/*
 * Resolves the agent's settings and provides the checks for their values. settings_from takes each
 * value from a lookup and falls back to the constant configured at build time, while settings()
 * runs it once over the process environment and keeps the result. Values are stored as found,
 * without validation, so code that uses them has to apply is_https_base_url, is_project_id or
 * is_api_key itself.
 */
#include "agent_core/settings.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>

#include "build_defaults.inc"

namespace agent_core {

Settings settings_from(const VariableLookup& variable) {
  auto pick = [&](std::string_view name, const char* configured) {
    std::optional<std::string> value = variable(name);
    // A variable that is set but empty still counts as a value, so it replaces the configured
    // default with an empty string.
    return value ? std::move(*value) : std::string(configured);
  };
  Settings s;
  s.update_base_url = pick("TAVRIN_UPDATE_BASE_URL", TAVRIN_BUILD_UPDATE_BASE_URL);
  s.update_public_key = pick("TAVRIN_UPDATE_PUBLIC_KEY", TAVRIN_BUILD_UPDATE_PUBLIC_KEY);
  s.firestore_base_url = pick("TAVRIN_FIRESTORE_BASE_URL", TAVRIN_BUILD_FIRESTORE_BASE_URL);
  s.firestore_project_id = pick("TAVRIN_FIRESTORE_PROJECT_ID", TAVRIN_BUILD_FIRESTORE_PROJECT_ID);
  s.firestore_api_key = pick("TAVRIN_FIRESTORE_API_KEY", TAVRIN_BUILD_FIRESTORE_API_KEY);
  s.ca_file = pick("TAVRIN_CA_FILE", TAVRIN_BUILD_CA_FILE);
  return s;
}

const Settings& settings() {
  // Initialised once, on the first call, even with several threads; later changes to the
  // environment are not seen.
  static const Settings read = settings_from([](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
  return read;
}

bool is_https_base_url(std::string_view text) {
  constexpr std::string_view kScheme = "https://";
  // Paths such as "/v1/projects/" are appended to this text, so a trailing slash would produce a
  // double one.
  if (!text.starts_with(kScheme) || text.size() == kScheme.size() || text.back() == '/') return false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || c == '?' || c == '#' || c == '@' || c == '\\') return false;
  }
  // The host must be one that libcurl reads as such (no empty host, no
  // stray brackets or colons).
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) return false;
  char* host = nullptr;
  if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return false;
  const bool has_host = host != nullptr && host[0] != '\0';
  // The host text is allocated by libcurl, so it is examined first and then released with
  // curl_free.
  curl_free(host);
  return has_host;
}

bool is_project_id(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

bool is_api_key(std::string_view text) {
  if (text.size() != 39) return false;
  for (const char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) {
      return false;
    }
  }
  return true;
}

std::string user_agent() { return "tavrin-agent/" + std::string(kCurrentVersion); }

}  // namespace agent_core
