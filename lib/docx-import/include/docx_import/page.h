// The page of a DOCX document: paper size, orientation, margins and the
// header and footer offsets from its section properties; and its footer,
// either as the UDF page-number settings or as the footer's paragraphs.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "docx_import/context.h"
#include "udf_model/document.h"

namespace docx_import {

// One piece of a footer: a text, or the place of a PAGE or NUMPAGES field.
struct FooterPiece {
  enum class Kind { text, page, num_pages };
  Kind kind = Kind::text;
  std::string text;  // for a text piece
  bool operator==(const FooterPiece&) const = default;
};

// The texts of `pieces` joined, markers left out.
std::string join_texts(std::span<const FooterPiece> pieces);

// The pieces of a footer part in order, with the size and boldness of its
// first run properties. Field results (what a field shows) are left out;
// fields are read whether their elements are written self-closing or with
// start and end tags. None on an XML error.
struct FooterScan {
  std::vector<FooterPiece> pieces;
  float font_size = 11;  // points
  bool bold = false;
};
std::optional<FooterScan> scan_footer(std::string_view xml);

// The page-number attributes of a footer ("pageNumber-spec", "-foreStr",
// "-seperator", "-afterStr", font and colour) when it shows a PAGE field
// and, later, a NUMPAGES field; none otherwise.
std::optional<udf_model::AttrMap> read_footer_page_number(std::string_view xml);

// The footer container of word/footer1.xml, its text appended to the
// context: the page-number form (one empty paragraph) when the footer has
// page-number settings, else the footer's paragraphs (its tables are
// dropped with their text). None when it has neither, or when it cannot be
// converted (then the context's text and counts are as before).
std::optional<udf_model::Element> convert_footer(std::string_view xml, ConvertContext& ctx);

// A standard paper size: its upright width and height in points, and the
// UDF media size code.
struct PaperSize {
  double width = 0;
  std::uint8_t code = 0;
  double height = 0;
  bool operator==(const PaperSize&) const = default;
};

// The sizes a page of these sides may be given, in code order: the general
// sizes (codes 1 to 6) always, the special ones (0, 7, 8, 9) only within
// 10 pt (summed over both sides) of the page.
std::vector<PaperSize> standard_paper_sizes(double short_side, double long_side);

// The page format of word/document.xml's section properties (the last
// w:pgSz and w:pgMar decide): the nearest paper size and the orientation,
// margins and header and footer offsets; the default A4 page when it names
// none. Only finite numbers count; an XML error keeps what came before it.
udf_model::PageFormat read_section_page(std::string_view xml);

// The same page format, for a part known to be well-formed (the body walk
// has read it whole): only the tags that matter are read in full, so the
// second pass over a large document costs little.
udf_model::PageFormat read_well_formed_section_page(std::string_view xml);

}  // namespace docx_import
