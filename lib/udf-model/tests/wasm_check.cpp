// Built only for the engine module: runs the model's value rules inside
// wasm32 (libc++, 32-bit offsets) and answers the source line of the first
// check that fails, or 0. The native tests hold the same cases, so both
// builds write the same file text.
#include <cstdint>
#include <limits>
#include <string>

#include "number_cases.h"
#include "udf_model/background.h"
#include "udf_model/document.h"
#include "udf_model/page_number.h"
#include "udf_model/text.h"
#include "udf_model/value_text.h"

#define CHECK(cond)               \
  do {                            \
    if (!(cond)) return __LINE__; \
  } while (0)

namespace {

using namespace udf_model;

int check_numbers() {
  for (const auto& c : udf_model_cases::kDoubleCases) CHECK(format_number(c.value) == c.text);
  for (const auto& c : udf_model_cases::kFloatCases) CHECK(format_number(c.value) == c.text);
  CHECK(thousandths(0.0005f) == 1 && thousandths(0.0004f) == 0);
  CHECK(thousandths(std::numeric_limits<float>::infinity()) == std::numeric_limits<std::int64_t>::max());
  CHECK(parse_length("1e39") == std::nullopt && parse_page_length("1e39") == 1e39);
  CHECK(parse_length("42.52") == 42.52f);
  return 0;
}

int check_offsets() {
  static_assert(sizeof(Offset) == 4, "the engine module has 32-bit offsets");
  static_assert(kMaxInlineOffset == 0x3FFFFFFFu);
  CHECK(parse_offset("4294967295") == 4294967295u);
  CHECK(parse_offset("4294967296") == std::nullopt);
  CHECK(offset_end(4294967295u, 1) == 4294967295u);
  return 0;
}

int check_values() {
  CHECK(Color::from_udf_int(" -16777216 ") == Color::black());
  CHECK(Color::from_udf_int("9223372036854775807") == Color::white());
  CHECK(Color::from_udf_int("9223372036854775808") == std::nullopt);
  CHECK(color_to_udf_int(Color(0x123456)) == "-15584170");
  const auto stops = TabStop::parse_tab_set("36:1:2, 42.52:3:256,x,inf");
  CHECK(stops.size() == 2 && stops[1] == (TabStop{42.52f, 0, 0}));
  CHECK(format_tab_set(stops) == "36:1:2,42.52:0:0");
  CHECK(page_number::parse("BSP32_4294967295") == 4294967295u);
  CHECK(page_number::parse("BSP32_4294967296") == std::nullopt);
  CHECK(page_number::format(7) == "BSP32_7");
  CHECK(xml_unescape("&amp;lt;&lt;") == "&lt;<");
  CHECK(trim_white_space("\u3000x\u00A0") == "x");
  const auto bg = build_bg_image_attrs("", " abc ", 1, -1, 127, 1e30f);
  CHECK(bg && bg->at("bgImageData") == "abc" && bg->at("bgImageLeftMargin") == "28" &&
        bg->at("bgImageRigtMargin") == "0" && bg->at("bgImageUpMargin") == "3599" &&
        bg->at("bgImageBottomMargin").size() == 32);
  return 0;
}

int check_document() {
  Document doc = Document::blank();
  doc.raw_extras.push_back("<webID uid=\"1\" id=\"42\"/>");
  std::string props = "<entry key=\"uyapsicil\">7 &amp; 8</entry>";
  doc.extra_entries.push_back({"documentproperties.xml", {props.begin(), props.end()}});
  CHECK(doc.uyap_web_id() == "42");
  CHECK(doc.uyap_sicil() == "7 & 8");
  Document copy = doc;
  CHECK(copy == doc);
  copy.elements[0].paragraph()->attrs["Ölçü"] = "1";
  copy.elements[0].paragraph()->attrs["Z"] = "1";
  CHECK(copy != doc && copy.elements[0].paragraph()->attrs.begin()->first == "Z");
  return 0;
}

}  // namespace

// Called explicitly, as the engine module does, so that the linker does not
// wrap exports in the WASI command start-up and exit code (which writes to
// file descriptors).
extern "C" void __wasm_call_ctors(void);

extern "C" __attribute__((export_name("udf_model_check"))) int udf_model_check() {
  __wasm_call_ctors();
  for (int (*check)() : {check_numbers, check_offsets, check_values, check_document}) {
    if (const int line = check()) return line;
  }
  return 0;
}
