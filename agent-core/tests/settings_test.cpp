#include "agent_core/settings.h"

#include <gtest/gtest.h>

#include <map>

namespace {
using agent_core::Settings;

TEST(Settings, EnvironmentReplacesEachConfiguredValue) {
  const Settings configured = agent_core::settings_from([](std::string_view) { return std::nullopt; });
  const std::map<std::string, std::string, std::less<>> variables = {
      {"TAVRIN_UPDATE_BASE_URL", "https://guncelleme.example"},
      {"TAVRIN_UPDATE_PUBLIC_KEY", "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo="},
      {"TAVRIN_FIRESTORE_BASE_URL", "https://firestore.example"},
      {"TAVRIN_FIRESTORE_PROJECT_ID", "tavrin-test"},
      {"TAVRIN_FIRESTORE_API_KEY", ""},
      {"TAVRIN_CA_FILE", "/etc/ssl/test.pem"},
      {"TAVRIN_CURRENT_VERSION", "99.0.0"},
  };
  const auto lookup = [&](std::string_view name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
  const Settings s = agent_core::settings_from(lookup);
  EXPECT_EQ(s.update_base_url, "https://guncelleme.example");
  EXPECT_EQ(s.update_public_key, "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=");
  EXPECT_EQ(s.firestore_base_url, "https://firestore.example");
  EXPECT_EQ(s.firestore_project_id, "tavrin-test");
  EXPECT_EQ(s.firestore_api_key, "") << "a variable set to empty replaces the value too";
  EXPECT_EQ(s.ca_file, "/etc/ssl/test.pem");

  // Only one value for a given name; the version has none at all.
  const auto only_key = [](std::string_view name) -> std::optional<std::string> {
    if (name == "TAVRIN_FIRESTORE_API_KEY") return "x";
    return std::nullopt;
  };
  Settings expected = configured;
  expected.firestore_api_key = "x";
  const Settings one = agent_core::settings_from(only_key);
  EXPECT_EQ(one.update_base_url, expected.update_base_url);
  EXPECT_EQ(one.firestore_api_key, "x");
  EXPECT_EQ(agent_core::kCurrentVersion, "1.0.0-rc.32");
  EXPECT_EQ(agent_core::user_agent(), "tavrin-agent/1.0.0-rc.32");
}

TEST(Settings, FormsOfTheValues) {
  const std::pair<const char*, bool> urls[] = {
      {"https://guncelleme.example", true},
      {"https://127.0.0.1:8443", true},
      {"https://[::1]:8443/on-ek", true},
      {"https://guncelleme.example/", false},
      {"http://guncelleme.example", false},
      {"HTTPS://guncelleme.example", false},
      {"https://", false},
      {"https://:443", false},
      {"https://kullanici@guncelleme.example", false},
      {"https://guncelleme.example?key=1", false},
      {"https://guncelleme.example#x", false},
      {"https://guncelleme .example", false},
      {" https://guncelleme.example", false},
      {"https://güncelleme.example", false},
      {"", false},
  };
  for (const auto& [text, ok] : urls) EXPECT_EQ(agent_core::is_https_base_url(text), ok) << text;

  for (const auto& [text, ok] : std::initializer_list<std::pair<const char*, bool>>{
           {"tavrin-prod-1", true}, {"", false}, {"Tavrin", false}, {"tavrin_prod", false}, {"tavrin prod", false}}) {
    EXPECT_EQ(agent_core::is_project_id(text), ok) << text;
  }
  const std::string key(39, 'A');
  EXPECT_TRUE(agent_core::is_api_key(key));
  EXPECT_TRUE(agent_core::is_api_key("AIzaSyA-1234567890_abcdefghijklmnopqrst"));
  EXPECT_FALSE(agent_core::is_api_key(key + "A"));
  EXPECT_FALSE(agent_core::is_api_key(key.substr(1)));
  EXPECT_FALSE(agent_core::is_api_key(key.substr(1) + "="));
}

}  // namespace
