// Attribute values and kept fragments come straight from files: every model
// helper takes any text without fault, and every value it reads writes back
// to text that reads to the same value.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "udf_model/background.h"
#include "udf_model/color.h"
#include "udf_model/document.h"
#include "udf_model/page_number.h"
#include "udf_model/tab_stop.h"
#include "udf_model/text.h"
#include "udf_model/value_text.h"

namespace {

// The same text goes to each helper independently. The round trips compare values, not spellings:
// the text is read, written and read again, so a writer may choose another form as long as it
// reads back equal. Calls whose result is cast to void are made only to see that they return.
void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace udf_model;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const auto color = Color::from_udf_int(text)) {
    // Both sides are compared as optionals, so a written colour that no longer reads counts as a
    // difference.
    require(Color::from_udf_int(color_to_udf_int(*color)) == color);
  }
  const auto stops = TabStop::parse_tab_set(text);
  require(TabStop::parse_tab_set(format_tab_set(stops)) == stops);
  if (const auto bits = page_number::parse(text)) require(page_number::parse(page_number::format(*bits)) == bits);
  if (const auto length = parse_length(text)) require(parse_length(format_number(*length)) == length);
  if (const auto length = parse_page_length(text)) require(parse_page_length(format_number(*length)) == length);
  (void)parse_alignment(text);
  (void)parse_offset(text);

  // Unescaping may only shorten: the five bytes of an escaped ampersand become one.
  require(xml_unescape(text).size() <= text.size());
  const std::string_view trimmed = trim_white_space(text);
  require(trim_white_space(trimmed) == trimmed);

  Document doc;
  doc.raw_extras.emplace_back(text);
  doc.extra_entries.push_back({"documentproperties.xml", {data, data + size}});
  (void)doc.uyap_web_id();
  (void)doc.uyap_sicil();
  (void)doc.document_property(text.substr(0, 8));

  // The first 16 bytes become four floats of any bit pattern, NaN included; the rest, possibly
  // empty, is the text.
  if (size >= 16) {
    float margins[4];
    std::memcpy(margins, data, sizeof margins);
    const auto attrs = build_bg_image_attrs(text.substr(16), "x", margins[0], margins[1], margins[2], margins[3]);
    require(attrs.has_value());
    for (const auto key : {bg_image::kLeftMargin, bg_image::kRightMargin, bg_image::kUpMargin, bg_image::kBottomMargin}) {
      const std::string& value = attrs->find(key)->second;
      // Digits only: a negative, fractional or NaN margin must not put a sign, a point or letters
      // into the attribute.
      require(!value.empty() && value.find_first_not_of("0123456789") == std::string::npos);
    }
  }
  return 0;
}
