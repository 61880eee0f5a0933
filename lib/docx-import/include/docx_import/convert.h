// DOCX import: a WordprocessingML package (a ZIP of XML parts) in memory
// becomes a UDF document with its import statistics, or a Turkish error.
// Reads nothing but the given bytes, starts no threads, and calls nothing
// outside the importer except the caller's metafile rasteriser.
//
//   auto converted = docx_import::convert(bytes, &emf_to_png);
//   if (!converted) show("Word dosyası okunamadı: " + converted.error().display());
//
// Hostile packages end in an error or a bounded result: every part is read
// under a hard size cap, the total of all reads is capped, and the document
// may not grow beyond fixed counts of blocks, inlines and characters, however
// well its XML compresses. Pictures beyond a total budget (sized so that the
// written content.xml stays openable in the engine module) are left out and
// counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "udf_model/document.h"
#include "zip/archive.h"

namespace docx_import {

// Turns the complete bytes of an EMF or WMF picture into the bytes of a PNG
// image, or answers none when it cannot. Called synchronously, at most once
// per picture part of a conversion.
using MetafileRasterizer =
    std::function<std::optional<std::vector<std::uint8_t>>(std::span<const std::uint8_t>)>;

struct DocxError {
  enum class Kind {
    Container,  // the package cannot be opened, or word/document.xml is missing or unreadable
    Xml,        // word/document.xml is not well-formed, or the document passes a conversion limit
  };
  Kind kind;
  std::string message;

  static DocxError container(std::string message) { return {Kind::Container, std::move(message)}; }
  static DocxError xml(std::string message) { return {Kind::Xml, std::move(message)}; }

  // "docx konteyner: …" or "docx xml: …".
  std::string display() const;

  bool operator==(const DocxError&) const = default;
};

// A picture that was not placed: its relationship id and target.
struct SkippedPicture {
  std::string id;
  std::string target;
  bool operator==(const SkippedPicture&) const = default;
};

struct ImportStats {
  std::uint64_t paragraphs = 0;         // body, table cells and footer alike
  std::uint64_t tables = 0;             // top-level and nested
  std::uint64_t images = 0;             // picture placements in the text
  std::uint64_t vectors_converted = 0;  // metafile placements the rasteriser turned into PNG
  std::vector<SkippedPicture> skipped_vectors;  // metafile placements not turned into PNG
  bool footer = false;
  // Placements left out because the pictures already placed spent the
  // document's picture budget. Not imported, like the skipped metafiles.
  std::vector<SkippedPicture> skipped_images;
};

// The caps of one conversion. Real documents stay far below every one of
// them (3 000 pages of mixed text are about 120 000 blocks, 1.5 million
// inlines and 10 million characters); a conversion that passes a count cap
// fails, a part past its size cap is absent.
struct Limits {
  // Opening the archive: a part may inflate to at most max_part_size bytes,
  // all reads together to at most max_total_size.
  zip::Limits zip{128u << 20, 320u << 20, 10000};
  std::uint64_t max_document_xml = 128u << 20;  // word/document.xml
  std::uint64_t max_xml_part = 16u << 20;       // relationships, styles, numbering, footer
  std::uint64_t max_media_part = 64u << 20;     // one part a relationship points to
  std::uint64_t max_blocks = 1'000'000;         // paragraphs and tables
  std::uint64_t max_inlines = 4'000'000;        // text runs and pictures
  // Table rows (a cell holds at least one block, so blocks bound cells).
  std::uint64_t max_table_rows = 1'000'000;
  std::uint64_t max_text = 64'000'000;          // characters of the document text
  // Base64 characters of all placed pictures together (each placement
  // counts): 32 MiB leave room for text and markup within the 48 MiB
  // content.xml that the engine module reads.
  std::uint64_t max_picture_base64 = 32u << 20;
  // Characters of link targets copied into runs (each run counts).
  std::uint64_t max_link_text = 16u << 20;
};

inline constexpr Limits kDefaultLimits{};

struct Converted {
  udf_model::Document document;
  ImportStats stats;
};

// The document of a DOCX package: its body paragraphs and tables with their
// formatting resolved from the styles, lists, links and pictures; its page
// size, orientation and margins; and its first footer, as page-number
// settings or as paragraphs. Styles are not carried over as named styles;
// headers are dropped. `rasterizer` may be null: then every metafile picture
// is skipped and listed.
base::Result<Converted, DocxError> convert(std::span<const std::uint8_t> docx,
                                           const MetafileRasterizer* rasterizer = nullptr,
                                           const Limits& limits = kDefaultLimits);

}  // namespace docx_import
