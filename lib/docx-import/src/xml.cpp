/*
 * Gives the converters a simplified view of a document part. Events are pulled one at a time, and
 * elements that is_formatting_change picks out are dropped with all their content. Names are
 * matched without their prefix, and attribute values come back decoded and as valid UTF-8.
 */
#include "docx_import/xml.h"

#include <cmath>

#include "base/number_text.h"
#include "base/utf8.h"
#include "names.h"
#include "xml/text.h"

namespace docx_import {
namespace {

using detail::is_formatting_change;
using detail::local_part;

std::string valid_utf8(std::string text) {
  // The parser is told not to check the encoding, so text is repaired here, when it is handed out.
  if (base::is_valid_utf8(text)) return text;
  return base::encode_utf8(base::decode_utf8(text));
}

constexpr xml::Options kPartOptions{
    .trim_text = false,
    .check_utf8 = false,
    .allow_unclosed_at_end = false,
};

}  // namespace

PartReader::PartReader(std::string_view xml) : reader_(xml, kPartOptions) {}

base::Result<xml::Event> PartReader::next() {
  for (;;) {
    xml::Event e = TRY(reader_.next());
    if ((e.kind == xml::EventKind::start_tag || e.kind == xml::EventKind::empty_tag) &&
        is_formatting_change(local_part(e.name))) {
      // A self-closing tag has no content; skipping there would swallow the element after it.
      if (e.kind == xml::EventKind::start_tag) TRY(reader_.skip_element());
      continue;
    }
    return e;
  }
}

base::Status<> PartReader::skip_element() {
  TRY(reader_.skip_element());
  return base::ok_status;
}

std::string local_name(std::string_view qualified) { return valid_utf8(std::string(local_part(qualified))); }

bool is(const xml::Event& tag, std::string_view name) { return local_part(tag.name) == name; }

std::optional<std::string> attr(const xml::Event& tag, std::string_view name) {
  for (const xml::Attribute& a : tag.attributes) {
    if (local_part(a.name) != name) continue;
    // The reader has checked every reference, so decoding cannot fail.
    if (a.raw_value.find('&') == std::string_view::npos) return valid_utf8(std::string(a.raw_value));
    return valid_utf8(xml::decode(a.raw_value));
  }
  return std::nullopt;
}

std::optional<float> parse_number(std::string_view text) {
  const std::optional<float> value = base::parse_f32(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

NumberAttr number_attr(const xml::Event& tag, std::string_view name) {
  const std::optional<std::string> text = attr(tag, name);
  if (!text) return {};
  // Present without a value means malformed, which callers can treat differently from absent.
  return {true, parse_number(*text)};
}

}  // namespace docx_import
