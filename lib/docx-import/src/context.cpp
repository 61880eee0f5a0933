/*
 * Checks the running totals of one conversion against its limits, giving an error text that
 * convert_body passes up to end the walk, and copies the reported counts, without the block and
 * inline totals, into the import statistics.
 */
#include "base/number_text.h"
#include "docx_import/context.h"

namespace docx_import {

std::string limit_error(std::string_view what, std::uint64_t limit) {
  return "belge dönüştürme sınırını aşıyor (" + std::string(what) + " > " + base::decimal(limit) +
         ") — bozuk dosya olabilir";
}

base::Status<> ConvertContext::add_block() {
  // Counted before the test, so exactly max_blocks blocks pass and the next one fails.
  if (++blocks > limits.max_blocks) return base::Err{limit_error("blok sayısı", limits.max_blocks)};
  return base::ok_status;
}

base::Status<> ConvertContext::add_inline() {
  if (++inlines > limits.max_inlines) return base::Err{limit_error("satıriçi öğe sayısı", limits.max_inlines)};
  return base::ok_status;
}

base::Status<> ConvertContext::check_text() const {
  if (text.size() > limits.max_text) return base::Err{limit_error("karakter sayısı", limits.max_text)};
  return base::ok_status;
}

ImportStats ConvertContext::stats() const {
  return {paragraphs, tables, images, vectors_converted, skipped_vectors, footer, skipped_images};
}

std::string DocxError::display() const {
  return (kind == Kind::Container ? "docx konteyner: " : "docx xml: ") + message;
}

}  // namespace docx_import
