/*
 * Builds DOCX packages in memory, runs body XML through the importer and checks what comes out.
 * For a package, the body is wrapped in a document part, joined by relationships and further
 * parts, and zipped. For a direct conversion, body_of and body_error share one helper that makes a
 * new context over the test's tables; the first expects success, the second an error. Helpers that
 * return a value record a failure with the test framework and then return something empty, so the
 * calling test goes on.
 */
#include "support.h"

#include <gtest/gtest.h>

#include <span>

#include "base/utf8.h"
#include "udf_io/testing/canonical.h"
#include "docx_import/paragraph.h"
#include "udf_io/read.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"
#include "xml/text.h"
#include "zip/archive.h"

namespace docx_test {

std::vector<std::uint8_t> zip_of(const std::vector<Entry>& entries, int level) {
  zip::ArchiveWriter writer;
  for (const Entry& e : entries) {
    // The span only views the entry's bytes, so `entries` has to stay alive while they are added.
    const auto* data = reinterpret_cast<const std::uint8_t*>(e.data.data());
    // EXPECT is used since the ASSERT macros return without a value, which a function with a
    // result cannot do.
    EXPECT_TRUE(writer.add(e.name, std::span(data, e.data.size()), {.level = level}).ok());
  }
  auto bytes = writer.finish();
  EXPECT_TRUE(bytes.ok());
  // If finishing failed, the failure is already recorded and the caller gets an empty vector.
  return std::move(bytes).value_or(std::vector<std::uint8_t>{});
}

// The body is inserted as raw XML and must be well formed for a valid part. A prefix that is not
// declared on this root has to be declared in the body itself.
std::string document_xml(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
         "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
         "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
         "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
         "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
         "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"><w:body>" +
         std::string(body) + "</w:body></w:document>";
}

std::string rels_xml(const std::vector<Rel>& rels) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const Rel& r : rels) {
    out += "<Relationship Id=\"";
    // Ids and targets are escaped, so tests may use characters such as "&" in them. The
    // relationship type is fixed to image.
    xml::append_escaped(out, r.id);
    out += "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"";
    xml::append_escaped(out, r.target);
    out += r.external ? "\" TargetMode=\"External\"/>" : "\"/>";
  }
  return out + "</Relationships>";
}

std::vector<std::uint8_t> package(std::string_view body, const std::vector<Rel>& rels,
                                  const std::vector<Entry>& parts) {
  std::vector<Entry> entries{{"word/document.xml", document_xml(body)}};
  // With no relationships the part is left out entirely, not written empty. No content types part
  // is added either; a test that wants one passes it in `parts`.
  if (!rels.empty()) entries.push_back({"word/_rels/document.xml.rels", rels_xml(rels)});
  entries.insert(entries.end(), parts.begin(), parts.end());
  return zip_of(entries);
}

const udf_model::Paragraph& Body::paragraph(std::size_t i) const {
  const udf_model::Paragraph* p = i < blocks.size() ? blocks[i].paragraph() : nullptr;
  if (p == nullptr) {
    ADD_FAILURE() << "block " << i << " is no paragraph";
    static const udf_model::Paragraph none;
    return none;
  }
  return *p;
}

std::string Body::covered(const udf_model::Inline& in) const {
  // Positions count UTF-32 characters of the whole body text. The check comes first because substr
  // throws when the start lies past the end; the marker text makes a comparison fail visibly
  // instead.
  if (in.end() > text.size()) return "<outside>";
  return utf8(std::u32string_view(text).substr(in.start(), in.length()));
}

std::string Body::text_of(std::size_t i) const {
  const udf_model::Paragraph& p = paragraph(i);
  std::string out;
  for (const udf_model::Inline& in : p.inlines) out += covered(in);
  // One newline at most is removed, so "ab\n\n" becomes "ab\n" and a surplus line break still
  // shows in a test.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

namespace {

base::Result<Body> convert(std::string_view xml, const Tables& tables,
                           const docx_import::MetafileRasterizer* rasterizer) {
  docx_import::ConvertContext ctx(tables.rels, tables.media, tables.numbering, tables.styles, rasterizer,
                                  tables.limits);
  Body body;
  // TRY leaves the function with the error if the conversion fails. The text is collected in the
  // context, so it can be taken only after this call and before the context goes away.
  body.blocks = TRY(docx_import::convert_body(xml, ctx));
  body.text = std::move(ctx.text);
  body.stats = ctx.stats();
  return body;
}

}  // namespace

Body body_of(std::string_view xml, const Tables& tables, const docx_import::MetafileRasterizer* rasterizer) {
  auto body = convert(xml, tables, rasterizer);
  if (!body) {
    ADD_FAILURE() << "conversion failed: " << body.error();
    return {};
  }
  udf_model::Document doc;
  // These are copies, because the body is still moved out to the caller below. The check returns
  // an empty text when the invariants hold.
  doc.text = body->text;
  doc.elements = body->blocks;
  EXPECT_EQ(udf_model::testing::check_text_invariants(doc), "");
  return std::move(body).value();
}

std::string body_error(std::string_view xml, const Tables& tables) {
  auto body = convert(xml, tables, nullptr);
  if (body) {
    ADD_FAILURE() << "conversion succeeded";
    return {};
  }
  return body.error();
}

std::string utf8(std::u32string_view text) { return base::encode_utf8(text); }

void expect_sound(const udf_model::Document& doc) {
  EXPECT_EQ(udf_model::testing::check_text_invariants(doc), "");
  const auto written = udf_io::write::write_udf(doc);
  // A failed ASSERT leaves this helper only; the test that called it carries on.
  ASSERT_TRUE(written.ok()) << written.error().message;
  const auto read = udf_io::parse_udf(*written);
  ASSERT_TRUE(read.ok()) << read.error().message;
  // The comparison is with the canonical form, since writing normalises the document and the
  // original need not come back unchanged.
  EXPECT_TRUE(*read == udf_io::testing::canonical(doc)) << "the document does not read back as written";
}

std::string tiny_png() {
  static const unsigned char kPng[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
      0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53,
      0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x08, 0xD7, 0x63, 0xF8, 0xCF, 0xC0, 0x00,
      0x00, 0x03, 0x01, 0x01, 0x00, 0x18, 0xDD, 0x8D, 0xB0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E,
      0x44, 0xAE, 0x42, 0x60, 0x82};
  // The length must be given: the data holds zero bytes, and a string built from the pointer alone
  // would end at the first one.
  return std::string(reinterpret_cast<const char*>(kPng), sizeof kPng);
}

}  // namespace docx_test
