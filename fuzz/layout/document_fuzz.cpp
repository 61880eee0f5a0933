// Whole documents from bytes: any page format (margins beyond the 32-bit
// range, NaN), headers and footers with any start page and page-number
// attributes, page breaks, nested tables with any spans and counts, and
// background attributes must lay out without failing, give at least one
// page, keep every drawn offset inside the text and every page length
// finite, and terminate.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "layout/document.h"
#include "fuzz_support.h"

namespace {

// A document tree and its text grow together from the input, are laid out once with a single blank
// face, and the result is checked for pages, finite lengths and offsets inside the text. Page
// format and options are read first, and DocumentMaker spends the remaining bytes on elements. It
// appends to doc.text in the same order as it creates runs, so each run's start and length match
// characters already written. Layout must wait until the tree is complete.
class Input : public fuzz_layout::Bytes {
 public:
  using Bytes::Bytes;
  // Mostly ordinary page lengths, sometimes any bit pattern.
  double page_length() { return byte() < 40 ? any_double() : static_cast<double>(static_cast<std::int8_t>(byte())) * 4; }
  // A short attribute value: a number in some form, or bytes.
  std::string value() {
    // 99999999999 does not fit in 32 bits, 4294967295 fits only unsigned, and 1e39 is beyond the
    // largest float.
    static const char* const kValues[] = {"0",  "1",     "2",          "3",  "+2",         "-1",   "100",
                                          "50", "1,2,1", "4294967295", "99999999999", "1e39", " 7 ", "x",
                                          "",   "headerRow", "borderNone", "borderTable", "borderRow", "BSP32_6144"};
    const std::uint8_t b = byte();
    // Bytes below 200 pick each of the 20 values equally often; the rest read up to 12 raw bytes.
    return b < 200 ? kValues[b % std::size(kValues)] : text(12);
  }
};

font::Font face() {
  using namespace fonttest;
  // 0x20 to 0x7E become glyphs 1 to 95, hence 96 advances with glyph 0. Other characters have no
  // mapping.
  std::vector<Segment> segments = {{0x20, 0x7E, static_cast<std::uint16_t>(1 - 0x20)}, {0xFFFF, 0xFFFF, 1}};
  std::vector<std::uint16_t> advances(96, 500);
  return fuzz_layout::blank_face(segments, advances, 1000);
}

class Faces : public layout::FontResolver {
 public:
  Faces() : face_(face()) {}
  const font::Font& resolve(std::string_view, bool, bool) const override { return face_; }

 private:
  font::Font face_;
};

using udf_model::Element;

// Keeps references to the input and the document, so both must outlive it.
class DocumentMaker {
 public:
  DocumentMaker(Input& in, udf_model::Document& doc) : in_(in), doc_(doc) {}

  // Elements until the input runs out or the budget is spent.
  void elements(std::vector<Element>& out, int depth) {
    // Both conditions are needed: past the end every byte is 0, which would add paragraphs until
    // the budget was gone, and without the budget a long input would build a huge tree.
    while (!in_.done() && budget_ > 0) {
      --budget_;
      const std::uint8_t kind = in_.byte() % 8;
      // At depth 0 there is no list to end, so 7 falls through to a paragraph, as do a table at
      // depth 4 and a header or footer below the top level. Tables therefore nest at most four
      // deep.
      if (kind == 7 && depth > 0) return;  // end of this list
      if (kind <= 2) {
        out.push_back(Element{paragraph()});
      } else if (kind == 3) {
        // The break takes one character of the text, so runs added later start after it.
        doc_.text += U'\n';
        out.push_back(Element{Element::Container{"page-break", {}, {}}});
      } else if (kind == 4 && depth < 4) {
        out.push_back(Element{table(depth)});
      } else if (kind == 5 && depth == 0) {
        Element::Container c{in_.flag() ? "header" : "footer", {}, {}};
        attributes(c.attrs, {"startPage", "pageNumber-spec", "pageNumber-pageStartNumStr", "pageNumber-fontSize",
                             "pageNumber-seperator", "pageNumber-foreStr"});
        elements(c.children, depth + 1);
        out.push_back(Element{std::move(c)});
      } else {
        out.push_back(Element{paragraph()});
      }
    }
  }

 private:
  void attributes(udf_model::AttrMap& attrs, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
      // The flag is read even when the key is left out, so every key costs at least one byte.
      if (in_.flag()) attrs[key] = in_.value();
    }
  }

  udf_model::Paragraph paragraph() {
    udf_model::Paragraph p;
    p.numbered = in_.flag();
    p.page_break_before = in_.flag();
    p.space_above = static_cast<float>(in_.byte() % 40);
    p.right_indent = static_cast<float>(static_cast<std::int8_t>(in_.byte()));
    if (p.numbered) attributes(p.attrs, {"ListLevel", "NumberType"});
    const std::string words = in_.text(30);
    if (words.empty()) {
      // A paragraph without inlines still adds its line end to the text.
      doc_.text += U'\n';
      return p;
    }
    udf_model::Inline::Run run;
    run.style.size = static_cast<float>(1 + in_.byte() % 40);
    // Taken before the append, and the length includes the line end: "ab" added at 10 gives start
    // 10, length 3 and a text of 13 characters.
    run.start = doc_.text.size();
    // Going through unsigned char keeps byte 0xE9 as U+00E9; a signed char would widen to a huge
    // value.
    for (const char c : words) doc_.text += static_cast<char32_t>(static_cast<unsigned char>(c));
    doc_.text += U'\n';
    run.length = doc_.text.size() - run.start;
    p.inlines.push_back(udf_model::Inline{std::move(run)});
    return p;
  }

  udf_model::Table table(int depth) {
    udf_model::Table t;
    // The count is independent of the cells the rows really get, so it may be 0, too small or
    // 65535.
    t.column_count = static_cast<std::uint16_t>(in_.byte() < 16 ? 65535 : in_.byte() % 8);
    attributes(t.attrs, {"fillMajorSpace", "columnSpans", "border"});
    for (int r = in_.byte() % 6; r > 0 && budget_ > 0; --r) {
      // The reference holds while the cells are filled, because nested tables are built in their
      // own objects and t.rows grows only at the next round.
      udf_model::TableRow& row = t.rows.emplace_back();
      attributes(row.attrs, {"rowType", "rowName"});
      for (int c = in_.byte() % 5; c > 0 && budget_ > 0; --c) {
        udf_model::TableCell& cell = row.cells.emplace_back();
        attributes(cell.attrs, {"cellSpan", "background", "borderWidth", "borderColor"});
        elements(cell.children, depth + 1);
      }
    }
    return t;
  }

  Input& in_;
  udf_model::Document& doc_;
  // Shared by all depths: elements() counts it down, and table() only looks at it to stop adding
  // rows and cells.
  int budget_ = 400;
};

// Covers the vertical positions and the left edge of caret stops; glyph x positions are not looked
// at.
bool finite_page(const layout::Page& p) {
  for (const auto& run : p.runs) {
    if (!std::isfinite(run.baseline)) return false;
  }
  for (const auto& stop : p.caret_stops) {
    if (!std::isfinite(stop.top) || !std::isfinite(stop.x0)) return false;
  }
  for (const auto& cell : p.cells) {
    if (!std::isfinite(cell.y0) || !std::isfinite(cell.y1)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Faces faces;
  Input in(data, size);

  udf_model::Document doc;
  udf_model::PageFormat& f = doc.page;
  // Any byte is passed on as the media size, whether or not it names a paper.
  f.media_size = in.byte();
  f.orientation = in.byte() % 3;
  f.left_margin = in.page_length();
  f.right_margin = in.page_length();
  f.top_margin = in.page_length();
  f.bottom_margin = in.page_length();
  f.header_offset = in.page_length();
  f.footer_offset = in.page_length();
  if (in.flag()) {
    f.bg_image = udf_model::AttrMap{{"bgImageSource", in.text(4)}, {"bgImageData", in.text(4)}};
    for (const char* key : {"bgImageLeftMargin", "bgImageRigtMargin", "bgImageUpMargin", "bgImageBottomMargin"}) {
      (*f.bg_image)[key] = in.value();
    }
  }
  layout::LayoutOptions options;
  options.active_region = in.byte() % 4;
  options.optimized = in.flag();
  options.verification_footer = in.flag();
  if (in.flag()) {
    // The text goes in unescaped, so a < or a quote can break the markup around it.
    const std::string props = "<entry key=\"uyapdogrulamakodu\">" + in.text(200) + "</entry>";
    doc.extra_entries.push_back({"documentproperties.xml", {props.begin(), props.end()}});
    doc.raw_extras.push_back("<webID id=\"" + in.text(80) + "\"/>");
  }
  DocumentMaker(in, doc).elements(doc.elements, 0);

  const layout::LayoutResult result = layout::layout_document_with(doc, faces, options);
  // Holds for a document without elements too, which is what an empty input gives.
  if (result.pages.empty()) std::abort();
  if (!std::isfinite(result.body_top) || !std::isfinite(result.body_bottom)) std::abort();
  for (const layout::Page& p : result.pages) {
    if (!finite_page(p)) std::abort();
    for (const auto& run : p.runs) {
      for (const auto& g : run.glyphs) {
        // The end of the text is not a character: three characters allow offsets 0 to 2. Glyphs
        // that stand for no character carry kNoOffset.
        if (g.offset != layout::kNoOffset && g.offset >= doc.text.size()) std::abort();
      }
    }
  }
  return 0;
}
