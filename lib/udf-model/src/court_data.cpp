// Court-system data a document carries outside its typed fields: entries of
// the kept `documentproperties.xml` and the web id of a kept `webID` element.
// Both are found by plain text search, as the court system writes them.
#include <algorithm>

#include "base/utf8.h"
#include "udf_model/document.h"
#include "udf_model/text.h"

namespace udf_model {
namespace {

constexpr std::string_view kPropertiesEntry = "documentproperties.xml";
constexpr std::string_view kWebIdTag = "<webID";

std::optional<std::string> non_empty(std::optional<std::string> value) {
  if (value && value->empty()) return std::nullopt;
  return value;
}

// The value of the first `id` attribute in `tag` (the text of a start tag
// after its name): an "id" preceded by white space, then "=" and a quoted
// value, white space allowed around the "=".
std::optional<std::string> id_attribute(std::u32string_view tag) {
  const auto skip_space = [&](std::size_t i) {
    while (i < tag.size() && is_white_space(tag[i])) ++i;
    return i;
  };
  for (std::size_t at = tag.find(U"id"); at != std::u32string_view::npos;
       at = tag.find(U"id", at + 1)) {
    if (at == 0 || !is_white_space(tag[at - 1])) continue;
    std::size_t i = skip_space(at + 2);
    if (i == tag.size() || tag[i] != U'=') continue;
    i = skip_space(i + 1);
    if (i == tag.size()) return std::nullopt;
    const char32_t quote = tag[i];
    if (quote != U'"' && quote != U'\'') continue;
    const std::size_t close = tag.find(quote, i + 1);
    if (close == std::u32string_view::npos) return std::nullopt;
    return xml_unescape(base::encode_utf8(tag.substr(i + 1, close - i - 1)));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> Document::document_property(std::string_view key) const {
  const auto entry = std::find_if(extra_entries.begin(), extra_entries.end(),
                                  [](const ArchiveEntry& e) { return e.name == kPropertiesEntry; });
  if (entry == extra_entries.end()) return std::nullopt;
  const std::string_view xml(reinterpret_cast<const char*>(entry->bytes.data()), entry->bytes.size());
  if (!base::is_valid_utf8(xml)) return std::nullopt;

  std::string needle = "key=\"";
  needle += key;
  needle += "\">";
  const std::size_t found = xml.find(needle);
  if (found == std::string_view::npos) return std::nullopt;
  const std::size_t value_start = found + needle.size();
  const std::size_t value_end = xml.find('<', value_start);
  if (value_end == std::string_view::npos) return std::nullopt;
  return xml_unescape(xml.substr(value_start, value_end - value_start));
}

std::optional<std::string> Document::uyap_sicil() const {
  return non_empty(document_property("uyapsicil"));
}

std::optional<std::string> Document::uyap_verification_code() const {
  return non_empty(document_property("uyapdogrulamakodu"));
}

std::optional<std::string> Document::uyap_web_id() const {
  // Only the first element named exactly "webID" counts.
  for (const std::string& extra : raw_extras) {
    if (!std::string_view(extra).starts_with(kWebIdTag)) continue;
    const std::string_view after_name = std::string_view(extra).substr(kWebIdTag.size());
    if (after_name.empty()) continue;
    std::size_t pos = 0;
    const char32_t next = base::next_scalar(after_name, pos);
    if (!is_white_space(next) && next != U'/' && next != U'>') continue;
    // ">" is ASCII, so cutting the bytes there keeps whole characters.
    const std::u32string tag = base::decode_utf8(after_name.substr(0, after_name.find('>')));
    return non_empty(id_attribute(tag));
  }
  return std::nullopt;
}

}  // namespace udf_model
