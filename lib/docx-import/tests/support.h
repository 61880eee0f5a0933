// Test support: packages built in code, bodies converted with tables the
// test chooses, and the checks every converted document must pass.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "docx_import/context.h"
#include "docx_import/convert.h"
#include "udf_model/document.h"

namespace docx_test {

struct Entry {
  std::string name;
  std::string data;
};

// A ZIP archive of the entries, deflated at `level` (0 stores).
std::vector<std::uint8_t> zip_of(const std::vector<Entry>& entries, int level = 6);

// A word/document.xml whose body holds `body`, with the usual namespaces.
std::string document_xml(std::string_view body);

struct Rel {
  std::string id;
  std::string target;
  bool external = false;
};
std::string rels_xml(const std::vector<Rel>& rels);

// A package of document.xml around `body`, its relationships and more parts.
std::vector<std::uint8_t> package(std::string_view body, const std::vector<Rel>& rels = {},
                                  const std::vector<Entry>& parts = {});

// The tables a conversion context borrows.
struct Tables {
  docx_import::Relationships rels;
  docx_import::MediaTable media;
  docx_import::NumberingTable numbering;
  docx_import::StyleSheet styles;
  docx_import::Limits limits = docx_import::kDefaultLimits;
};

// A numbering table entry.
inline std::shared_ptr<const docx_import::NumberingLevels> levels(docx_import::NumberingLevels list) {
  return std::make_shared<const docx_import::NumberingLevels>(std::move(list));
}

struct Body {
  std::vector<udf_model::Element> blocks;
  std::u32string text;
  docx_import::ImportStats stats;

  const udf_model::Paragraph& paragraph(std::size_t i) const;
  // The paragraph's characters without its final newline, as UTF-8.
  std::string text_of(std::size_t i) const;
  // The characters an inline covers, as UTF-8.
  std::string covered(const udf_model::Inline& in) const;
};

// `xml` (one part's content; body snippets need no namespaces) through
// convert_body with `tables`. Fails the test on an error.
Body body_of(std::string_view xml, const Tables& tables = {},
             const docx_import::MetafileRasterizer* rasterizer = nullptr);
// The error text of a conversion that must fail.
std::string body_error(std::string_view xml, const Tables& tables = {});

std::string utf8(std::u32string_view text);

// Every converted document: the model's text invariants hold, and it writes
// as UDF and reads back as exactly what the writer's normalisations make of it.
void expect_sound(const udf_model::Document& doc);

// A 1 × 1 PNG.
std::string tiny_png();

}  // namespace docx_test
