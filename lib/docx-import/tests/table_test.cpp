// Tables through the body walk: rows and cells, empty cells and cell
// indents, column widths and count, the border mode, nesting and its limit.
#include <gtest/gtest.h>

#include <string>

#include "docx_import/paragraph.h"
#include "docx_import/table.h"
#include "support.h"

namespace {

using docx_test::Body;
using docx_test::body_of;
using docx_test::Tables;

// The text goes in unescaped, so it must hold no markup characters such as & or <.
std::string para(const std::string& text) { return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"; }

// A cell with an optional width and content.
std::string cell(const std::string& content, const std::string& width = "", const std::string& tc_pr = "") {
  std::string c = "<w:tc><w:tcPr>";
  // An empty width writes no w:tcW at all, which is how the cases below get a cell without a
  // width.
  if (!width.empty()) c += R"(<w:tcW w:w=")" + width + R"(" w:type="dxa"/>)";
  return c + tc_pr + "</w:tcPr>" + content + "</w:tc>";
}

// Each row carries cantSplit, so a test that expects empty row attributes also shows that this
// property leaves none behind. An empty argument gives a row without cells.
std::string row(const std::string& cells) { return "<w:tr><w:trPr><w:cantSplit/></w:trPr>" + cells + "</w:tr>"; }

// The grid is one column of 100 whatever the rows hold. Cases that expect 3 columns or
// "2000,3000,4000" therefore show that count and widths come from the cells, not from w:tblGrid.
std::string table(const std::string& rows, const std::string& tbl_pr = "") {
  return "<w:tbl><w:tblPr>" + tbl_pr + "</w:tblPr><w:tblGrid><w:gridCol w:w=\"100\"/></w:tblGrid>" + rows + "</w:tbl>";
}

// The result refers into `body`, which must outlive it. A wrong block records a failure and yields
// a shared empty table, because the fatal ASSERT macros cannot be used in a function that returns
// a value.
const udf_model::Table& table_at(const Body& body, std::size_t i) {
  static const udf_model::Table none;
  const udf_model::Table* t = i < body.blocks.size() ? body.blocks[i].table() : nullptr;
  if (t == nullptr) {
    ADD_FAILURE() << "block " << i << " is no table";
    return none;
  }
  return *t;
}

std::string attr(const udf_model::AttrMap& attrs, const char* key) {
  const auto found = attrs.find(key);
  return found == attrs.end() ? "<none>" : found->second;
}

// `i` counts all children of the cell, nested tables included. An index out of range throws from
// at(), which ends the test, while a child that is no paragraph only records a failure and yields
// an empty one.
const udf_model::Paragraph& cell_paragraph(const udf_model::Table& t, std::size_t r, std::size_t c, std::size_t i = 0) {
  static const udf_model::Paragraph none;
  const udf_model::Paragraph* p = t.rows.at(r).cells.at(c).children.at(i).paragraph();
  if (p == nullptr) {
    ADD_FAILURE() << "no paragraph";
    return none;
  }
  return *p;
}

TEST(Table, RowsCellsAndTheirText) {
  // The table stands between two paragraphs to show that it takes one block and that the text runs
  // on through it in document order.
  const Body body = body_of(para("önce") +
                            table(row(cell(para("a") + para("b")) + cell(para("c"))) +
                                  R"(<w:sdt><w:sdtContent>)" + row(cell(para("d"))) + "</w:sdtContent></w:sdt>") +
                            para("sonra"));
  ASSERT_EQ(body.blocks.size(), 3u);
  const udf_model::Table& t = table_at(body, 1);
  ASSERT_EQ(t.rows.size(), 2u) << "a row inside a content control is a row";
  EXPECT_EQ(t.rows[0].cells.size(), 2u);
  EXPECT_EQ(t.rows[1].cells.size(), 1u);
  EXPECT_EQ(t.rows[0].cells[0].children.size(), 2u);
  // The second row has a single cell, so the count of 2 comes from the first row.
  EXPECT_EQ(t.column_count, 2);
  EXPECT_TRUE(t.rows[0].attrs.empty());
  EXPECT_TRUE(t.rows[0].cells[0].attrs.empty());
  // The table adds no characters of its own: the six newlines belong to the six paragraphs, four
  // of them in cells.
  EXPECT_EQ(body.text, U"önce\na\nb\nc\nd\nsonra\n");
  EXPECT_EQ(body.stats.tables, 1u);
  EXPECT_EQ(body.stats.paragraphs, 6u);
}

TEST(Table, EmptyCellsAndCellIndents) {
  const Body body = body_of(table(row(
      cell("") + cell("<w:p/>") + cell(para("x")) +
      cell(R"(<w:p><w:pPr><w:ind w:right="40"/></w:pPr><w:r><w:t>y</w:t></w:r></w:p>)") +
      cell(R"(<w:p><w:pPr><w:ind w:left="20"/></w:pPr></w:p>)"))));
  const udf_model::Table& t = table_at(body, 0);
  ASSERT_EQ(t.rows.at(0).cells.size(), 5u);
  // A cell without blocks gets one paragraph of its newline alone, with no
  // indents: it counts as no paragraph.
  for (std::size_t c : {0u, 1u}) {
    const udf_model::Paragraph& empty = cell_paragraph(t, 0, c);
    udf_model::Paragraph want;
    // The loop index doubles as the run's text offset: each empty cell adds one newline, so cell 0
    // has its character at 0 and cell 1 at 1, both of length 1.
    want.inlines.push_back({udf_model::Inline::Run{udf_model::CharStyle::default_style(), c, 1, {}}});
    EXPECT_EQ(empty, want) << c;
  }
  // Five cells, but only x, y and the paragraph that has an indent without any text are counted.
  EXPECT_EQ(body.stats.paragraphs, 3u);
  // Without a w:ind, a cell's paragraph gets 3 points on the left and 1 on the right.
  EXPECT_EQ(cell_paragraph(t, 0, 2).left_indent, 3.0f);
  EXPECT_EQ(cell_paragraph(t, 0, 2).right_indent, 1.0f);
  // A w:ind replaces both defaults: the side it names is read in twentieths of a point (40 gives
  // 2), and the side it leaves out becomes 0 instead of 3 or 1.
  EXPECT_EQ(cell_paragraph(t, 0, 3).left_indent, 0.0f);
  EXPECT_EQ(cell_paragraph(t, 0, 3).right_indent, 2.0f);
  EXPECT_EQ(cell_paragraph(t, 0, 4).left_indent, 1.0f);
  EXPECT_EQ(cell_paragraph(t, 0, 4).right_indent, 0.0f);
  EXPECT_EQ(body.text, U"\n\nx\ny\n\n");
}

TEST(Table, ColumnCountAndSpans) {
  struct Case {
    const char* what;
    std::string rows;
    int columns;
    const char* spans;
  };
  const std::string three = cell(para("1"), "2000") + cell(para("2"), "3000") + cell(para("3"), "4000");
  // The first row that has cells decides. Its count adds up the grid spans, so a cell spanning 2
  // beside a plain one makes 3 columns. The widths are written only when there is a usable one for
  // each column: that merged row has 2 widths for 3 columns and gets no attribute, and one
  // missing, negative or unreadable width drops the whole list. A table without rows still counts
  // one column.
  const Case cases[] = {
      {"three widths", row(three) + row(three), 3, "2000,3000,4000"},
      {"later rows are not read", row(three) + row(cell(para("1"), "1") + cell(para("2")) + cell(para("3"))), 3,
       "2000,3000,4000"},
      {"a merged first row", row(cell(para("1"), "5000", R"(<w:gridSpan w:val="2"/>)") + cell(para("3"), "4000")) + row(three),
       3, "<none>"},
      {"a vertical merge is a cell", row(three) + row(cell("", "2000", R"(<w:vMerge/>)") + cell(para("x"), "7000")), 3,
       "2000,3000,4000"},
      {"a fraction", row(cell(para("1"), "1440.5") + cell(para("2"), "1440")), 2, "1440.50,1440"},
      {"one width missing", row(cell(para("1"), "2000") + cell(para("2"))), 2, "<none>"},
      {"a width that is no number",
       row(cell(para("1"), "2000") + cell(para("2"), "abc")), 2, "<none>"},
      {"infinite", row(cell(para("1"), "inf") + cell(para("2"), "100")), 2, "<none>"},
      {"beyond 32 bits", row(cell(para("1"), "1e39") + cell(para("2"), "100")), 2, "<none>"},
      {"negative", row(cell(para("1"), "-5") + cell(para("2"), "100")), 2, "<none>"},
      {"start and end tags",
       row(R"(<w:tc><w:tcPr><w:tcW w:w="700" w:type="dxa"></w:tcW></w:tcPr><w:p/></w:tc>)" + cell(para("2"), "800")), 2,
       "700,800"},
      {"the last width wins, an absent one keeps it",
       row(R"(<w:tc><w:tcPr><w:tcW w:w="9"/><w:tcW w:w="700"/><w:tcW w:type="auto"/></w:tcPr><w:p/></w:tc>)"), 1, "700"},
      {"an empty first row", "<w:tr></w:tr>" + row(cell(para("1"), "300")), 1, "300"},
      {"no rows", "", 1, "<none>"},
  };
  for (const Case& c : cases) {
    const Body body = body_of(table(c.rows));
    const udf_model::Table& t = table_at(body, 0);
    EXPECT_EQ(t.column_count, c.columns) << c.what;
    EXPECT_EQ(attr(t.attrs, "columnSpans"), c.spans) << c.what;
  }
}

TEST(Table, BorderMode) {
  Tables t;
  t.styles.table_borders["Grid"] = true;
  t.styles.table_borders["Plain"] = false;
  // Copied after both styles are set, so the two differ in the default alone.
  Tables bordered_default = t;
  bordered_default.styles.default_table_borders = true;

  const std::string visible = R"(<w:tblBorders><w:top w:val="single" w:sz="4"/></w:tblBorders>)";
  // Four ways to say "no line": none, nil, an empty value and no value. Together they still count
  // as the table's own borders, so the style is not asked.
  const std::string invisible =
      R"(<w:tblBorders><w:top w:val="none"/><w:left w:val="nil"/><w:bottom w:val=""/><w:right/></w:tblBorders>)";
  const std::string nil_cell = R"(<w:tcBorders><w:top w:val="nil"/><w:left w:val="none"/></w:tcBorders>)";
  const std::string lined_cell = R"(<w:tcBorders><w:top w:val="single"/></w:tcBorders>)";
  const auto style = [](const char* id) { return std::string(R"(<w:tblStyle w:val=")") + id + R"("/>)"; };
  const auto cells = [](const std::string& pr1, const std::string& pr2) {
    return row(cell(para("a"), "", pr1) + cell(para("b"), "", pr2));
  };
  struct Case {
    const char* what;
    std::string tbl_pr;
    std::string rows;
    // A reference, not a copy: `t` and `bordered_default` have to outlive the cases.
    const Tables& tables;
    const char* border;
  };
  // The table's own tblBorders decide first, then the last tblStyle, and the default only when
  // there is no style or an undefined one; "Plain" is defined, so it stays borderless under the
  // bordered default. Cells can only take the border away, and only when each of them has
  // tcBorders without a visible side.
  const Case cases[] = {
      {"own borders", visible, cells("", ""), t, "borderCell"},
      {"own borders none beat the style", style("Grid") + invisible, cells("", ""), t, "borderNone"},
      {"the style's borders", style("Grid"), cells("", ""), t, "borderCell"},
      {"a style without borders", style("Plain"), cells("", ""), bordered_default, "borderNone"},
      {"an undefined style: the default decides", style("Nope"), cells("", ""), bordered_default, "borderCell"},
      {"no style: the default decides", "", cells("", ""), t, "borderNone"},
      {"no style, bordered default", "", cells("", ""), bordered_default, "borderCell"},
      {"every cell nil beats visible table borders", visible, cells(nil_cell, nil_cell), t, "borderNone"},
      {"one cell without tcBorders cancels that", visible, cells(nil_cell, ""), t, "borderCell"},
      {"one cell with a visible side cancels that", visible, cells(nil_cell, lined_cell), t, "borderCell"},
      // Borders drawn on the cells alone, as LibreOffice writes them, keep
      // the table borderless.
      {"cells alone", "", cells(lined_cell, lined_cell), t, "borderNone"},
      {"a self-closing tblBorders", style("Grid") + "<w:tblBorders/>", cells("", ""), t, "borderNone"},
      {"the last tblStyle wins", style("Grid") + style("Plain"), cells("", ""), t, "borderNone"},
  };
  for (const Case& c : cases) {
    const Body body = body_of(table(c.rows, c.tbl_pr), c.tables);
    // From here to the end of the loop body `table` is this variable and hides the helper
    // function, so the input has to be built before it.
    const udf_model::Table& table = table_at(body, 0);
    EXPECT_EQ(attr(table.attrs, "border"), c.border) << c.what;
    EXPECT_EQ(table.rows.size(), 1u) << c.what;
  }
}

TEST(Table, ContextualSpacingInCells) {
  Tables t;
  // Without a spacing of its own a paragraph could show 0 for lack of any value, and the checks
  // for 0 below would prove nothing.
  t.styles.default_para.before = 10;
  t.styles.default_para.after = 10;
  const std::string p = R"(<w:p><w:pPr><w:contextualSpacing/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>)";
  const Body body = body_of(
      table(row(cell(p + p) + cell(p + table(row(cell(para("i")))) + p))) + p, t);
  const udf_model::Table& outer = table_at(body, 0);
  // Only the sides on which two neighbours face each other are dropped: below the first and above
  // the second.
  EXPECT_EQ(cell_paragraph(outer, 0, 0, 0).space_below, 0.0f);
  EXPECT_EQ(cell_paragraph(outer, 0, 0, 1).space_above, 0.0f);
  EXPECT_EQ(cell_paragraph(outer, 0, 1, 0).space_below, 10.0f) << "a nested table stops the rule";
  EXPECT_EQ(cell_paragraph(outer, 0, 1, 2).space_above, 10.0f);
  EXPECT_EQ(body.paragraph(1).space_above, 10.0f) << "after a table there is no previous paragraph";
  // Child 1, between the two paragraphs; this is also why the second of them is child 2 above.
  const udf_model::Table* inner = outer.rows[0].cells[1].children[1].table();
  ASSERT_NE(inner, nullptr);
  // The default cell indent applies at the inner level too and does not add up with the outer
  // cell's.
  EXPECT_EQ(inner->rows[0].cells[0].children[0].paragraph()->left_indent, 3.0f);
  EXPECT_EQ(body.stats.tables, 2u);
}

// `depth` tables inside each other, each in the only cell of its only row;
// with `wrapped`, content controls around every table, row and cell.
std::string nested(int depth, bool wrapped) {
  const std::string open_sdt = wrapped ? "<w:sdt><w:sdtPr/><w:sdtContent>" : "";
  const std::string close_sdt = wrapped ? "</w:sdtContent></w:sdt>" : "";
  std::string open, close;
  for (int i = 0; i < depth; ++i) {
    // With `wrapped` a level is nine elements deep (three of table, row and cell, and two for each
    // of three content controls), so 64 tables stand 576 elements deep while the table depth is
    // still 64.
    open += open_sdt + "<w:tbl>" + open_sdt + "<w:tr>" + open_sdt + "<w:tc>";
    close = "</w:tc>" + close_sdt + "</w:tr>" + close_sdt + "</w:tbl>" + close_sdt + close;
  }
  return open + para("derin") + close;
}

TEST(Table, NestingLimit) {
  for (const bool wrapped : {false, true}) {
    const Body deepest = body_of(nested(64, wrapped));
    EXPECT_EQ(deepest.stats.tables, 64u);
    // The 63 outer cells hold only a table, which counts as content: they get no empty paragraph,
    // and the innermost newline is the only one.
    EXPECT_EQ(deepest.text, U"derin\n");
    // The 65th table is refused with the importer's own message, before the
    // XML reader's depth guard could speak.
    EXPECT_EQ(docx_test::body_error(nested(65, wrapped)),
              "belge fazla iç içe geçmiş (tablo derinliği > 64) — bozuk dosya olabilir")
        << wrapped;
  }
  // A refused table leaves the depth as it was.
  const docx_import::StyleSheet styles;
  const docx_import::NumberingTable numbering;
  const docx_import::Relationships rels;
  const docx_import::MediaTable media;
  // Built by hand so that the test can set the depth before a conversion and read it afterwards.
  docx_import::ConvertContext ctx(rels, media, numbering, styles);
  ctx.table_depth = 64;
  docx_import::PartReader reader("<w:tbl></w:tbl>");
  // convert_block starts from a block whose start tag has already been read.
  ASSERT_TRUE(reader.next().ok());
  EXPECT_FALSE(docx_import::convert_block(reader, ctx).ok());
  EXPECT_EQ(ctx.table_depth, 64u);
  ctx.table_depth = 3;
  // Starting at 3, the 61st table reaches 64 and the 62nd is refused, so 61 entered levels have to
  // be undone to get back to 3.
  EXPECT_FALSE(docx_import::convert_body(nested(62, false), ctx).ok());
  EXPECT_EQ(ctx.table_depth, 3u) << "every level is undone on the way out of an error";
}

TEST(Table, ErrorsInsideTablesEndTheConversion) {
  // One input closes the run while its text element is still open, the other ends inside an open
  // cell: both must come out as an error, not as a shortened table.
  EXPECT_NE(docx_test::body_error(table(row(cell("<w:p><w:r><w:t>a</w:r></w:p>")))), "");
  EXPECT_NE(docx_test::body_error("<w:tbl><w:tr><w:tc><w:p/>"), "");
  Tables rows_cap;
  // Four rows against a cap of three: rows count even when they hold no cells.
  rows_cap.limits.max_table_rows = 3;
  EXPECT_EQ(docx_test::body_error(table(row("") + row("") + row("") + row("")), rows_cap),
            "belge dönüştürme sınırını aşıyor (tablo satırı sayısı > 3) — bozuk dosya olabilir");
  Tables blocks_cap;
  blocks_cap.limits.max_blocks = 10;
  std::string cells;
  // Eleven cells without content pass the cap of 10 through their filler paragraphs alone.
  for (int i = 0; i < 11; ++i) cells += "<w:tc></w:tc>";
  EXPECT_EQ(docx_test::body_error(table(row(cells)), blocks_cap),
            "belge dönüştürme sınırını aşıyor (blok sayısı > 10) — bozuk dosya olabilir")
      << "the paragraphs of empty cells count";
}

TEST(Table, ARowOfSeventyThousandCells) {
  std::string cells;
  // The widths are all valid, so only their number can keep columnSpans away.
  for (int i = 0; i < 70000; ++i) cells += R"(<w:tc><w:tcPr><w:tcW w:w="10"/></w:tcPr></w:tc>)";
  const Body body = body_of(table("<w:tr>" + cells + "</w:tr>"));
  const udf_model::Table& t = table_at(body, 0);
  // The cells are all kept; only the column count is limited. A 16-bit count that wrapped would
  // give 70000 - 65536 = 4464.
  EXPECT_EQ(t.rows.at(0).cells.size(), 70000u);
  EXPECT_EQ(t.column_count, 65535) << "saturated, not wrapped to 4464";
  EXPECT_FALSE(t.attrs.contains("columnSpans")) << "70 000 widths do not fit 65 535 columns";
}

}  // namespace
