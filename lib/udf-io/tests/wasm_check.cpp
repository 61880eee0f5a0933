// Built only for the engine module: reads and writes UDF files inside
// wasm32 (libc++, 32-bit offsets, the module's stack and limits) and answers
// the source line of the first check that fails, or 0.
#include <cstdint>
#include <string>

#include "udf_io/read.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"
#include "zip/crc32.h"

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

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

struct RawEntry {
  std::string name;
  std::vector<std::uint8_t> data;  // as stored
  std::uint16_t method;
  std::uint32_t crc;
  std::uint32_t declared;
};

// An archive built record by record, so that entries can declare any size.
std::vector<std::uint8_t> raw_archive(const std::vector<RawEntry>& entries) {
  std::vector<std::uint8_t> out;
  std::vector<std::uint32_t> offsets;
  const auto header = [&](const RawEntry& e) {
    put16(out, 20);  // version needed
    put16(out, 0);   // flags
    put16(out, e.method);
    put16(out, 0);
    put16(out, 0x21);
    put32(out, e.crc);
    put32(out, static_cast<std::uint32_t>(e.data.size()));
    put32(out, e.declared);
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    put16(out, 0);  // extra field
  };
  for (const RawEntry& e : entries) {
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    put32(out, 0x04034b50);
    header(e);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), e.data.begin(), e.data.end());
  }
  const auto directory = static_cast<std::uint32_t>(out.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    put32(out, 0x02014b50);
    put16(out, 20);  // version made by
    header(entries[i]);
    put16(out, 0);  // comment
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    put32(out, 0);  // external attributes
    put32(out, offsets[i]);
    out.insert(out.end(), entries[i].name.begin(), entries[i].name.end());
  }
  const auto size = static_cast<std::uint32_t>(out.size()) - directory;
  put32(out, 0x06054b50);
  put32(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, size);
  put32(out, directory);
  put16(out, 0);
  return out;
}

std::size_t memory_bytes() { return __builtin_wasm_memory_size(0) * 65536; }

// Twelve entries that make one byte each but declare 2 GiB (with streams
// long enough that nothing else caps the first buffer) leave the module's
// memory where it was, give or take a few buffers of the archive's size.
int check_false_declared_sizes() {
  std::vector<std::uint8_t> stream;
  for (int i = 0; i < 20000; ++i) stream.insert(stream.end(), {0x00, 0x00, 0x00, 0xFF, 0xFF});
  stream.insert(stream.end(), {0x01, 0x01, 0x00, 0xFE, 0xFF, 'x'});
  const std::string xml = content("<paragraph><content startOffset=\"0\" length=\"3\"/></paragraph>");
  std::vector<RawEntry> entries{{"content.xml", std::vector<std::uint8_t>(xml.begin(), xml.end()), 0,
                                 zip::crc32(std::span(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size())),
                                 static_cast<std::uint32_t>(xml.size())}};
  const std::uint8_t x = 'x';
  for (int i = 0; i < 12; ++i) {
    entries.push_back({"ek" + std::to_string(i), stream, 8, zip::crc32(std::span(&x, 1)), 0x7FFFFFFF});
  }
  const std::vector<std::uint8_t> file = raw_archive(entries);
  const std::size_t before = memory_bytes();
  const auto doc = udf_io::parse_udf(file);
  CHECK(doc.ok());
  CHECK(doc->extra_entries.size() == 12);
  for (const auto& entry : doc->extra_entries) CHECK(entry.bytes.size() == 1 && entry.bytes.capacity() == 1);
  CHECK(memory_bytes() - before <= (16u << 20));
  return 0;
}

}  // namespace

// Called explicitly, as the engine module does, so that the linker does not
// wrap exports in the WASI command start-up and exit code.
extern "C" void __wasm_call_ctors(void);

extern "C" __attribute__((export_name("udf_io_check"))) int udf_io_check() {
  __wasm_call_ctors();
  for (int (*check)() : {check_round_trip, check_blank_bytes, check_offsets, check_depth, check_errors,
                         check_false_declared_sizes}) {
    if (const int line = check()) return line;
  }
  return 0;
}
