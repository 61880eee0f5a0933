// What the converters of one DOCX conversion share: the property records
// read from w:pPr and w:rPr, the style sheet and numbering tables they are
// resolved against, and the conversion context with the document text and
// the counters.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"

#include "docx_import/convert.h"

namespace docx_import {

// Paragraph properties; every field is either unset or holds a value.
struct ParaProps {
  std::optional<float> left;        // points
  std::optional<float> right;       // points
  std::optional<float> first_line;  // points
  std::optional<float> hanging;     // points
  std::optional<float> before;      // points
  std::optional<float> after;       // points
  std::optional<float> line;        // spacing in excess of single lines, as a fraction of one
  std::optional<bool> contextual;
  std::optional<std::uint8_t> jc;   // 0 left, 1 centre, 2 right, 3 justified

  // Every field `other` sets replaces this one's.
  void apply(const ParaProps& other);
  bool operator==(const ParaProps&) const = default;
};

// Run properties; every field is either unset or holds a value.
struct RunProps {
  std::optional<std::string> family;
  std::optional<float> size;  // points
  std::optional<std::uint32_t> color;      // 0xRRGGBB
  std::optional<std::uint32_t> highlight;  // 0xRRGGBB
  std::optional<std::int8_t> vert_align;   // +1 superscript, -1 subscript, 0 baseline
  std::optional<bool> bold, italic, underline, strike;

  void apply(const RunProps& other);
  bool operator==(const RunProps&) const = default;
};

// Styles of the package, with inheritance already resolved. The maps do not
// include the document defaults: converters apply those beneath.
struct StyleSheet {
  RunProps default_run;
  ParaProps default_para;
  std::map<std::string, ParaProps, std::less<>> para_styles;
  // Character styles, and the run properties of paragraph styles under the
  // paragraph style's own id.
  std::map<std::string, RunProps, std::less<>> run_styles;
  std::map<std::string, bool, std::less<>> table_borders;
  bool default_table_borders = false;
};

// One level of a list definition.
struct NumberingLevel {
  std::string num_fmt;   // "bullet", "decimal", "lowerRoman", ...; "" when absent
  std::string lvl_text;  // "%1.", "(%1)", ...; "" when absent
  float left = 0;        // points
  float hanging = 0;     // points
  bool operator==(const NumberingLevel&) const = default;
};

// The levels of one list definition, indexed by ilvl.
using NumberingLevels = std::vector<NumberingLevel>;
// numId -> the levels of its abstract definition. The numIds of one
// definition share its list, so that a part naming one large definition
// from thousands of w:num elements costs one copy, not thousands.
using NumberingTable = std::map<std::string, std::shared_ptr<const NumberingLevels>, std::less<>>;
// Relationship Id -> Target of the main document.
using Relationships = std::map<std::string, std::string, std::less<>>;
// Relationship Target -> bytes of the part it names.
using MediaTable = std::map<std::string, std::vector<std::uint8_t>, std::less<>>;

// One conversion's shared state. The tables are borrowed from the caller
// and outlive the context.
struct ConvertContext {
  ConvertContext(const Relationships& rels, const MediaTable& media, const NumberingTable& numbering,
                 const StyleSheet& styles, const MetafileRasterizer* rasterizer = nullptr,
                 const Limits& limits = kDefaultLimits)
      : rels(rels), media(media), numbering(numbering), styles(styles), rasterizer(rasterizer), limits(limits) {}

  // The document's one text buffer (the model's UTF-32 text): converters
  // append the characters of runs and the "\n" that ends each paragraph.
  std::u32string text;
  std::vector<SkippedPicture> skipped_vectors;
  std::uint64_t paragraphs = 0;
  std::uint64_t tables = 0;
  std::uint64_t images = 0;
  std::uint64_t vectors_converted = 0;
  bool footer = false;

  const Relationships& rels;
  const MediaTable& media;
  const NumberingTable& numbering;
  const StyleSheet& styles;
  const MetafileRasterizer* rasterizer;
  std::uint32_t table_depth = 0;

  // The caps and what has been spent of them.
  const Limits& limits;
  std::uint64_t blocks = 0;
  std::uint64_t inlines = 0;
  std::uint64_t table_rows = 0;
  std::uint64_t picture_base64 = 0;
  std::uint64_t link_text = 0;
  std::vector<SkippedPicture> skipped_images;
  // Each picture target's Base64 text, made (and rasterised) once however
  // often the target is placed.
  struct Picture {
    enum class State { ready, refused, too_large } state = State::ready;
    std::string base64;  // when ready
  };
  std::map<std::string, Picture, std::less<>> picture_cache;
  // The NumberType of each list level met, made once.
  std::unordered_map<const NumberingLevel*, std::string> number_types;

  // Counts one more block (paragraph or table) or inline, or fails with the
  // limit's error text once the count passes its cap.
  base::Status<> add_block();
  base::Status<> add_inline();
  // Fails once the text holds more characters than its cap.
  base::Status<> check_text() const;

  ImportStats stats() const;
};

// The error texts of the count caps, for the caller's Xml error.
std::string limit_error(std::string_view what, std::uint64_t limit);

}  // namespace docx_import
