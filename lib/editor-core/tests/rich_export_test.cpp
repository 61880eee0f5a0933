// The HTML and RTF copies and the structured fragment of small documents:
// numbers, escaping, hostile families and links, lists, tables, pictures,
// and the selections that have no RTF form.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "build.h"
#include "editor_core/editor.h"
#include "editor_core/rich_export.h"
#include "editor_core/tables.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;
using udf_model::CharStyle;

// Pins down the two number formats. fmt_pt keeps at most two decimals, drops trailing zeros and a
// minus before zero, and turns NaN and the infinities into 0. rtf_scaled multiplies and rounds to
// a whole number.
TEST(RichExportText, Numbers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // 0.125 and 0.375 are exact in binary, so they are true ties and go to the even digit: 0.12 and
  // 0.38. 3.4e38 must come out in full digits, as the nearest float's exact value, with no
  // exponent.
  const std::pair<float, std::string> cases[] = {
      {12.0f, "12"},   {12.004f, "12"},   {-0.001f, "0"},  {12.5f, "12.5"}, {10.25f, "10.25"}, {10.5f, "10.5"},
      {0.125f, "0.12"}, {0.375f, "0.38"}, {-2.5f, "-2.5"}, {nan, "0"},      {inf, "0"},        {-inf, "0"},
      {3.4e38f, "339999995214436424907732413799364296704"}, {1.2345f, "1.23"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(fmt_pt(value), text) << value;
  // RTF font sizes count half points, so 10.5 points become 21.
  EXPECT_EQ(rtf_scaled(10.5f, 2.0), 21);
  EXPECT_EQ(rtf_scaled(0.025f, 20.0), 1);  // half away from zero
  EXPECT_EQ(rtf_scaled(-0.025f, 20.0), -1);
  // 3.4e38 times 20 fits a double but not 32 bits, and converting such a value to an integer is
  // undefined in C++; the result has to stop at the limits instead.
  EXPECT_EQ(rtf_scaled(3.4e38f, 20.0), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(rtf_scaled(-3.4e38f, 20.0), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(rtf_scaled(nan, 20.0), 0);
}

// Covers the escapers for text, attributes and CSS strings, then the link filter and the list
// tags. The three escapers treat control characters differently, so they can't stand in for one
// another.
TEST(RichExportText, Escaping) {
  // In text the first space of a run stays plain and the later ones become &nbsp;, which HTML
  // doesn't collapse. Line feeds and carriage returns vanish, a tab becomes &#9;, and other
  // controls, surrogates, noncharacters and values past U+10FFFF each become one U+FFFD. Quotes
  // stay as they are.
  const std::pair<std::u32string, std::string> pre[] = {
      {U"a   b", "a &nbsp;&nbsp;b"},
      {U" \n ", "  "},  // a line feed ends a run of spaces
      {U"\ta<b>&\"'", "&#9;a&lt;b&gt;&amp;\"'"},
      {U"\r\n", ""},
      {U"x\u0001\u007f\u0085y", "x\uFFFD\uFFFD\uFFFDy"},
      {std::u32string{U'a', char32_t{0xD800}, char32_t{0xFFFE}, char32_t{0x10FFFF}, char32_t{0x110000}, U'\uFDD0'},
       "a\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {U"ş€😀", "ş€😀"},
  };
  for (const auto& [in, out] : pre) EXPECT_EQ(html_escape_pre(in), out);
  // Attributes are written in double quotes, so that quote is escaped and the apostrophe is left
  // alone. A line feed becomes U+FFFD here, whereas the text escaper drops it.
  EXPECT_EQ(html_escape_attr("a&\"<>'\x01\n"), "a&amp;&quot;&lt;&gt;'\uFFFD\uFFFD");
  // The CSS string sits in single quotes: apostrophe and backslash get a backslash, and controls
  // are dropped without a replacement. A raw line feed would end the string early in a CSS parser.
  EXPECT_EQ(css_string_body("X';background:url(http://h/)'\\\x01\n"), "X\\';background:url(http://h/)\\'\\\\");

  const std::pair<std::string, std::optional<std::string>> links[] = {
      {"https://x.org/a?b#c", "https://x.org/a?b#c"},
      {"HTTP://x", "HTTP://x"},
      {"  mailto:a@b.c \x01", "mailto:a@b.c"},
      {"www.x.org", "www.x.org"},
      {"www.x.org/a:b", "www.x.org/a:b"},
      {"javascript:alert(1)", std::nullopt},
      {" JaVa\tScRiPt:alert(1)", std::nullopt},
      {"java\nscript:x", std::nullopt},
      {"\x01javascript:x", std::nullopt},
      {"data:text/html,x", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"vbscript:x", std::nullopt},
      {"  ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [url, out] : links) EXPECT_EQ(exportable_link(url), out) << url;

  std::string html;
  // The caller keeps the open list in this variable between calls. The second "ul" adds nothing,
  // "ol" closes the first list before opening its own, and nullopt closes what is open and resets
  // the variable.
  std::optional<std::string_view> open;
  sync_list(html, open, "ul");
  sync_list(html, open, "ul");
  sync_list(html, open, "ol");
  sync_list(html, open, std::nullopt);
  EXPECT_EQ(html, "<ul style=\"margin:0;padding-left:18pt\"></ul><ol style=\"margin:0;padding-left:18pt\"></ol>");
  EXPECT_FALSE(open);
}

// Paragraphs of styled pieces: each piece one run.
struct Piece {
  std::u32string text;
  CharStyle style;
  udf_model::AttrMap attrs;
};

// Appends the pieces to doc.text as it builds the runs, so paragraphs must be made in document
// order. The caller puts the closing line feed into the last piece.
Element styled_para(udf_model::Document& doc, const std::vector<Piece>& pieces) {
  Paragraph p;
  for (const Piece& piece : pieces) {
    Inline::Run r;
    r.style = piece.style;
    r.attrs = piece.attrs;
    // Read before the append below: pieces "R" and "a   b" in an empty document start at 0 and 1.
    r.start = doc.text.size();
    r.length = piece.text.size();
    doc.text += piece.text;
    p.inlines.push_back(Inline{std::move(r)});
  }
  return Element{std::move(p)};
}

// The defaults are black on white, colours for which the expected copies hold no declaration; a
// test sees a colour only when it passes another value.
CharStyle style_of(std::string family, float size, std::uint32_t fg = 0, std::uint32_t bg = 0xFFFFFF) {
  CharStyle s;
  s.family = std::move(family);
  s.size = size;
  s.foreground = udf_model::Color(fg);
  s.background = udf_model::Color(bg);
  return s;
}

// The length is taken from ed.doc because the parameter has been moved from by then.
Editor select_all(udf_model::Document doc) {
  Editor ed(std::move(doc));
  ed.set_selection(0, ed.doc.text.size());
  return ed;
}

// Three runs of one paragraph, each with a different set of styles, compared with the complete
// text of both copies, so a change in the order of tags or control words shows up too.
TEST(RichExport, RunStylesInHtmlAndRtf) {
  udf_model::Document doc = bare();
  CharStyle red = style_of("Arial", 10.5f, 0xFF0000);
  red.bold = red.italic = true;
  CharStyle marked = style_of("Times New Roman", 12.0f, 0, 0x00FF00);
  marked.subscript = marked.underline = marked.strikethrough = true;
  // The line feed belongs to the last run but not to its exported text: it turns into the closing
  // p tag in HTML and into \par in RTF.
  doc.elements = {styled_para(doc, {{U"R", red, {}}, {U"a   b", CharStyle{}, {}}, {U"M\n", marked, {}}})};
  Editor ed = select_all(std::move(doc));
  // Style tags nest around the span in a fixed order, here b then i, and u, s, sub. Black text and
  // a white background add no declaration.
  EXPECT_EQ(ed.selected_html(),
            "<p class=\"MsoNormal\" style=\"margin-top:0pt;margin-bottom:0pt;\">"
            "<b><i><span style=\"font-family:'Arial';font-size:10.5pt;color:#FF0000;\">R</span></i></b>"
            "<span style=\"font-family:'Times New Roman';font-size:12pt;\">a &nbsp;&nbsp;b</span>"
            "<u><s><sub><span style=\"font-family:'Times New Roman';font-size:12pt;background-color:#00FF00;\">M"
            "</span></sub></s></u></p>");
  // Fonts are numbered by first use, Arial 0 and Times New Roman 1. The colour table opens with an
  // empty entry, the default colour, so red is \cf1 and black needs none. Sizes are doubled, 10.5
  // to \fs21, and the three spaces stay plain.
  EXPECT_EQ(ed.selected_rtf(),
            "{\\rtf1\\ansi\\ansicpg1254\\deff0{\\fonttbl{\\f0\\froman Arial;}{\\f1\\froman Times New Roman;}}"
            "{\\colortbl;\\red255\\green0\\blue0;}"
            "\\pard\\ql{\\f0\\fs21\\b\\i\\cf1 R}{\\f1\\fs24 a   b}{\\f1\\fs24\\ul\\strike\\sub M}\\par\n}");
}

TEST(RichExport, HostileFamiliesLinksAndCharacters) {
  udf_model::Document doc = bare();
  const CharStyle hostile = style_of("X';background:url(http://h/)'\\;{}", 12.0f);
  doc.elements = {styled_para(doc, {{U"j", CharStyle{}, {{"urlLinkData", "javascript:alert(1)"}}},
                                    {U"w", CharStyle{}, {{"urlLinkData", "www.a.b/\"><x"}}},
                                    {U"h\u0001ş{\\}\t", hostile, {}},
                                    {U"😀\n", CharStyle{}, {}}})};
  Editor ed = select_all(std::move(doc));
  const std::string html = ed.selected_html();
  // The refused link leaves its text behind as an ordinary span with no anchor around it. The www
  // link is kept, and the quote in it is escaped so that it can't close the href attribute.
  EXPECT_NE(html.find("<span style=\"font-family:'Times New Roman';font-size:12pt;\">j</span>"
                      "<a href=\"www.a.b/&quot;&gt;&lt;x\">"),
            std::string::npos)
      << html;
  EXPECT_EQ(html.find("javascript"), std::string::npos);
  // With the apostrophes and the backslash escaped, the semicolon and braces stay inside the
  // quoted family name and start no new declaration.
  EXPECT_NE(html.find("font-family:'X\\';background:url(http://h/)\\'\\\\;{}';font-size:12pt;\">h\uFFFDş{\\}&#9;"),
            std::string::npos)
      << html;
  // The paragraph holds a tab but sets no stops, so the copy lists stops every 72 points up to
  // 504.
  EXPECT_NE(html.find("mso-tab-stops:72pt 144pt 216pt 288pt 360pt 432pt 504pt;"), std::string::npos);
  const auto rtf = ed.selected_rtf();
  // Stops the test here when there is no RTF, since the checks below dereference the optional.
  ASSERT_TRUE(rtf);
  // The font entry loses its ";"; braces and backslashes are escaped; C0
  // controls go out as U+FFFD; past the BMP as two UTF-16 units.
  EXPECT_NE(rtf->find("{\\f1\\froman X'background:url(http://h/)'\\\\\\{\\};}"), std::string::npos) << *rtf;
  EXPECT_NE(rtf->find("h\\u-3?\\u351?\\{\\\\\\}\\tab }"), std::string::npos) << *rtf;
  // U+1F600 splits into 0xD83D and 0xDE00, 55357 and 56832, which become -10179 and -8704 after
  // subtracting 65536.
  EXPECT_NE(rtf->find("\\u-10179?\\u-8704?}"), std::string::npos) << *rtf;
}

TEST(RichExport, ParagraphPropertiesListsAndEmptyParagraphs) {
  udf_model::Document doc = bare();
  Text t(doc);
  // Takes the paragraph by value, changes it through fn and returns it, so each entry of the list
  // below can be written as one expression. C++ evaluates the entries of a braced list from left
  // to right, which keeps text and paragraphs in step.
  auto with = [](Element e, auto&& fn) {
    fn(*e.paragraph());
    return e;
  };
  udf_model::TabStop right;
  right.position = 100.0f;
  right.align = udf_model::TabStop::kRight;
  udf_model::TabStop left;
  left.position = 36.5f;
  doc.elements = {
      with(t.para({U"a\n"}), [](Paragraph& p) { p.bulleted = true; }),
      with(t.para({U"b\n"}), [](Paragraph& p) { p.bulleted = true; }),
      with(t.para({U"c\n"}), [](Paragraph& p) { p.numbered = true; }),
      with(t.para({U"d\n"}),
           [&](Paragraph& p) {
             // One paragraph sets nearly everything at once. Alignment 3 comes out as justify and
             // \qj.
             p.alignment = 3;
             p.space_above = 6.0f;
             p.left_indent = 36.0f;
             // RTF measures are twentieths of a point, so -1.25 becomes \ri-25 and the indent of
             // 36 becomes \li720. Negative values are kept.
             p.right_indent = -1.25f;
             p.first_line_indent = 18.0f;
             // The spacing is what is added to a single line: 0.5 gives line-height 1.5 in HTML
             // and \sl360 in RTF, where 240 is a single line.
             p.line_spacing = 0.5f;
             // Neither this nor page_break_before has a counterpart in the expected copies; the
             // first-line indent of 18 comes out unchanged.
             p.hanging = 9.0f;
             p.page_break_before = true;
             p.tab_stops = {left, right};
           }),
      t.empty(),
  };
  Editor ed = select_all(std::move(doc));
  const std::string html = ed.selected_html();
  const std::string span = "<span style=\"font-family:'Times New Roman';font-size:12pt;\">";
  // Neighbouring items of one kind share a list, so a and b sit in one ul; c closes it and opens
  // an ol, and d closes that. The empty paragraph gets &nbsp; because an empty p has no height
  // when displayed.
  EXPECT_EQ(html,
            "<ul style=\"margin:0;padding-left:18pt\">"
            "<li class=\"MsoNormal\" style=\"margin-top:0pt;margin-bottom:0pt;\">" + span + "a</span></li>"
            "<li class=\"MsoNormal\" style=\"margin-top:0pt;margin-bottom:0pt;\">" + span + "b</span></li></ul>"
            "<ol style=\"margin:0;padding-left:18pt\">"
            "<li class=\"MsoNormal\" style=\"margin-top:0pt;margin-bottom:0pt;\">" + span + "c</span></li></ol>"
            "<p class=\"MsoNormal\" align=\"justify\" style=\"text-align:justify;margin-top:6pt;margin-bottom:0pt;"
            "margin-left:36pt;margin-right:-1.25pt;text-indent:18pt;line-height:1.5;mso-tab-stops:36.5pt right "
            "100pt;\">" + span + "d</span></p>"
            "<p class=\"MsoNormal\" style=\"margin-top:0pt;margin-bottom:0pt;\">&nbsp;</p>");
  // The list items are plain paragraphs in RTF. Each paragraph starts with \pard, which resets the
  // properties, so the indents of d don't carry over to the empty one behind it.
  EXPECT_EQ(ed.selected_rtf(),
            "{\\rtf1\\ansi\\ansicpg1254\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}}"
            "\\pard\\ql{\\f0\\fs24 a}\\par\n\\pard\\ql{\\f0\\fs24 b}\\par\n\\pard\\ql{\\f0\\fs24 c}\\par\n"
            "\\pard\\qj\\li720\\ri-25\\fi360\\sb120\\sl360\\slmult1\\tx730\\tqr\\tx2000{\\f0\\fs24 d}\\par\n"
            "\\pard\\ql\\par\n}");
}

// Builds x, a table of two rows with cells a, b, c, and y. Each letter is followed by a line feed,
// so the first row is [2, 8), the second [8, 14) and y starts at 14; the selections in the table
// test rely on these offsets.
udf_model::Document table_doc(std::string spans, std::string border) {
  udf_model::Document doc = bare();
  Text t(doc);
  // Made before the cells, since the text helper adds characters in the order of the calls and x
  // must get offset 0.
  Element before = t.para({U"x\n"});
  std::vector<std::vector<std::vector<Element>>> cells(2);
  for (auto& row : cells)
    for (int k = 0; k < 3; ++k) row.push_back({t.para({std::u32string(1, static_cast<char32_t>(U'a' + k)) + U"\n"})});
  Element table = table_of(std::move(cells));
  table.table()->attrs["columnSpans"] = spans;
  // An empty argument leaves the attribute unset, which is a different case from an attribute with
  // an empty value.
  if (!border.empty()) table.table()->attrs["border"] = border;
  doc.elements = {before, table, t.para({U"y\n"})};
  return doc;
}

TEST(RichExport, TablesAndTheirWidths) {
  const std::string span = "<span style=\"font-family:'Times New Roman';font-size:12pt;\">";
  // Gives the markup expected for one cell. The width comes before the border and is empty when
  // the row exports no widths.
  const auto cell = [&](std::string width, char letter, std::string border = "border:1pt solid windowtext;") {
    return "<td style=\"padding:2pt;vertical-align:top;" + width + border + "\"><p class=\"MsoNormal\" "
           "style=\"margin-top:0pt;margin-bottom:0pt;\">" + span + letter + "</span></p></td>";
  };
  {
    // Two cells of a row: no widths (the row has 2 cells, not 3).
    Editor ed(table_doc("1, 1,2", ""));
    // Takes "a" and "b" with their line feeds, offsets 2 to 5, and leaves out "c" at 6.
    ed.set_selection(2, 6);
    EXPECT_EQ(ed.selected_html(), "<table border=\"1\" width=\"100%\" style=\"width:100%;border-collapse:collapse;\">"
                                  "<tr>" + cell("", 'a') + cell("", 'b') + "</tr></table>");
    // A selection that reaches into table cells has no RTF form.
    EXPECT_FALSE(ed.selected_rtf());
    const auto blocks = ed.selected_blocks();
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_TRUE(blocks[0].table());
    EXPECT_EQ(blocks[0].table()->rows.size(), 1u);
    EXPECT_EQ(blocks[0].table()->rows[0].size(), 2u);
    // The fragment keeps the spans of all three columns although the row was cut to two cells. The
    // blank in "1, 1,2" does no harm to the parsing.
    EXPECT_EQ(blocks[0].table()->widths, (std::vector<float>{1, 1, 2}));
    EXPECT_FALSE(blocks[0].table()->border_attr);
  }
  {
    // A whole row and the next paragraph, without borders.
    Editor ed(table_doc("1,1,2", "borderNone"));
    // Offsets 2 to 16 take both rows and y. Each row has its three cells, so widths are exported:
    // the spans 1, 1, 2 add up to 4, which gives 25, 25 and 50 percent.
    ed.set_selection(2, 16);
    const std::string none = "border:none;";
    EXPECT_EQ(ed.selected_html(),
              "<table border=\"0\" width=\"100%\" style=\"width:100%;border-collapse:collapse;border:none;\">"
              "<tr>" + cell("width:25.00%;", 'a', none) + cell("width:25.00%;", 'b', none) +
              cell("width:50.00%;", 'c', none) + "</tr><tr>" + cell("width:25.00%;", 'a', none) +
              cell("width:25.00%;", 'b', none) + cell("width:50.00%;", 'c', none) + "</tr></table>"
              "<p class=\"MsoNormal\" style=\"margin-top:0pt;margin-bottom:0pt;\">" + span + "y</span></p>");
    const auto blocks = ed.selected_blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].table()->border_attr, "borderNone");
    EXPECT_EQ(blocks[0].table()->rows.size(), 2u);
    ASSERT_TRUE(blocks[1].para());
    EXPECT_EQ(blocks[1].para()->segments.size(), 1u);
    // As in the HTML, the paragraph's closing line feed is not part of the segment.
    EXPECT_EQ(blocks[1].para()->segments[0].text, U"y");
  }
  for (const std::string spans : {"1,0,2", "1,nan,2", "1,inf,2", "x,y", ""}) {
    Editor ed(table_doc(spans, ""));
    // The range holds all three cells of the first row, so it matches the number of columns,
    // unlike the two-cell selection above.
    ed.set_selection(2, 8);
    EXPECT_EQ(ed.selected_html().find("width:"), ed.selected_html().find("width:100%")) << spans;
  }
}

TEST(RichExport, PicturesAndBarcodes) {
  udf_model::Document doc = bare();
  // The three U+FFFC characters at 1, 2 and 3 are the places of the objects; b is at 4 and the
  // line feed at 5.
  doc.text = U"a\uFFFC\uFFFC\uFFFCb\n";
  Paragraph p;
  p.inlines.push_back(run_at(0, 1));
  Inline image = object_at("image", 1);
  // The opening characters of the data select the media type: /9j/ gives image/jpeg and iVBOR
  // image/png. The quote in the data must be escaped in src, and a height that is not a number is
  // left out.
  image.element()->attrs = {{"imageData", "/9j/AA\"=="}, {"width", "72"}, {"height", "nan"}};
  p.inlines.push_back(image);
  Inline png = object_at("image", 2);
  // A negative width is left out. The height appears twice, in points in the style and in pixels
  // in the attribute, at 96 pixels to 72 points: 7.5 becomes 10, as 72 became 96.
  png.element()->attrs = {{"imageData", "iVBOR"}, {"width", "-3"}, {"height", "7.5"}};
  p.inlines.push_back(png);
  Inline barcode = object_at("barcode", 3);
  // A barcode is exported as its data, escaped as text, and not as a picture.
  barcode.element()->attrs = {{"barcodeData", "<1 2>"}};
  p.inlines.push_back(barcode);
  p.inlines.push_back(run_at(4, 2));
  doc.elements = {Element{std::move(p)}};
  Editor ed = select_all(std::move(doc));
  const std::string html = ed.selected_html();
  EXPECT_NE(html.find("a</span><img src=\"data:image/jpeg;base64,/9j/AA&quot;==\" width=\"96\" style=\"width:72pt;\">"
                      "<img src=\"data:image/png;base64,iVBOR\" height=\"10\" style=\"height:7.5pt;\">"
                      "&lt;1 2&gt;<span"),
            std::string::npos)
      << html;
  // One object in the selection is enough to rule out RTF; the selection of b alone that follows
  // has it again.
  EXPECT_FALSE(ed.selected_rtf());
  ed.set_selection(4, 5);
  EXPECT_TRUE(ed.selected_rtf());
  // An empty selection gives nothing in each of the three forms: no RTF, an empty HTML string and
  // no blocks.
  ed.set_selection(3, 3);
  EXPECT_FALSE(ed.selected_rtf());
  EXPECT_EQ(ed.selected_html(), "");
  EXPECT_TRUE(ed.selected_blocks().empty());
}

}  // namespace
