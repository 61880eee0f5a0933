// The selection as other programs take it (an HTML fragment, an RTF
// document) and as the editor pastes it back (the structured fragment).
// Everything here reads the editor and changes nothing.
#include "editor_core/rich_export.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/number_text.h"
#include "base/numeric.h"
#include "base/utf8.h"
#include "editor_core/editor.h"

namespace editor_core {

using udf_model::Inline;
using udf_model::Paragraph;

namespace detail {
// Cuts [start, end) of one known paragraph into styled pieces. para_html and selected_rtf call it
// when the span leads to a Paragraph, and use runs_in_with when it does not.
std::vector<RunSegment> paragraph_segments_of(const Paragraph& para, Offset start, Offset end,
                                              std::u32string_view chars);
}  // namespace detail

// ---------------------------------------------------------------------------
// Numbers and characters

std::string fmt_pt(float value) {
  // NaN and the infinities count as 0, so no "nan" or "inf" reaches the CSS.
  const double x = std::isfinite(value) ? static_cast<double>(value) : 0.0;
  const double r = std::round(x);  // half away from zero
  // Close to a whole number the decimals go: 11.996 gives "12". Otherwise two decimals are written
  // and trailing zeros cut, so 10.5 becomes "10.50" and then "10.5".
  if (std::fabs(x - r) < 0.005) return base::format_fixed(r, 0);
  std::string out = base::format_fixed(x, 2);
  while (!out.empty() && out.back() == '0') out.pop_back();
  while (!out.empty() && out.back() == '.') out.pop_back();
  // The zeros are cut only from text written with two decimals, so the point stops the loop and a
  // value like 100 never loses its own zeros.
  return out;
}

std::int32_t rtf_scaled(float x, double scale) {
  if (!std::isfinite(x)) return 0;
  return base::saturate_cast<std::int32_t>(std::round(static_cast<double>(x) * scale));
}

namespace {

// The mask drops the plane number, so the last two code points of each plane match: 0x1FFFF &
// 0xFFFE is 0xFFFE.
bool is_noncharacter(char32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

// Characters an HTML parser reports as errors; they go out as U+FFFD.
bool html_refused(char32_t c) {
  if (c < 0x20) return c != U'\t' && c != U'\n' && c != U'\r';
  if (c >= 0x7F && c <= 0x9F) return true;
  if (c >= 0xD800 && c <= 0xDFFF) return true;
  if (c > 0x10FFFF) return true;
  return is_noncharacter(c);
}

constexpr char32_t kReplacement = 0xFFFD;

// Always six digits with leading zeros, as a CSS "#RRGGBB" colour needs: 0x00FF80 gives "00FF80".
// Bits above the low 24 are ignored.
void append_hex6(std::string& out, std::uint32_t rgb) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 20; shift >= 0; shift -= 4) out.push_back(kDigits[(rgb >> shift) & 0xF]);
}

}  // namespace

// Text for element content. HTML folds a row of spaces into one, so the first stays plain, where a
// line may still wrap, and those after it become "&nbsp;": three spaces give " &nbsp;&nbsp;".
std::string html_escape_pre(std::u32string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  bool after_space = false;
  for (char32_t c : text) {
    if (c == U' ') {
      out += after_space ? "&nbsp;" : " ";
      after_space = true;
      continue;
    }
    after_space = false;
    switch (c) {
      case U'\t': out += "&#9;"; break;
      // Paragraph tags already carry the line ends. A piece that holds only its newline thus comes
      // out empty, and append_segments_html relies on that to skip it.
      case U'\n':
      case U'\r': break;
      case U'&': out += "&amp;"; break;
      case U'<': out += "&lt;"; break;
      case U'>': out += "&gt;"; break;
      default: base::append_utf8(out, html_refused(c) ? kReplacement : c);
    }
  }
  return out;
}

// The result fits only between double quotes, because the apostrophe is left as it is. Line breaks
// turn into U+FFFD here, while html_escape_pre drops them.
std::string html_escape_attr(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = base::next_scalar(text, pos);
    switch (c) {
      case U'&': out += "&amp;"; break;
      case U'"': out += "&quot;"; break;
      case U'<': out += "&lt;"; break;
      case U'>': out += "&gt;"; break;
      default: base::append_utf8(out, html_refused(c) || c == U'\n' || c == U'\r' ? kReplacement : c);
    }
  }
  return out;
}

// The inside of a single-quoted CSS string: A'B becomes A\'B. In a style attribute this must run
// before html_escape_attr, since a browser undoes the HTML escapes first and reads the CSS
// afterwards.
std::string css_string_body(std::string_view family) {
  std::string out;
  out.reserve(family.size());
  std::size_t pos = 0;
  while (pos < family.size()) {
    const char32_t c = base::next_scalar(family, pos);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;  // a CSS string holds no line breaks
    if (c == U'\\' || c == U'\'') out.push_back('\\');
    base::append_utf8(out, c);
  }
  return out;
}

// Gives the cleaned address, or nothing when it is empty or its scheme is not one of the three
// accepted below. The caller then writes the text without a link.
std::optional<std::string> exportable_link(std::string_view url) {
  // What a URL parser does first: outer C0 controls and spaces go, inner
  // tabs and line breaks are removed.
  std::size_t b = 0, e = url.size();
  while (b < e && static_cast<unsigned char>(url[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(url[e - 1]) <= 0x20) --e;
  // The scheme is judged on the cleaned text, and that same text is returned. A scheme split by a
  // line break is joined here before the comparison, just as a browser would join it.
  std::string clean;
  clean.reserve(e - b);
  for (std::size_t i = b; i < e; ++i)
    if (url[i] != '\t' && url[i] != '\n' && url[i] != '\r') clean.push_back(url[i]);
  if (clean.empty()) return std::nullopt;
  // A colon ends a scheme only if it comes before any slash, backslash, question mark or hash. In
  // "page/a:b" the slash comes first, so the address counts as one without a scheme.
  const std::size_t stop = clean.find_first_of(":/\\?#");
  if (stop == std::string::npos || clean[stop] != ':') return clean;  // no scheme: a "www..." address
  // Schemes ignore case, so a lower-case copy is compared; the returned address keeps its own
  // letters.
  std::string scheme = clean.substr(0, stop);
  for (char& ch : scheme)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  if (scheme == "http" || scheme == "https" || scheme == "mailto") return clean;
  return std::nullopt;
}

// Moves from the list now open to the one the next paragraph wants. Called before each paragraph,
// it lets neighbouring items of one kind share a list, and a last call with nullopt closes what is
// still open. The views are kept in open between calls, so the names must outlive it; para_html
// hands out literals.
void sync_list(std::string& out, std::optional<std::string_view>& open, std::optional<std::string_view> wanted) {
  if (open == wanted) return;
  if (open) {
    out += "</";
    out += *open;
    out += '>';
  }
  if (wanted) {
    out += '<';
    out += *wanted;
    out += " style=\"margin:0;padding-left:18pt\">";
  }
  open = wanted;
}

// ---------------------------------------------------------------------------
// The exported paragraphs

namespace {

// The region's paragraphs that overlap [s, e), each with its piece.
struct Piece {
  ParaSpan span;
  // The part of the span inside the selection, never reaching outside the span.
  Offset start = 0;
  Offset end = 0;
};

// Both ranges are half-open, so a paragraph that only touches an end of the selection is left out.
// For [5, 12), the spans [0, 8) and [8, 20) give the pieces [5, 8) and [8, 12). Spans are copied
// because region_spans() may refill its cache on a later call.
std::vector<Piece> exported(const Editor& ed, Offset s, Offset e) {
  std::vector<Piece> out;
  if (e <= s) return out;
  for (const ParaSpan& span : ed.region_spans()) {
    if (span.start < e && span.end > s) out.push_back(Piece{span, std::max(s, span.start), std::min(e, span.end)});
  }
  return out;
}

// Rows in order of their first appearance, cells likewise, each with what
// the caller keeps per paragraph.
template <class T>
struct Grid {
  // The index is the row's number in the document's table, not its place in rows: a selection that
  // starts in row 3 puts that row first. Cells are keyed by number in the same way.
  struct Row {
    std::size_t index = 0;
    std::vector<std::pair<std::size_t, std::vector<T>>> cells;
  };
  std::vector<Row> rows;

  // Finds the cell's list or adds an empty one. The reference holds only until the next call,
  // which may grow the vectors and move their contents, so callers push to it at once.
  std::vector<T>& cell(std::size_t row, std::size_t cell) {
    // Pieces come in document order: the newest row is almost always it.
    auto r = rows.rbegin();
    for (; r != rows.rend(); ++r)
      if (r->index == row) break;
    Row* target = nullptr;
    if (r == rows.rend()) {
      rows.push_back(Row{row, {}});
      target = &rows.back();
    } else {
      target = &*r;
    }
    // Cells are also searched from the newest, as the paragraphs of one cell usually follow each
    // other.
    auto c = target->cells.rbegin();
    for (; c != target->cells.rend(); ++c)
      if (c->first == cell) return c->second;
    target->cells.emplace_back(cell, std::vector<T>{});
    return target->cells.back().second;
  }
};

// The "columnSpans" widths: pieces trimmed and parsed, those that do not
// parse skipped; a NaN or an infinity counts as 0.
std::vector<float> column_spans(const udf_model::Table& table) {
  // A missing attribute gives an empty list. A skipped piece leaves no gap: "100, x, 200" gives
  // two widths, so a position here need not match the position in the text.
  std::vector<float> out;
  const auto it = table.attrs.find("columnSpans");
  if (it == table.attrs.end()) return out;
  std::string_view rest = it->second;
  while (true) {
    const std::size_t comma = rest.find(',');
    // Without a comma the count is npos, and substr then takes all that is left; the loop ends
    // after that last piece.
    std::string_view piece = rest.substr(0, comma);
    while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t' || piece.front() == '\n' ||
                              piece.front() == '\r'))
      piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t' || piece.back() == '\n' ||
                              piece.back() == '\r'))
      piece.remove_suffix(1);
    if (const auto v = base::parse_f32(piece)) out.push_back(base::finite_or(*v, 0.0f));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return out;
}

// The element index tells tables apart, so two tables with no paragraph between them still end up
// in separate grids.
bool in_same_table(const ParaSpan& a, const ParaSpan& b) {
  return a.kind == ParaSpan::kTableCell && b.kind == ParaSpan::kTableCell && a.element == b.element;
}

// The HTML of styled pieces.
void append_segments_html(std::string& out, const std::vector<RunSegment>& segments) {
  for (const RunSegment& seg : segments) {
    const std::string t = html_escape_pre(seg.text);
    // Skipping empty text leaves the content of a blank paragraph empty, which para_html then
    // fills with "&nbsp;".
    if (t.empty()) continue;
    std::string h = "<span style=\"font-family:'";
    h += html_escape_attr(css_string_body(seg.style.family));
    h += "';font-size:";
    h += fmt_pt(seg.style.size);
    h += "pt;";
    // Black text and a white background are taken as the defaults and left out.
    if (seg.style.foreground.rgb() != 0) {
      h += "color:#";
      append_hex6(h, seg.style.foreground.rgb());
      h += ';';
    }
    if (seg.style.background.rgb() != 0xFFFFFF) {
      h += "background-color:#";
      append_hex6(h, seg.style.background.rgb());
      h += ';';
    }
    h += "\">";
    h += t;
    h += "</span>";
    // Puts a tag around all that h holds so far, so the calls below nest from the inside out: bold
    // italic text ends as <b><i><span>. The 5 in the reserve counts the brackets and the slash.
    const auto wrap = [&](bool on, std::string_view name) {
      if (!on) return;
      std::string w;
      w.reserve(h.size() + 2 * name.size() + 5);
      w += '<';
      w += name;
      w += '>';
      w += h;
      w += "</";
      w += name;
      w += '>';
      h = std::move(w);
    };
    wrap(seg.style.subscript, "sub");
    wrap(seg.style.superscript, "sup");
    wrap(seg.style.strikethrough, "s");
    wrap(seg.style.underline, "u");
    wrap(seg.style.italic, "i");
    wrap(seg.style.bold, "b");
    if (const auto it = seg.attrs.find("urlLinkData"); it != seg.attrs.end() && !it->second.empty()) {
      // Only addresses a browser opens as a page or a mail: "javascript:",
      // "data:", "file:" and the rest go out as their text.
      if (const auto link = exportable_link(it->second)) {
        // The link goes on last and encloses the style tags. The address is escaped after the
        // scheme check, so the check sees its real characters.
        h = "<a href=\"" + html_escape_attr(*link) + "\">" + h + "</a>";
      }
    }
    out += h;
  }
}

// Missing, unreadable, infinite, zero and negative lengths all give nothing, and append_image then
// omits that dimension. The negated comparison would refuse a NaN too.
std::optional<float> positive_length(const udf_model::AttrMap& attrs, std::string_view key) {
  const auto it = attrs.find(key);
  if (it == attrs.end()) return std::nullopt;
  const auto v = base::parse_f32(it->second);
  if (!v || !std::isfinite(*v) || !(*v > 0.0f)) return std::nullopt;
  return *v;
}

void append_image(std::string& out, const udf_model::AttrMap& attrs) {
  const auto data = attrs.find("imageData");
  if (data == attrs.end() || data->second.empty()) return;
  // A JPEG begins with the bytes FF D8 FF, which are "/9j/" in base64. Data with any other start
  // is labelled PNG.
  const bool jpeg = data->second.starts_with("/9j");
  std::string style, sizes;
  for (const std::string_view name : {std::string_view("width"), std::string_view("height")}) {
    const auto v = positive_length(attrs, name);
    if (!v) continue;
    style += name;
    style += ':';
    style += fmt_pt(*v);
    style += "pt;";
    sizes += ' ';
    sizes += name;
    sizes += "=\"";
    // The size goes out twice: the style in points and the attribute in whole CSS pixels, 96 to
    // the inch against 72 points. A width of 72pt gives 96, and 100pt gives 133.
    base::append_fixed(sizes, std::round(static_cast<double>(*v) * 96.0 / 72.0), 0);
    sizes += '"';
  }
  out += "<img src=\"data:image/";
  out += jpeg ? "jpeg" : "png";
  out += ";base64,";
  out += html_escape_attr(data->second);
  out += '"';
  out += sizes;
  if (!style.empty()) {
    out += " style=\"";
    out += style;
    out += '"';
  }
  out += '>';
}

}  // namespace

// Styled text without its paragraph. para_html falls back on it when the span leads to no
// Paragraph.
std::string Editor::runs_html(Offset start, Offset end) const {
  std::string out;
  append_segments_html(out, runs_in_with(*this, start, end));
  return out;
}

// Builds one <p> or <li> for the part [start, end) of a paragraph. It never writes the list tags
// themselves: it only names the wanted list in the result, and selected_html opens and closes it
// through sync_list.
ParaHtml Editor::para_html(const ParaSpan& span, Offset start, Offset end, bool no_runs) const {
  // Stands in when the span has no Paragraph: default formatting and no inlines, so the text then
  // comes from runs_html.
  static const Paragraph kNone{};
  const Paragraph* found = paragraph_ref(doc.elements, span);
  const Paragraph& para = found != nullptr ? *found : kNone;

  std::string style;
  switch (para.alignment) {
    case Paragraph::kAlignCentre: style += "text-align:center;"; break;
    case Paragraph::kAlignRight: style += "text-align:right;"; break;
    case Paragraph::kAlignJustified: style += "text-align:justify;"; break;
    default: break;
  }
  style += "margin-top:" + fmt_pt(para.space_above) + "pt;margin-bottom:" + fmt_pt(para.space_below) + "pt;";
  if (para.left_indent != 0.0f) style += "margin-left:" + fmt_pt(para.left_indent) + "pt;";
  if (para.right_indent != 0.0f) style += "margin-right:" + fmt_pt(para.right_indent) + "pt;";
  if (para.first_line_indent != 0.0f) style += "text-indent:" + fmt_pt(para.first_line_indent) + "pt;";
  // line_spacing holds what is added to single spacing: 0.5 gives a line-height of 1.5. Zero or
  // less writes no line-height at all.
  if (para.line_spacing > 0.0f) style += "line-height:" + fmt_pt(para.line_spacing + 1.0f) + ";";
  const std::u32string_view chars = doc.text;
  if (!para.tab_stops.empty()) {
    style += "mso-tab-stops:";
    bool first = true;
    for (const udf_model::TabStop& stop : para.tab_stops) {
      if (!first) style += ' ';
      first = false;
      switch (stop.align) {
        case udf_model::TabStop::kRight: style += "right "; break;
        case udf_model::TabStop::kCentre: style += "center "; break;
        case udf_model::TabStop::kDecimal: style += "decimal "; break;
        case udf_model::TabStop::kBar: style += "bar "; break;
        default: break;
      }
      style += fmt_pt(stop.position) + "pt";
    }
    style += ';';
  } else if (start < end && start < chars.size() &&
             chars.substr(start, std::min<Offset>(end, chars.size()) - start).find(U'\t') != std::u32string_view::npos) {
    // The paragraph sets no stops but this piece has a tab, so stops go out at each inch (72pt),
    // seven in all.
    style += "mso-tab-stops:72pt 144pt 216pt 288pt 360pt 432pt 504pt;";
  }

  std::string content;
  if (!no_runs && start < end) {
    const auto text_of = [&](Offset a, Offset b) {
      if (found != nullptr) {
        append_segments_html(content, detail::paragraph_segments_of(para, a, b, chars));
      } else {
        content += runs_html(a, b);
      }
    };
    // c marks how far the piece has been written. With the piece [2, 10) over a run [0, 5), an
    // image [5, 6) and a run [6, 12), the steps are text [2, 5), the image, then text [6, 10).
    Offset c = start;
    for (const Inline& in : para.inlines) {
      const Offset is = in.start(), ie = in.end();
      if (is >= end || ie <= start) continue;
      const Offset a = std::max(start, is);
      // Characters between two inlines belong to neither, yet they are in the text, so they are
      // written before moving on.
      if (a > c) text_of(c, a);
      c = std::min(end, ie);
      if (in.is_run()) {
        text_of(a, c);
      } else if (const Inline::Element* el = in.element(); el->name == "image") {
        append_image(content, el->attrs);
      } else if (el->name == "barcode") {
        // A barcode goes out as its data in plain text, without a style of its own. One lacking
        // the attribute writes nothing.
        if (const auto it = el->attrs.find("barcodeData"); it != el->attrs.end())
          content += html_escape_pre(base::decode_utf8(it->second));
      } else {
        // Other elements are written as the text they cover in the buffer.
        text_of(a, c);
      }
    }
    // What follows the last inline, or the whole piece when the paragraph has no inlines.
    if (c < end) text_of(c, end);
  }
  // Browsers collapse an empty paragraph, so a blank line needs something in it to keep its
  // height.
  if (content.empty()) content = "&nbsp;";

  // Repeats the alignment from the style as an attribute, for readers that know only one of the
  // two.
  std::string_view align_attr;
  switch (para.alignment) {
    case Paragraph::kAlignCentre: align_attr = " align=\"center\""; break;
    case Paragraph::kAlignRight: align_attr = " align=\"right\""; break;
    case Paragraph::kAlignJustified: align_attr = " align=\"justify\""; break;
    default: break;
  }
  ParaHtml out;
  const bool item = para.bulleted || para.numbered;
  // A paragraph marked both bulleted and numbered counts as numbered.
  if (item) out.list = para.numbered ? std::string_view("ol") : std::string_view("ul");
  const std::string_view tag = item ? "li" : "p";
  out.html.reserve(content.size() + style.size() + 48);
  out.html += '<';
  out.html += tag;
  out.html += " class=\"MsoNormal\"";
  out.html += align_attr;
  out.html += " style=\"";
  out.html += style;
  out.html += "\">";
  out.html += content;
  out.html += "</";
  out.html += tag;
  out.html += '>';
  return out;
}

// Walks the pieces in order: ordinary paragraphs are written at once, while a row of pieces from
// one table is gathered into a grid and written as one <table>. Only the selected rows and cells
// appear in it. An empty selection gives an empty string.
std::string Editor::selected_html() const {
  std::string out;
  const auto [s, e] = selection_bounds();
  if (e <= s) return out;
  const std::vector<Piece> pieces = exported(*this, s, e);
  std::optional<std::string_view> open;
  for (std::size_t i = 0; i < pieces.size();) {
    const Piece& first = pieces[i];
    if (first.span.kind != ParaSpan::kTableCell) {
      ParaHtml p = para_html(first.span, first.start, first.end, first.span.no_runs);
      sync_list(out, open, p.list);
      out += p.html;
      ++i;
      continue;
    }
    // A list may not stay open around a table, so it ends here; items after the table start a new
    // one.
    sync_list(out, open, std::nullopt);
    Grid<ParaHtml> grid;
    std::size_t j = i;
    for (; j < pieces.size() && in_same_table(pieces[j].span, first.span); ++j) {
      const Piece& piece = pieces[j];
      grid.cell(piece.span.row, piece.span.cell)
          .push_back(para_html(piece.span, piece.start, piece.end, piece.span.no_runs));
    }
    // Jumps past the pieces the grid took. The inner loop accepts at least the first, so the outer
    // one always moves on.
    i = j;
    const udf_model::Table* table = doc.elements[first.span.element].table();
    const bool borderless = table != nullptr && [&] {
      const auto it = table->attrs.find("border");
      return it != table->attrs.end() && it->second == "borderNone";
    }();
    // Widths become shares of the row: 100 and 300 give 25% and 75%. A single zero or negative
    // width drops them all, which also keeps the sum above zero for the division.
    std::vector<double> widths;
    if (table != nullptr) {
      const std::vector<float> spans = column_spans(*table);
      double sum = 0;
      bool positive = !spans.empty();
      for (const float w : spans) {
        positive = positive && w > 0.0f;
        sum += w;
      }
      if (positive)
        for (const float w : spans) widths.push_back(static_cast<double>(w) * 100.0 / sum);
    }
    out += "<table border=\"";
    out += borderless ? "0" : "1";
    out += "\" width=\"100%\" style=\"width:100%;border-collapse:collapse;";
    if (borderless) out += "border:none;";
    out += "\">";
    const std::string_view cell_border = borderless ? "border:none;" : "border:1pt solid windowtext;";
    for (const auto& row : grid.rows) {
      out += "<tr>";
      for (std::size_t k = 0; k < row.cells.size(); ++k) {
        out += "<td style=\"padding:2pt;vertical-align:top;";
        // Widths belong to columns by position. A row with another number of cells, such as a
        // partly selected one, cannot be matched to them and gets none.
        if (!widths.empty() && widths.size() == row.cells.size() && k < widths.size()) {
          out += "width:";
          base::append_fixed(out, widths[k], 2);
          out += "%;";
        }
        out += cell_border;
        out += "\">";
        // Each cell keeps its own list state, closed before </td>, so no list runs across a cell
        // border.
        std::optional<std::string_view> cell_open;
        for (const ParaHtml& p : row.cells[k].second) {
          sync_list(out, cell_open, p.list);
          out += p.html;
        }
        sync_list(out, cell_open, std::nullopt);
        out += "</td>";
      }
      out += "</tr>";
    }
    out += "</table>";
  }
  sync_list(out, open, std::nullopt);
  return out;
}

// ---------------------------------------------------------------------------
// RTF

namespace {

// RTF text: tab, escapes, and every character past ASCII as its UTF-16
// units. Line breaks are dropped; C0 controls and what UTF-16 cannot hold
// (surrogates, values past U+10FFFF) go out as U+FFFD.
void append_rtf_text(std::string& out, std::u32string_view text, bool font_name) {
  const auto unit = [&](std::uint32_t u) {
    out += "\\u";
    base::append_decimal(out, static_cast<std::int16_t>(static_cast<std::uint16_t>(u)));
    out += '?';
  };
  for (char32_t c : text) {
    if (c == U'\t') {
      // The space ends the control word and is swallowed by the reader.
      out += "\\tab ";
      continue;
    }
    if (c == U'\n' || c == U'\r') continue;
    if (font_name && c == U';') continue;  // ends a font table entry
    if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacement;
    if (c == U'\\' || c == U'{' || c == U'}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x10000) {
      unit(c);
    } else {
      // Past U+FFFF a character needs a surrogate pair: U+1F600 leaves 0xF600, which splits into
      // 0xD83D and 0xDE00, written as -10179 and -8704.
      const std::uint32_t v = c - 0x10000;
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    }
  }
}

// Writes no space after the number, so the caller must follow with a backslash, a brace or a space
// of its own.
void rtf_word(std::string& out, std::string_view word, std::int32_t value) {
  out += word;
  base::append_decimal(out, value);
}

}  // namespace

// RTF for plain paragraphs only. An empty selection, a table cell or any inline other than a run,
// such as an image, gives nullopt for the whole selection rather than a document with parts left
// out.
std::optional<std::string> Editor::selected_rtf() const {
  const auto [s, e] = selection_bounds();
  if (e <= s) return std::nullopt;
  const std::vector<Piece> pieces = exported(*this, s, e);
  struct Para {
    // Points into the document, which holds while this const method runs; null when the span has
    // no Paragraph.
    const Paragraph* para = nullptr;
    std::vector<RunSegment> segments;
  };
  std::vector<Para> paras;
  paras.reserve(pieces.size());
  for (const Piece& piece : pieces) {
    if (piece.span.kind == ParaSpan::kTableCell) return std::nullopt;
    const Paragraph* para = paragraph_ref(doc.elements, piece.span);
    if (para != nullptr) {
      for (const Inline& in : para->inlines) {
        if (!in.is_run() && in.start() < piece.end && piece.start < in.end()) return std::nullopt;
      }
    }
    Para p;
    p.para = para;
    if (!piece.span.no_runs && piece.start < piece.end) {
      p.segments = para != nullptr ? detail::paragraph_segments_of(*para, piece.start, piece.end, doc.text)
                                   : runs_in_with(*this, piece.start, piece.end);
    }
    paras.push_back(std::move(p));
  }

  std::vector<std::string> fonts;
  std::vector<std::uint32_t> colours;
  // Looks a font up and adds it when new. The tables are written before the text, so the loop
  // below must register all fonts and colours first; the calls made while writing text then only
  // find entries.
  const auto font_index = [&](const std::string& family) -> std::size_t {
    for (std::size_t i = 0; i < fonts.size(); ++i)
      if (fonts[i] == family) return i;
    fonts.push_back(family);
    return fonts.size() - 1;
  };
  // Counts from 1, because the colour table opens with an empty entry 0, the reader's automatic
  // colour. Black is never registered and uses that entry.
  const auto colour_index = [&](std::uint32_t rgb) -> std::size_t {
    for (std::size_t i = 0; i < colours.size(); ++i)
      if (colours[i] == rgb) return i + 1;
    colours.push_back(rgb);
    return colours.size();
  };
  for (const Para& p : paras)
    for (const RunSegment& seg : p.segments) {
      font_index(seg.style.family);
      if (seg.style.foreground.rgb() != 0) colour_index(seg.style.foreground.rgb());
    }
  // \deff0 names font 0, so the table needs one entry even when no piece has text.
  if (fonts.empty()) fonts.emplace_back("Times New Roman");

  std::string out = "{\\rtf1\\ansi\\ansicpg1254\\deff0{\\fonttbl";
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    out += "{\\f";
    base::append_decimal(out, i);
    out += "\\froman ";
    append_rtf_text(out, base::decode_utf8(fonts[i]), true);
    out += ";}";
  }
  out += '}';
  if (!colours.empty()) {
    out += "{\\colortbl;";
    for (const std::uint32_t rgb : colours) {
      rtf_word(out, "\\red", static_cast<std::int32_t>((rgb >> 16) & 0xFF));
      rtf_word(out, "\\green", static_cast<std::int32_t>((rgb >> 8) & 0xFF));
      rtf_word(out, "\\blue", static_cast<std::int32_t>(rgb & 0xFF));
      out += ';';
    }
    out += '}';
  }
  static const Paragraph kNone{};
  for (const Para& p : paras) {
    const Paragraph& para = p.para != nullptr ? *p.para : kNone;
    // \pard resets the paragraph settings; without it the indents and stops of the paragraph
    // before would carry over.
    out += "\\pard";
    switch (para.alignment) {
      case Paragraph::kAlignCentre: out += "\\qc"; break;
      case Paragraph::kAlignRight: out += "\\qr"; break;
      case Paragraph::kAlignJustified: out += "\\qj"; break;
      default: out += "\\ql"; break;
    }
    // Zero is left out, as \pard has already set it. An indent of 18pt is written as 360.
    const auto twips = [&](std::string_view word, float v) {
      const std::int32_t t = rtf_scaled(v, 20.0);
      if (t != 0) rtf_word(out, word, t);
    };
    twips("\\li", para.left_indent);
    twips("\\ri", para.right_indent);
    twips("\\fi", para.first_line_indent);
    twips("\\sb", para.space_above);
    twips("\\sa", para.space_below);
    if (std::isfinite(para.line_spacing) && para.line_spacing > 0.0f) {
      // With \slmult1 the value is a multiple of single spacing, where 240 is one line: an extra
      // 0.5 gives 1.5 * 240 = 360.
      rtf_word(out, "\\sl", rtf_scaled(para.line_spacing + 1.0f, 240.0));
      out += "\\slmult1";
    }
    // The alignment word applies to the \tx after it, so it must come first. Other kinds, bar
    // stops included, go out as plain left stops.
    for (const udf_model::TabStop& stop : para.tab_stops) {
      if (stop.align == udf_model::TabStop::kRight) out += "\\tqr";
      if (stop.align == udf_model::TabStop::kCentre) out += "\\tqc";
      if (stop.align == udf_model::TabStop::kDecimal) out += "\\tqdec";
      rtf_word(out, "\\tx", rtf_scaled(stop.position, 20.0));
    }
    for (const RunSegment& seg : p.segments) {
      // The braces keep the character formatting to this piece, so the next one starts without its
      // bold or colour.
      out += "{\\f";
      base::append_decimal(out, font_index(seg.style.family));
      rtf_word(out, "\\fs", rtf_scaled(seg.style.size, 2.0));
      if (seg.style.bold) out += "\\b";
      if (seg.style.italic) out += "\\i";
      if (seg.style.underline) out += "\\ul";
      if (seg.style.strikethrough) out += "\\strike";
      if (seg.style.superscript) out += "\\super";
      if (seg.style.subscript) out += "\\sub";
      if (seg.style.foreground.rgb() != 0) {
        out += "\\cf";
        base::append_decimal(out, colour_index(seg.style.foreground.rgb()));
      }
      // Ends the last control word. Without it, text starting with a digit would be read as part
      // of that word's number.
      out += ' ';
      append_rtf_text(out, seg.text, false);
      out += '}';
    }
    // The last paragraph gets its \par too. The line break after it is only layout, which RTF
    // readers ignore.
    out += "\\par\n";
  }
  out += '}';
  return out;
}

// ---------------------------------------------------------------------------
// The structured fragment

std::vector<PasteBlock> Editor::selected_blocks() const {
  // Takes each selected range in turn, where selected_html and selected_rtf use the single outer
  // bounds. A table touched by two ranges therefore gives two table blocks.
  std::vector<PasteBlock> blocks;
  const std::u32string_view chars = doc.text;
  for (const auto& [s, e] : selection_ranges()) {
    const std::vector<Piece> pieces = exported(*this, s, e);
    for (std::size_t i = 0; i < pieces.size();) {
      const Piece& first = pieces[i];
      if (first.span.kind != ParaSpan::kTableCell) {
        blocks.push_back(PasteBlock{paste_para(first.span, first.start, first.end, first.span.no_runs, chars)});
        ++i;
        continue;
      }
      Grid<PastePara> grid;
      std::size_t j = i;
      for (; j < pieces.size() && in_same_table(pieces[j].span, first.span); ++j) {
        const Piece& piece = pieces[j];
        grid.cell(piece.span.row, piece.span.cell)
            .push_back(paste_para(piece.span, piece.start, piece.end, piece.span.no_runs, chars));
      }
      i = j;
      PasteBlock::Table table;
      // The grid is not used again, so the cells are moved out. Row and cell numbers are dropped;
      // only their order remains.
      for (auto& row : grid.rows) {
        std::vector<std::vector<PastePara>> cells;
        cells.reserve(row.cells.size());
        for (auto& cell : row.cells) cells.push_back(std::move(cell.second));
        table.rows.push_back(std::move(cells));
      }
      if (const udf_model::Table* t = doc.elements[first.span.element].table()) {
        // The widths describe the whole table, unscaled and with zeros kept, so there may be more
        // of them than cells in a partly selected row.
        table.widths = column_spans(*t);
        if (const auto it = t->attrs.find("border"); it != t->attrs.end()) table.border_attr = it->second;
      }
      blocks.push_back(PasteBlock{std::move(table)});
    }
  }
  return blocks;
}

}  // namespace editor_core
