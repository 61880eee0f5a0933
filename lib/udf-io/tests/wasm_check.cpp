// Built only for the engine module: reads and writes UDF files inside
// wasm32 (libc++, 32-bit offsets, the module's stack and limits) and answers
// the source line of the first check that fails, or 0.
#include <cstdint>
#include <string>

#include "udf_io/read.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"

#define CHECK(cond)               \
  do {                            \
    if (!(cond)) return __LINE__; \
  } while (0)

namespace {

using udf_io::UdfError;
using udf_model::Document;

std::string content(const std::string& elements) {
  return "<template format_id=\"1.8\"><content><![CDATA[ab\n]]></content><elements>" + elements +
         "</elements></template>";
}

int check_round_trip() {
  udf_model::testing::GeneratorOptions options;
  options.seed = 11;
  options.body_chars = 6000;
  options.unknown_nodes = true;
  options.awkward_values = true;
  const Document doc = udf_model::testing::generate_document(options);
  const auto first = udf_io::write::write_udf(doc);
  CHECK(first.ok());
  const auto read = udf_io::parse_udf(*first);
  CHECK(read.ok());
  CHECK(read->text.size() == doc.text.size());
  CHECK(read->extra_entries == doc.extra_entries);
  const auto second = udf_io::write::write_udf(*read);
  CHECK(second.ok() && *second == *first);
  const auto fast = udf_io::write::write_udf_fast(*read);
  CHECK(fast.ok() && *udf_io::parse_udf(*fast) == *read);
  return 0;
}

int check_blank_bytes() {
  CHECK(udf_io::write::write_content_xml(Document::blank()) ==
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<template format_id=\"1.8\">\n"
        "<content><![CDATA[\n]]></content>\n"
        "<properties><pageFormat mediaSizeName=\"1\" leftMargin=\"42.52\" rightMargin=\"42.52\" "
        "topMargin=\"42.52\" bottomMargin=\"42.52\" paperOrientation=\"1\" headerFOffset=\"20\" "
        "footerFOffset=\"20\" /></properties>\n"
        "<elements resolver=\"hvl-default\">\n"
        "<paragraph><content startOffset=\"0\" length=\"1\" /></paragraph>\n</elements>\n"
        "<styles><style name=\"default\" /><style name=\"hvl-default\" family=\"Times New Roman\" size=\"12\" />"
        "</styles>\n</template>\n");
  return 0;
}

int check_offsets() {
  static_assert(sizeof(udf_model::Offset) == 4, "the engine module has 32-bit offsets");
  const auto doc = udf_io::parse_content_xml(
      content("<paragraph><content startOffset=\"4294967295\" length=\"4294967296\"/></paragraph>"));
  CHECK(doc.ok());
  const auto& run = *doc->elements[0].paragraph()->inlines[0].run();
  CHECK(run.start == 0x3FFFFFFFu);
  CHECK(run.length == 0 && run.attrs.at("length") == "4294967296");
  CHECK(!doc->trailing_terminator);  // the capped run reaches past the text
  return 0;
}

// Sixty-four levels of blocks read within the module's stack; one more is
// the reader's own error.
int check_depth() {
  std::string open, close;
  for (int i = 0; i < 64; ++i) {
    open += "<b>";
    close += "</b>";
  }
  CHECK(udf_io::parse_content_xml(content(open + close)).ok());
  const auto deep = udf_io::parse_content_xml(content(open + "<b></b>" + close));
  CHECK(!deep.ok() && deep.error().kind == UdfError::Kind::Xml);
  CHECK(deep.error().message == "belge fazla iç içe geçmiş (derinlik > 64) \u2014 bozuk dosya olabilir");
  return 0;
}

int check_errors() {
  const std::uint8_t junk[] = {'P', 'K', 5, 6, 0};
  const auto not_zip = udf_io::parse_udf(junk);
  CHECK(!not_zip.ok() && not_zip.error().kind == UdfError::Kind::Container);
  const auto format = udf_io::parse_content_xml("<template format_id=\"1.6\"></template>");
  CHECK(!format.ok() && format.error() == UdfError::unsupported_format("1.6"));
  CHECK(format.error().debug() == "UnsupportedFormat(\"1.6\")");
  CHECK(udf_io::kZipLimits.max_entry_size < zip::kDefaultLimits.max_entry_size);
  return 0;
}

}  // namespace

// Called explicitly, as the engine module does, so that the linker does not
// wrap exports in the WASI command start-up and exit code.
extern "C" void __wasm_call_ctors(void);

extern "C" __attribute__((export_name("udf_io_check"))) int udf_io_check() {
  __wasm_call_ctors();
  for (int (*check)() : {check_round_trip, check_blank_bytes, check_offsets, check_depth, check_errors}) {
    if (const int line = check()) return line;
  }
  return 0;
}
