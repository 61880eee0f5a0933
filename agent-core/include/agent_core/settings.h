// The settings the agent carries: the deployment's hosts, cloud project and
// keys. Each is given at configure time (a CMake cache value of the same
// name, empty by default) and can be replaced by the environment variable
// TAVRIN_<NAME> of the process. A step whose setting is unset or malformed
// is skipped with one log line and makes no request.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "agent_core/build_settings.h"

namespace agent_core {

struct Settings {
  std::string update_base_url;       // TAVRIN_UPDATE_BASE_URL
  std::string update_public_key;     // TAVRIN_UPDATE_PUBLIC_KEY
  std::string firestore_base_url;    // TAVRIN_FIRESTORE_BASE_URL
  std::string firestore_project_id;  // TAVRIN_FIRESTORE_PROJECT_ID
  std::string firestore_api_key;     // TAVRIN_FIRESTORE_API_KEY
  // A PEM file whose certificates alone are trusted for HTTPS; empty: the
  // system's certificate store.
  std::string ca_file;               // TAVRIN_CA_FILE
};

// A variable's value, or none when the variable is not set.
using VariableLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The configured values, each replaced by its variable when that is set
// (also when it is set to an empty text).
Settings settings_from(const VariableLookup& variable);

// The settings of this process, read from its environment on first use and
// kept: neither program changes its own environment, so this is the
// environment it was started with.
const Settings& settings();

// "https://" followed by a host (an optional port and path), without user
// name, query, fragment, white space or a trailing slash.
bool is_https_base_url(std::string_view text);

// Lower-case letters, digits and hyphens; not empty.
bool is_project_id(std::string_view text);

// 39 characters of letters, digits, "-" and "_".
bool is_api_key(std::string_view text);

// The user agent of every request: "tavrin-agent/" + the version.
std::string user_agent();

}  // namespace agent_core
