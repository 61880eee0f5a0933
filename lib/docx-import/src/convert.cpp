// The entry: open the package, read its parts, walk the body, assemble the
// document.
#include "docx_import/convert.h"

#include "docx_import/package.h"
#include "docx_import/page.h"
#include "docx_import/paragraph.h"
#include "docx_import/styles.h"

namespace docx_import {
namespace {

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// An optional part: absent when it is missing, unreadable or over its cap.
std::vector<std::uint8_t> optional_part(Package& package, std::string_view name, std::uint64_t cap) {
  return package.read(name, cap).value_or(std::vector<std::uint8_t>{});
}

}  // namespace

base::Result<Converted, DocxError> convert(std::span<const std::uint8_t> docx, const MetafileRasterizer* rasterizer,
                                           const Limits& limits) {
  auto archive = zip::Archive::open(docx, limits.zip);
  if (!archive) return base::Err{DocxError::container("ZIP açılamadı: " + archive.error())};
  Package package(std::move(archive).value(), limits);

  auto document_xml = package.read("word/document.xml", limits.max_document_xml);
  if (!document_xml) {
    std::string message = "word/document.xml yok";
    // Present but unreadable (damaged, encrypted, past its cap): say why.
    if (!document_xml.error().empty()) message += ": " + document_xml.error();
    return base::Err{DocxError::container(std::move(message))};
  }

  // The XML parts come before the pictures, so that a package whose
  // pictures spend the reading budget still keeps its structure.
  const std::vector<std::uint8_t> rels_xml =
      optional_part(package, "word/_rels/document.xml.rels", limits.max_xml_part);
  const std::vector<Relationship> relationships = read_relationships(as_text(rels_xml));
  Relationships rels;
  for (const Relationship& rel : relationships) rels.insert_or_assign(rel.id, rel.target);
  // Only the first footer is read; headers are not.
  std::optional<std::vector<std::uint8_t>> footer_xml;
  if (auto part = package.read("word/footer1.xml", limits.max_xml_part)) footer_xml = std::move(part).value();
  const NumberingTable numbering =
      read_numbering(as_text(optional_part(package, "word/numbering.xml", limits.max_xml_part)));
  const StyleSheet styles = read_styles(as_text(optional_part(package, "word/styles.xml", limits.max_xml_part)));
  const MediaTable media = load_media(package, relationships, limits.max_media_part);

  ConvertContext ctx(rels, media, numbering, styles, rasterizer, limits);
  auto elements = convert_body(as_text(*document_xml), ctx);
  if (!elements) return base::Err{DocxError::xml(std::move(elements).error())};
  if (footer_xml) {
    if (std::optional<udf_model::Element> footer = convert_footer(as_text(*footer_xml), ctx)) {
      elements->push_back(std::move(*footer));
      ctx.footer = true;
    }
  }

  Converted out;
  udf_model::Document& doc = out.document;
  doc.format_id = std::string(udf_model::Document::kCurrentFormatId);
  doc.text = std::move(ctx.text);
  doc.page = read_well_formed_section_page(as_text(*document_xml));
  doc.elements = std::move(elements).value();
  doc.styles = udf_model::Document::base_styles();
  doc.resolver = std::string(udf_model::Document::kBaseResolver);
  out.stats = ctx.stats();
  return out;
}

}  // namespace docx_import
