// Packages made by producers no one here wrote: LibreOffice (from the .fodt
// and HTML sources below and in sources/), python-docx (make_python_docx.py)
// and Word (the Latin Modern Math sample that fonts-lmodern ships). Every
// source has its table of what it holds: paragraph texts (table cells
// included), formatted runs, list items, pictures, tables, the page and the
// footer; the import must match it, and its text must match LibreOffice's
// own text export. Every package, laid out with Debian's faces, must come
// within one page of the PDF LibreOffice makes of it.
//
// All fixtures are made once per run in the build tree, with one LibreOffice
// call per output kind (its start-up dominates).
#include <gtest/gtest.h>

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "base/utf8.h"
#include "docx_import/convert.h"
#include "layout/document.h"
#include "snapshot/fontset.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using udf_model::Inline;

// Set by the build. make_fixtures() deletes this directory with all its content, so it must name
// one that holds nothing but fixtures.
const fs::path kDir = TAVRIN_DOCX_FIXTURE_DIR;
// Read from where the font package installs it, so these tests need that package on the machine.
// The PDF beside it is the reference for the page count.
const char* const kWordMath = "/usr/share/texmf/doc/fonts/lm-math/test-word-latinmodern_math.docx";
const char* const kWordMathPdf = "/usr/share/texmf/doc/fonts/lm-math/test-word-latinmodern_math.pdf";

// ---- sources ---------------------------------------------------------------

const char* const kDefaultPage =
    R"(<style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="1.5cm" fo:margin-bottom="1.5cm" fo:margin-left="1.5cm" fo:margin-right="1.5cm"/></style:page-layout>)";

// Builds a flat OpenDocument text from its parts, which are pasted in unescaped. The page layout
// must be named pm1, because the master page refers to it by that name. The default text, 12 pt
// Liberation Serif, matches the defaults of Format below.
std::string fodt(const std::string& automatic_styles, const std::string& body, const std::string& page_layout = kDefaultPage,
                 const std::string& master_content = "") {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls><style:font-face style:name="Liberation Serif" svg:font-family="'Liberation Serif'"/><style:font-face style:name="Liberation Mono" svg:font-family="'Liberation Mono'"/></office:font-face-decls>
<office:styles><style:default-style style:family="paragraph"><style:text-properties style:font-name="Liberation Serif" fo:font-size="12pt"/></style:default-style></office:styles>
<office:automatic-styles>)" +
         automatic_styles + "\n" + page_layout + R"(
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1">)" +
         master_content + R"(</style:master-page></office:master-styles>
<office:body><office:text>)" +
         body + "</office:text></office:body></office:document>\n";
}

// A page of the given size and margins in centimetres (left, right, top,
// bottom), with one paragraph and an optional footer paragraph.
struct PageSource {
  const char* name;
  double width, height;
  // Left, right, top, bottom: page_fodt() and page_holds() both read the array in this order.
  double margins[4];
  // Has the source state the landscape orientation. page_holds() also expects landscape for any
  // page that is wider than it is tall.
  bool landscape;
  const char* footer;  // the footer paragraph's content, or null
};

// The order matters: holdings() pairs these pages with a list of codes by index and finds the two
// with footers by counting back from the end. A new or moved entry needs changes in both places.
const PageSource kPages[] = {
    {"page_a5", 14.8, 21, {2, 1.5, 1, 1.2}, false, "Sayfa <text:page-number text:select-page=\"current\">1</text:page-number>"},
    {"page_letter", 21.59, 27.94, {2.5, 2.5, 2, 2}, false,
     "<text:page-count>1</text:page-count> / <text:page-number text:select-page=\"current\">1</text:page-number>"},
    {"page_legal", 21.59, 35.56, {1, 1, 1, 1}, false, nullptr},
    {"page_a4_landscape", 29.7, 21, {1.5, 1.5, 2, 2}, true, nullptr},
    {"page_near_special", 9.84, 19.05, {1, 1, 1, 1}, false, nullptr},  // 279 × 540 pt within 10 pt
    {"page_far_from_special", 10.58, 19.76, {1, 1, 1, 1}, false, nullptr},  // 300 × 560 pt: 41 pt away
};

// Three decimals are always written, so 14.8 becomes "14.800cm".
std::string cm(double value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3fcm", value);
  return buf;
}

// Turns one page description into a source document. The page's name is its whole body text, so
// the expected paragraph is known without a table of its own.
std::string page_fodt(const PageSource& page) {
  const std::string layout = R"(<style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width=")" +
                             cm(page.width) + R"(" fo:page-height=")" + cm(page.height) + R"(" fo:margin-left=")" +
                             cm(page.margins[0]) + R"(" fo:margin-right=")" + cm(page.margins[1]) +
                             R"(" fo:margin-top=")" + cm(page.margins[2]) + R"(" fo:margin-bottom=")" +
                             cm(page.margins[3]) + R"(")" +
                             (page.landscape ? R"( style:print-orientation="landscape")" : "") +
                             "/></style:page-layout>";
  const std::string footer =
      page.footer ? std::string("<style:footer><text:p>") + page.footer + "</text:p></style:footer>" : "";
  // With no footer the master page stays empty, and the package is then expected to have no footer
  // at all.
  return fodt("", std::string("<text:p>") + page.name + "</text:p>", layout, footer);
}

// An 8 × 4 red PNG.
const char* const kPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAgAAAAECAIAAAA8r+mnAAAAEklEQVR4nGP4z8CAFWEXJUsCAFpeH+EeQoQoAAAAAElFTkSuQmCC";

// One run for each kind of character formatting, then a link, a nested list, a picture and a tab.
// The picture is anchored as a character so that it lands between the words of its paragraph. The
// expected values stand under "formats" in holdings().
std::string formats_fodt() {
  return fodt(
      R"(<style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
<style:style style:name="T2" style:family="text"><style:text-properties fo:font-style="italic" style:text-underline-style="solid" style:text-underline-width="auto" style:text-underline-color="font-color"/></style:style>
<style:style style:name="T3" style:family="text"><style:text-properties style:text-line-through-style="solid" fo:color="#ff0000" fo:font-size="16pt"/></style:style>
<style:style style:name="T4" style:family="text"><style:text-properties style:font-name="Liberation Mono" style:text-position="super 58%"/></style:style>
<style:style style:name="T5" style:family="text"><style:text-properties style:text-position="sub 58%"/></style:style>
<style:style style:name="P1" style:family="paragraph"><style:paragraph-properties fo:text-align="center" fo:margin-top="0.5cm" fo:margin-bottom="0.25cm"/></style:style>)",
      std::string(R"(
<text:p text:style-name="P1">Düz <text:span text:style-name="T1">kalın</text:span> <text:span text:style-name="T2">eğik altı çizili</text:span> <text:span text:style-name="T3">üstü çizili kırmızı</text:span> x<text:span text:style-name="T4">2</text:span> H<text:span text:style-name="T5">2</text:span>O</text:p>
<text:p>Bağlantı: <text:a xlink:type="simple" xlink:href="https://example.com/a?x=1&amp;y=2">örnek site</text:a> sonra.</text:p>
<text:list><text:list-item><text:p>bir</text:p><text:list><text:list-item><text:p>iki</text:p></text:list-item></text:list></text:list-item></text:list>
<text:p>Resim <draw:frame draw:name="img1" text:anchor-type="as-char" svg:width="4cm" svg:height="2cm"><draw:image><office:binary-data>)") +
          kPngBase64 + R"(</office:binary-data></draw:image></draw:frame> sonra.</text:p>
<text:p>Sekme<text:tab/>sonra</text:p>
)");
}

// One paragraph of the long fixture.
std::string long_paragraph(int i) {
  // The same function makes the source and the expected text, and the text enters the XML
  // unescaped. It must therefore stay free of markup characters.
  static const std::string prose =
      "Davacı vekili dilekçesinde, müvekkilinin işyerinden haksız olarak çıkarıldığını, kıdem ve ihbar "
      "tazminatı ile ödenmeyen ücret alacaklarının faiziyle birlikte tahsilini istemiştir. Davalı şirket, iş "
      "akdinin geçerli nedenle feshedildiğini, şubenin kapandığını ve çalışanlara önceden bildirim yapıldığını "
      "savunmuştur. Mahkemece toplanan delillere göre tanık beyanları, kayıtlar ve bilirkişi raporu birlikte "
      "değerlendirilmiştir.";
  // The number in front makes each paragraph different, so a lost or swapped one shows up in the
  // comparison.
  return std::to_string(i + 1) + ". " + prose;
}
// Shared by the source and the expected texts. It must be large enough for LibreOffice to fill at
// least four pages, which the page count test checks.
constexpr int kLongParagraphs = 60;

// Several pages of justified prose without page breaks.
std::string long_fodt() {
  std::string body;
  for (int i = 0; i < kLongParagraphs; ++i) {
    body += "<text:p text:style-name=\"P1\">" + long_paragraph(i) + "</text:p>\n";
  }
  return fodt(
      R"(<style:style style:name="P1" style:family="paragraph"><style:paragraph-properties fo:text-align="justify" fo:margin-top="0cm" fo:margin-bottom="0.2cm"/></style:style>)",
      body);
}

// Covers what LibreOffice makes of HTML: a heading style, character formatting, a link, nested and
// numbered lists, a colour and a font with its size.
const char* const kWebHtml = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>t</title></head><body>
<h1>Başlık</h1>
<p>Metin <b>kalın</b> ve <i>eğik</i> ve <u>altı çizili</u> ve <s>üstü çizili</s>.</p>
<p><a href="https://example.com/x?a=1&amp;b=2">bağlantı</a> metni</p>
<ul><li>madde bir</li><li>madde iki<ul><li>iç madde</li></ul></li></ul>
<ol><li>sıra bir</li></ol>
<p><font color="#0000ff">mavi</font> ve <span style="font-family: 'Liberation Mono'; font-size: 18pt">büyük</span></p>
</body></html>
)";

// ---- making the fixtures ---------------------------------------------------

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // ASSERT leaves just this function, so make_fixtures() carries on after a failed write.
  // fixtures() notices it later through HasFatalFailure().
  ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened gives an empty string, so a missing fixture shows up later as a
// failed conversion or comparison.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs one shell command and adds its output to a log shared by all of them, which is printed
// whole on failure. Paths reach the shell unquoted, so the fixture directory has to be a name the
// shell takes as one word.
void run(const std::string& command) {
  const int status = std::system((command + " >>" + (kDir / "commands.log").string() + " 2>&1").c_str());
  ASSERT_EQ(status, 0) << command << "\n" << read_file(kDir / "commands.log");
}

// Builds one conversion command for any number of inputs. A profile inside the fixture directory
// keeps the run apart from the user's own LibreOffice settings and from an instance already
// running. The output kind is quoted because filter names contain spaces and parentheses.
std::string soffice(const std::string& convert_to, const std::string& inputs) {
  return "soffice -env:UserInstallation=file://" + (kDir / "profile").string() +
         " --headless --norestore --convert-to '" + convert_to + "' --outdir " + kDir.string() + " " + inputs;
}

// The LibreOffice-made packages and the python-docx ones; LibreOffice makes
// a text export and a PDF of each.
std::vector<std::string> libreoffice_fixtures() {
  // Names without an extension, shared by the step that makes the files and the page count test,
  // so a fixture added here needs an entry in holdings() too for its content to be checked.
  std::vector<std::string> names{"formats", "long", "web", "styles", "tables"};
  for (const PageSource& page : kPages) names.push_back(page.name);
  return names;
}
// pd_cycle has an entry in holdings() but is left out here: LibreOffice cannot read it, and these
// names are handed to LibreOffice for a text export and a PDF.
const char* const kPython[] = {"pd_runs", "pd_styles", "pd_lists", "pd_tables", "pd_page", "pd_footer"};

// The larger sources are kept as files. They are copied so that LibreOffice finds all its inputs
// in the fixture directory.
void copy_source(const std::string& name) {
  write_file(kDir / name, read_file(fs::path(TAVRIN_DOCX_TEST_DIR) / "sources" / name));
}

// Makes everything in order: sources, python-docx packages, LibreOffice packages, then texts and
// PDFs. The last two steps read the .docx files of both producers, so those must exist before
// them.
void make_fixtures() {
  // Starting from an empty directory keeps a file of an earlier run from passing for one that this
  // run failed to make.
  fs::remove_all(kDir);
  fs::create_directories(kDir);
  write_file(kDir / "formats.fodt", formats_fodt());
  write_file(kDir / "long.fodt", long_fodt());
  write_file(kDir / "web.html", kWebHtml);
  copy_source("styles.fodt");
  copy_source("tables.fodt");
  for (const PageSource& page : kPages) write_file(kDir / (std::string(page.name) + ".fodt"), page_fodt(page));
  run("/usr/bin/python3 " + std::string(TAVRIN_DOCX_TEST_DIR) + "/make_python_docx.py " + kDir.string());

  // sources lists what becomes a package, all lists the packages themselves. The python-docx names
  // join just the second list, as they are packages already.
  std::string sources, all;
  for (const std::string& name : libreoffice_fixtures()) {
    sources += " " + (kDir / name).string() + (name == "web" ? ".html" : ".fodt");
    all += " " + (kDir / name).string() + ".docx";
  }
  for (const char* name : kPython) all += " " + (kDir / name).string() + ".docx";
  // One call for each output kind, with all inputs on one command line.
  run(soffice("docx:MS Word 2007 XML", sources));
  run(soffice("txt:Text (encoded):UTF8", all));
  run(soffice("pdf", all));
}

const fs::path& fixtures() {
  // The first caller makes the fixtures and later callers reuse the result, failure included. A
  // test run by itself makes them too, so no test depends on another having run before it.
  static const bool made = [] {
    make_fixtures();
    return !::testing::Test::HasFatalFailure();
  }();
  static const fs::path dir = kDir;
  // Outside the one-time part, so each test that asks for the fixtures fails when they could not
  // be made, not just the first.
  if (!made) ADD_FAILURE() << "the fixtures could not be made";
  return dir;
}

std::vector<std::uint8_t> bytes_of(const fs::path& path) {
  const std::string s = read_file(path);
  return {s.begin(), s.end()};
}

// Converts a package under the default limits and checks the document's soundness. After a failure
// it returns an empty result, so the comparisons that follow run and fail as well.
docx_import::Converted import(const fs::path& path) {
  auto converted = docx_import::convert(bytes_of(path));
  if (!converted) {
    ADD_FAILURE() << path << ": " << converted.error().display();
    return {};
  }
  docx_test::expect_sound(converted->document);
  return std::move(converted).value();
}

// ---- what each source holds -------------------------------------------------

// A run's formatting.
struct Format {
  // The defaults describe a plain run of the LibreOffice fixtures, so an expected format names
  // just what differs from it: {.bold = true} still demands 12 pt black Liberation Serif.
  bool bold = false, italic = false, underline = false, strike = false;
  float size = 12;
  std::uint32_t color = 0x000000;
  std::string family = "Liberation Serif";
  bool superscript = false, subscript = false;
  // The link's target with its references decoded; empty when the run is not in a link.
  std::string link;
};

// The plain runs of the python-docx template: its theme font is not read,
// its default size is 11 pt.
const Format kPythonPlain{.size = 11, .family = "Times New Roman"};

struct MarkedRun {
  std::string text;  // the run's characters (its paragraph's newline left out)
  Format format;
};

struct ListItem {
  // Position in reading order from zero, with table cells counted, as paragraphs() returns them.
  std::size_t paragraph;
  std::string level;  // ListLevel
  std::string type;   // NumberType, or "bullet"
  float left = -1;    // LeftIndent, when given
  // Indents are compared only when both sides give one. {11, "1", "bullet"} therefore matches an
  // imported item with any indent, while an expected 36 must be met exactly. The imported value
  // always comes along, so leaving it out of the table switches the check off.
  bool operator==(const ListItem& o) const {
    return paragraph == o.paragraph && level == o.level && type == o.type && (left < 0 || o.left < 0 || left == o.left);
  }
};

// Found by GoogleTest through the argument's type, so a failed comparison of list items prints
// their values instead of raw bytes.
void PrintTo(const ListItem& item, std::ostream* out) {
  *out << "{" << item.paragraph << ", " << item.level << ", " << item.type << ", " << item.left << "}";
}

struct ParagraphLooks {
  // A position in reading order, as in ListItem. Just the paragraphs named in this table have
  // their looks checked.
  std::size_t paragraph;
  std::uint8_t alignment;
  float space_below;
};

struct TableHolds {
  // The number of cells in each row: {2, 1, 2, 2} is a table of four rows whose second has a
  // single cell.
  std::vector<std::size_t> row_lengths;
  int columns;
  std::string border;
  // The column widths as the import writes them, separated by commas and compared as text.
  std::string spans;  // "" when there are none
};

struct PageHolds {
  // Compared with the media_size of the imported page.
  int code;
  std::uint8_t orientation = udf_model::PageFormat::kPortrait;
  // Left, right, top, bottom, header and footer in points; negative: not
  // checked (LibreOffice moves a margin by the height of a header or footer).
  double lengths[6] = {-1, -1, -1, -1, -1, -1};
};

struct FooterHolds {
  // none is a claim of its own: the document must have no footer. numbers stands for a footer
  // turned into page-number attributes with one empty paragraph, paragraphs for one kept as text.
  enum class Kind { none, numbers, paragraphs } kind = Kind::none;
  // For numbers these are always five values in the order given, compared as one list. For
  // paragraphs there is one text for each child of the footer.
  std::vector<std::string> texts;  // numbers: foreStr, seperator, afterStr, fontSize, fontBold
};

struct Holds {
  std::string name;
  Format plain;  // the format of every run the table does not mark
  std::vector<std::string> paragraphs;  // texts in reading order, table cells included; a picture as "¸"
  // The runs that are not plain, in document order; every other run must be.
  std::vector<MarkedRun> runs;
  // The complete list: a paragraph with a list level that is missing here fails the test, as does
  // an entry with no such paragraph.
  std::vector<ListItem> list_items;
  std::vector<std::pair<std::string, std::string>> pictures;  // width, height in points
  std::vector<TableHolds> tables;  // in reading order, nested ones after their outer table
  // Without a value the page is not checked at all, as for web and long.
  std::optional<PageHolds> page;
  FooterHolds footer;
  std::vector<ParagraphLooks> looks;
  // Paragraphs the import makes for empty cells, which it does not count.
  std::size_t empty_cells = 0;
  // LibreOffice's text export shows self-closing paragraphs (as after a
  // nested table) as empty lines; the import has no paragraph for them.
  bool text_skips_empty_lines = false;
  // Whether LibreOffice can read the package (for its text and PDF).
  bool libreoffice_reads = true;
};

Format bold() { return {.bold = true}; }

// Works on its own copy of base, so a shared format such as kPythonPlain is not changed.
Format with(Format base, const std::function<void(Format&)>& change) {
  change(base);
  return base;
}

// Points in a centimetre, 72 / 2.54.
constexpr double kCm = 28.346457;

// Margins of a LibreOffice page in points, as it writes them (whole
// twentieths of a point).
double lo_cm(double value) { return std::round(value * kCm * 20) / 20; }

// Derives the expected page from its source, apart from the code, which the caller gives. The
// header and footer offsets stay negative and so unchecked.
PageHolds page_holds(const PageSource& page, int code) {
  PageHolds holds{code, page.landscape || page.width > page.height ? udf_model::PageFormat::kLandscape
                                                                   : udf_model::PageFormat::kPortrait};
  // As an example, 2 cm is 56.693 pt or 1133.86 twentieths, which rounds to 1134 and gives 56.7.
  // In the same way 1.5 cm gives 42.5.
  holds.lengths[0] = lo_cm(page.margins[0]);
  holds.lengths[1] = lo_cm(page.margins[1]);
  // Top and bottom are expected as written only when there is no footer, since LibreOffice moves
  // these margins to make room for one.
  if (page.footer == nullptr) {
    holds.lengths[2] = lo_cm(page.margins[2]);
    holds.lengths[3] = lo_cm(page.margins[3]);
  }
  return holds;
}

// Builds the table of expectations once. Its order gives the tests their parameters, and each
// entry's name is both the file's stem and part of the test's name. It uses no fixture files, as
// GoogleTest asks for its size before any test runs.
const std::vector<Holds>& holdings() {
  static const std::vector<Holds> all = [] {
    std::vector<Holds> h;
    const std::string lo_link = "https://example.com/a?x=1&y=2";
    // LibreOffice marks links with its "Internet Link" character style: navy, underlined.
    Holds formats{"formats"};
    formats.paragraphs = {"Düz kalın eğik altı çizili üstü çizili kırmızı x2 H2O", "Bağlantı: örnek site sonra.", "bir",
                          "iki", "Resim ¸ sonra.", "Sekme\tsonra"};
    // Marked runs are matched in order by their text. Both "2" entries depend on that: the first
    // has to be the superscript of x2, the second the subscript of H2O.
    formats.runs = {{"kalın", bold()},
                    {"eğik altı çizili", {.italic = true, .underline = true}},
                    {"üstü çizili kırmızı", {.strike = true, .size = 16, .color = 0xFF0000}},
                    {"2", {.family = "Liberation Mono", .superscript = true}},
                    {"2", {.subscript = true}},
                    {"örnek site", {.underline = true, .color = 0x000080, .link = lo_link}}};
    formats.list_items = {{2, "1", "bullet"}, {3, "2", "bullet"}};
    // 4 cm is 113.386 pt, but the size is compared as text and this package gives 113.40, so the
    // string has to hold just what the import writes.
    formats.pictures = {{"113.40", "56.70"}};
    // The margins of 1.5 cm come to 42.5 pt. The zeros are checked as well: this page has neither
    // header nor footer distance.
    formats.page = PageHolds{1, udf_model::PageFormat::kPortrait, {42.5, 42.5, 42.5, 42.5, 0, 0}};
    h.push_back(formats);

    Holds web{"web"};
    web.paragraphs = {"Başlık", "Metin kalın ve eğik ve altı çizili ve üstü çizili.", "bağlantı metni", "madde bir",
                      "madde iki", "iç madde", "sıra bir", "mavi ve büyük"};
    // The heading's style, "Heading 1" based on "Heading", names a face
    // LibreOffice made up for it.
    web.runs = {{"Başlık", {.bold = true, .size = 24, .family = "Liberation Sans Unicode MS"}},
                {"kalın", bold()},
                {"eğik", {.italic = true}},
                {"altı çizili", {.underline = true}},
                {"üstü çizili", {.strike = true}},
                {"bağlantı", {.underline = true, .color = 0x000080, .link = "https://example.com/x?a=1&b=2"}},
                {"mavi", {.color = 0x0000FF}},
                {"büyük", {.size = 18, .family = "Liberation Mono"}}};
    // Levels count from 1, so the item of the inner list is on level 2, and the numbered list that
    // follows starts again on level 1.
    web.list_items = {{3, "1", "bullet"}, {4, "1", "bullet"}, {5, "2", "bullet"}, {6, "1", "NUMBER_TYPE_NUMBER_DOT"}};
    h.push_back(web);

    Holds runs{"pd_runs", kPythonPlain};
    runs.paragraphs = {"Düz kalın eğik altı çizili üstü çizili", "büyük renkli eşaralıklı x2 H2O", "Bağlantı: örnek sonra",
                       "¸", "birinci madde", "alt madde", "sekme\tsonra", "değişti"};
    // Changes a copy of the python-docx plain format. The later pd_ entries use it too, so it has
    // to stay ahead of them.
    const auto py = [](const std::function<void(Format&)>& change) { return with(kPythonPlain, change); };
    runs.runs = {{"kalın", py([](Format& f) { f.bold = true; })},
                 {"eğik", py([](Format& f) { f.italic = true; })},
                 {"altı çizili", py([](Format& f) { f.underline = true; })},
                 {"üstü çizili", py([](Format& f) { f.strike = true; })},
                 {"büyük", py([](Format& f) { f.size = 18; })},
                 {"renkli", py([](Format& f) { f.color = 0x123456; })},
                 {"eşaralıklı", py([](Format& f) { f.family = "Liberation Mono"; })},
                 {"2", py([](Format& f) { f.superscript = true; })},
                 {"2", py([](Format& f) { f.subscript = true; })},
                 {"örnek", py([](Format& f) { f.link = "https://example.com/ara?q=1&s=2"; })},
                 {"değişti", py([](Format& f) { f.bold = true; })}};  // bold now, italic only before a tracked change
    // numId 1 of the template has a single level, a bullet at 18 pt; the
    // second level lies beyond it: a plain numbered item.
    runs.list_items = {{4, "1", "bullet", 18}, {5, "2", "NUMBER_TYPE_NUMBER_DOT", 72}};
    runs.pictures = {{"113.39", "56.69"}};
    // Code 3 is also what page_letter expects. Here all six lengths are checked, header and footer
    // included.
    runs.page = PageHolds{3, udf_model::PageFormat::kPortrait, {90, 90, 72, 72, 36, 36}};
    h.push_back(runs);

    // No runs are marked, so each run of these 60 paragraphs has to have the plain format.
    Holds prose{"long"};
    for (int i = 0; i < kLongParagraphs; ++i) prose.paragraphs.push_back(long_paragraph(i));
    h.push_back(prose);

    // sources/styles.fodt: styles resolved along their chains; Z01 sees
    // Z02 to Z16 (13 pt from Z16) but not Z20's underline, Z05 sees Z20.
    Holds styles{"styles"};
    styles.paragraphs = {"Başlık vurgu", "Alt başlık", "Gövde metni.", "Yirmi halkalı zincir", "On altı halkalı zincir",
                         "bir", "iki", "üç", "dört", "beş", "altı", "madde", "iç madde", "parantezli", "Son."};
    // The space after "Başlık" belongs to the first run. Texts are compared whole, so without it
    // this entry would not match, and the entries after it would not be reached either.
    styles.runs = {{"Başlık ", {.bold = true, .size = 14}},
                   {"vurgu", {.bold = true, .size = 14, .color = 0xC00000}},
                   {"Alt başlık", {.bold = true, .italic = true, .size = 14}},
                   {"Gövde metni.", {.size = 11}},
                   {"Yirmi halkalı zincir", {.size = 13}},
                   {"On altı halkalı zincir", {.underline = true, .size = 13}}};
    // Nine items for paragraphs 5 to 13. An indent is given for the first two alone; for the
    // others it is not compared.
    styles.list_items = {{5, "1", "NUMBER_TYPE_NUMBER_DOT", 36},
                         {6, "2", "NUMBER_TYPE_CHAR_SMALL_D_PARANTHESE", 0},
                         {7, "3", "NUMBER_TYPE_ROMAN_SMALL_PARANTHESE"},
                         {8, "4", "NUMBER_TYPE_CHAR_BIG_TRE"},
                         {9, "5", "NUMBER_TYPE_NUMBER_DOT_3"},
                         {10, "6", "NUMBER_TYPE_ROMAN_BIG_DOT"},
                         {11, "1", "bullet"},
                         {12, "2", "bullet"},
                         {13, "1", "NUMBER_TYPE_NUMBER_PARANTHESE"}};
    styles.looks = {{0, 1, 8.5f}, {1, 1, 8.5f}, {2, 0, 8.5f}};
    // Top and bottom are left out because this document has a footer, which moves them.
    styles.page = PageHolds{1, udf_model::PageFormat::kPortrait, {lo_cm(2), lo_cm(1.5), -1, -1, lo_cm(1), lo_cm(1.5)}};
    // The first w:rPr LibreOffice writes is the paragraph mark's, empty: the
    // bold 9 pt of the first run does not count.
    styles.footer = {FooterHolds::Kind::numbers, {"Sayfa ", " / ", "", "11", "false"}};
    h.push_back(styles);

    // sources/tables.fodt: LibreOffice draws every border on the cells, so
    // both tables come in borderless; merged cells are cells of their own.
    Holds tables{"tables"};
    tables.paragraphs = {"Önce.", "a1", "b1", "yatay birleşik", "dikey birleşik", "iç tablo", "", "son", "Arada.", "x", "y",
                         "", "Sonra."};
    // The second table lies in a cell of the first. It comes second because walk() records a table
    // before it goes into its cells.
    tables.tables = {{{2, 1, 2, 2}, 2, "borderNone", "2268,6803"},
                     {{1}, 1, "borderNone", "6803"},
                     {{3}, 3, "borderNone", "2834,2834,2836"}};
    tables.page = PageHolds{1, udf_model::PageFormat::kPortrait, {lo_cm(2), lo_cm(2), lo_cm(2), lo_cm(2), 0, 0}};
    tables.text_skips_empty_lines = true;
    h.push_back(tables);

    // One code for each entry of kPages, in the same order. page_near_special gets 0, while
    // page_far_from_special gets 2, as page_a5 does.
    const int page_codes[] = {2, 3, 5, 1, 0, 2};
    for (std::size_t i = 0; i < std::size(kPages); ++i) {
      const PageSource& source = kPages[i];
      Holds page{source.name};
      page.paragraphs = {source.name};
      page.page = page_holds(source, page_codes[i]);
      h.push_back(page);
    }
    // A footer with PAGE alone, and one with NUMPAGES first: its paragraph,
    // with the numbers the fields last showed.
    h[h.size() - 6].footer = {FooterHolds::Kind::paragraphs, {"Sayfa 1"}};
    // Counted from the end, right after the six pages were added: 6 back is page_a5 and 5 back is
    // page_letter. Another entry pushed before this point would shift both onto the wrong pages.
    h[h.size() - 5].footer = {FooterHolds::Kind::paragraphs, {"1 / 1"}};

    Holds pd_styles{"pd_styles", kPythonPlain};
    pd_styles.paragraphs = {"Ana stil", "Alt stil vurgulu", "yirmi halka", "on altı halka"};
    pd_styles.runs = {{"Ana stil", py([](Format& f) { f.bold = true; })},
                      {"Alt stil ", py([](Format& f) { f.bold = f.italic = true; })},
                      {"vurgulu", py([](Format& f) {
                         f.bold = f.italic = f.underline = true;
                         f.color = 0x336699;
                       })},
                      {"yirmi halka", py([](Format& f) { f.size = 9; })},
                      {"on altı halka", py([](Format& f) {
                         f.size = 9;
                         f.color = 0x990000;
                       })}};
    // The second style keeps the centring of the first but not its space below, which is 0 instead
    // of 6.
    pd_styles.looks = {{0, 1, 6}, {1, 1, 0}, {2, 0, 10}};
    h.push_back(pd_styles);

    // Each style of the cycle resolves with its own properties over the other's.
    Holds cycle{"pd_cycle", kPythonPlain};
    cycle.paragraphs = {"döngü bir", "döngü iki", "düz"};
    // Size and strike-through come together on both paragraphs, whichever style of the cycle a
    // paragraph names.
    const Format cyclic = py([](Format& f) {
      f.size = 15;
      f.strike = true;
    });
    cycle.runs = {{"döngü bir", cyclic}, {"döngü iki", cyclic}};
    // Skips the comparison with LibreOffice's text. The import itself is still checked in full.
    cycle.libreoffice_reads = false;
    h.push_back(cycle);

    Holds lists{"pd_lists", kPythonPlain};
    for (int i = 1; i <= 9; ++i) lists.paragraphs.push_back("düzey " + std::to_string(i));
    lists.paragraphs.push_back("tanımsız liste");
    lists.paragraphs.push_back("liste değil");
    const char* const types[] = {"NUMBER_TYPE_NUMBER_DOT",          "NUMBER_TYPE_NUMBER_PARANTHESE",
                                 "NUMBER_TYPE_NUMBER_D_PARANTHESE", "NUMBER_TYPE_NUMBER_TRE",
                                 "NUMBER_TYPE_NUMBER_DOT_3",        "NUMBER_TYPE_NUMBER_DOT",
                                 "NUMBER_TYPE_ROMAN_SMALL_PARANTHESE", "bullet",
                                 "NUMBER_TYPE_CHAR_BIG_DOT"};
    for (std::size_t i = 0; i < 9; ++i) {
      // The indent grows by 18 pt a level: 36 on the first, 180 on the ninth.
      lists.list_items.push_back({i, std::to_string(i + 1), types[i], 36.0f + 18.0f * static_cast<float>(i)});
    }
    // The tenth paragraph comes out as a plain numbered item on level 1 at 36 pt. The eleventh has
    // no entry, so it must not have a list level.
    lists.list_items.push_back({9, "1", "NUMBER_TYPE_NUMBER_DOT", 36});
    h.push_back(lists);

    Holds pd_tables{"pd_tables", kPythonPlain};
    pd_tables.paragraphs = {"Tablolar", "a11", "a12", "a13", "a21", "a22", "a23", "ara 1", "yatay", "b21", "b22",
                            "ara 2", "dikey", "c12", "", "c22", "c31", "c32", "i11", "i12", "ara 3", "d11", "d12",
                            "son"};
    // 24 texts are listed, but the statistics must say 23, because the paragraph made for this
    // cell is not counted.
    pd_tables.empty_cells = 1;  // the continued cell of the vertical merge
    pd_tables.tables = {{{3, 3}, 3, "borderCell", "2880,2880,2880"},  // the "Table Grid" style
                        {{1, 2}, 2, "borderNone", ""},                // the template's default style
                        {{2, 2, 2}, 2, "borderCell", "4320,4320"},    // w:tblBorders
                        {{2}, 2, "borderNone", "2160,2160"},          // nested, default style
                        {{2}, 2, "borderNone", "4320,4320"}};         // "none" sides beat the style
    pd_tables.text_skips_empty_lines = true;
    h.push_back(pd_tables);

    Holds page{"pd_page", kPythonPlain};
    page.paragraphs = {"Yatay sayfa."};
    // All six lengths differ, so two of them swapped by the import would be noticed.
    page.page = PageHolds{3, udf_model::PageFormat::kLandscape, {70.85, 56.7, 42.5, 50, 28.35, 25}};
    h.push_back(page);

    Holds footer{"pd_footer", kPythonPlain};
    footer.paragraphs = {"Altbilgili belge."};
    // Here the size and weight of the footer's text do reach the attributes: 9 pt and bold, where
    // the styles fixture has 11 and false.
    footer.footer = {FooterHolds::Kind::numbers, {"Sayfa ", " / ", "", "9", "true"}};
    h.push_back(footer);
    return h;
  }();
  return all;
}

// An inline knows its text by start and length in the document's string, counted in characters and
// not in bytes. The piece is cut out first and encoded as UTF-8 afterwards. The newline that ends
// a paragraph is dropped, as the expected texts have none.
std::string text_of(const udf_model::Document& doc, const Inline& in) {
  std::string s = base::encode_utf8(std::u32string_view(doc.text).substr(in.start(), in.length()));
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// A picture takes part as the one character that stands for it in the text, which the expected
// texts write as "¸".
std::string paragraph_text(const udf_model::Document& doc, const udf_model::Paragraph& p) {
  std::string s;
  for (const Inline& in : p.inlines) s += text_of(doc, in);
  return s;
}

// The paragraphs and tables of the body in reading order, cells included;
// the footer left out.
void walk(const std::vector<udf_model::Element>& elements, std::vector<const udf_model::Paragraph*>& paragraphs,
          std::vector<const udf_model::Table*>& tables) {
  // Elements that are neither a paragraph nor a table, such as the footer's container, are passed
  // over together with their children.
  for (const auto& e : elements) {
    if (const auto* p = e.paragraph()) {
      paragraphs.push_back(p);
    } else if (const auto* t = e.table()) {
      // The table is recorded before its cells are visited, which puts an outer table ahead of the
      // tables nested in it.
      tables.push_back(t);
      for (const auto& row : t->rows)
        for (const auto& cell : row.cells) walk(cell.children, paragraphs, tables);
    }
  }
}

// The pointers lead into doc, so the document has to outlive the list.
std::vector<const udf_model::Paragraph*> paragraphs(const udf_model::Document& doc) {
  std::vector<const udf_model::Paragraph*> ps;
  std::vector<const udf_model::Table*> ts;
  walk(doc.elements, ps, ts);
  return ps;
}

std::vector<const udf_model::Table*> tables(const udf_model::Document& doc) {
  std::vector<const udf_model::Paragraph*> ps;
  std::vector<const udf_model::Table*> ts;
  walk(doc.elements, ps, ts);
  return ts;
}

// Looks at the top level only and returns null when there is no footer, which the callers have to
// expect.
const udf_model::Element::Container* footer_of(const udf_model::Document& doc) {
  for (const auto& e : doc.elements)
    if (e.is_container("footer")) return e.container();
  return nullptr;
}

// All properties are checked without stopping, so one wrong run shows everything that differs.
// where names the fixture, the paragraph and the run in each message.
void expect_format(const Inline::Run& run, const Format& f, const std::string& where) {
  const udf_model::CharStyle& s = run.style;
  EXPECT_EQ(s.bold, f.bold) << where;
  EXPECT_EQ(s.italic, f.italic) << where;
  EXPECT_EQ(s.underline, f.underline) << where;
  EXPECT_EQ(s.strikethrough, f.strike) << where;
  EXPECT_EQ(s.size, f.size) << where;
  EXPECT_EQ(s.foreground.rgb(), f.color) << where;
  EXPECT_EQ(s.family, f.family) << where;
  EXPECT_EQ(s.superscript, f.superscript) << where;
  EXPECT_EQ(s.subscript, f.subscript) << where;
  const auto link = run.attrs.find("urlLinkData");
  // A run without the attribute counts as having an empty link, so plain runs are also checked for
  // having none.
  EXPECT_EQ(link == run.attrs.end() ? "" : link->second, f.link) << where;
}

// none is returned for a missing key. Callers that expect an empty string as a real value pass
// something else to tell the two apart.
std::string attr_or(const udf_model::AttrMap& attrs, const char* key, const char* none = "") {
  const auto found = attrs.find(key);
  return found == attrs.end() ? none : found->second;
}

// The parameter is an index into holdings(), not the entry itself, which keeps the tests'
// parameters small and printable.
class Fixture : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Fixture, HoldsWhatItsSourceHolds) {
  const Holds& h = holdings()[GetParam()];
  const docx_import::Converted c = import(fixtures() / (h.name + ".docx"));
  const udf_model::Document& doc = c.document;
  const auto ps = paragraphs(doc);

  std::vector<std::string> texts;
  for (const auto* p : ps) texts.push_back(paragraph_text(doc, *p));
  EXPECT_EQ(texts, h.paragraphs);
  // Just a footer kept as paragraphs adds to the count. The empty paragraph of a page-number
  // footer does not.
  const std::size_t footer_paragraphs =
      h.footer.kind == FooterHolds::Kind::paragraphs ? h.footer.texts.size() : 0;
  // For pd_tables this is 24 - 1 + 0 = 23, and for page_a5, whose footer is one paragraph, 1 - 0 +
  // 1 = 2.
  EXPECT_EQ(c.stats.paragraphs, h.paragraphs.size() - h.empty_cells + footer_paragraphs);

  // The next marked run still to be found. It moves on only after a match, so the table has to
  // follow the order of the document.
  std::size_t next = 0;
  std::vector<std::pair<std::string, std::string>> pictures;
  for (std::size_t i = 0; i < ps.size(); ++i) {
    for (const Inline& in : ps[i]->inlines) {
      // A picture has no run to compare. Its size is collected instead, and an absent width or
      // height shows up as an empty string.
      if (const Inline::Element* e = in.element()) {
        pictures.emplace_back(attr_or(e->attrs, "width"), attr_or(e->attrs, "height"));
        continue;
      }
      const std::string text = text_of(doc, in);
      const std::string where = h.name + " paragraph " + std::to_string(i) + " run \"" + text + "\"";
      // The newline of a paragraph that ends with a picture, or of an empty
      // one, has a run of the default style.
      if (text.empty()) continue;
      // A run with the text of the next marked one must have that format; any other must be plain.
      // If the import splits a marked run in two, neither half matches and both are held to the
      // plain format.
      if (next < h.runs.size() && text == h.runs[next].text) {
        expect_format(*in.run(), h.runs[next++].format, where);
      } else {
        expect_format(*in.run(), h.plain, where);
      }
    }
  }
  // Catches marked runs that never turned up. The message names the first of them, and the index
  // is tested before it is used.
  EXPECT_EQ(next, h.runs.size()) << h.name << ": a marked run was not found: "
                                 << (next < h.runs.size() ? h.runs[next].text : "");
  EXPECT_EQ(pictures, h.pictures);
  EXPECT_EQ(c.stats.images, h.pictures.size());

  std::vector<ListItem> items;
  for (std::size_t i = 0; i < ps.size(); ++i) {
    const auto level = ps[i]->attrs.find("ListLevel");
    // Having a list level is what makes a paragraph a list item here.
    if (level == ps[i]->attrs.end()) continue;
    // An item is bulleted or numbered, never both and never neither.
    EXPECT_NE(ps[i]->bulleted, ps[i]->numbered) << h.name << " paragraph " << i;
    items.push_back({i, level->second, ps[i]->bulleted ? "bullet" : attr_or(ps[i]->attrs, "NumberType"),
                     ps[i]->left_indent});
  }
  EXPECT_EQ(items, h.list_items) << h.name;

  for (const ParagraphLooks& looks : h.looks) {
    // Stops before a position from the table is used on a document that has too few paragraphs.
    ASSERT_LT(looks.paragraph, ps.size()) << h.name;
    EXPECT_EQ(ps[looks.paragraph]->alignment, looks.alignment) << h.name << " paragraph " << looks.paragraph;
    EXPECT_FLOAT_EQ(ps[looks.paragraph]->space_below, looks.space_below) << h.name << " paragraph " << looks.paragraph;
  }
}

TEST_P(Fixture, TablesPageAndFooter) {
  const Holds& h = holdings()[GetParam()];
  const docx_import::Converted c = import(fixtures() / (h.name + ".docx"));
  const udf_model::Document& doc = c.document;

  const auto ts = tables(doc);
  // Has to end the test on a mismatch, because the loop below uses one index for both lists.
  ASSERT_EQ(ts.size(), h.tables.size()) << h.name;
  EXPECT_EQ(c.stats.tables, h.tables.size()) << h.name;
  for (std::size_t i = 0; i < ts.size(); ++i) {
    std::vector<std::size_t> lengths;
    for (const auto& row : ts[i]->rows) lengths.push_back(row.cells.size());
    const std::string where = h.name + " table " + std::to_string(i);
    EXPECT_EQ(lengths, h.tables[i].row_lengths) << where;
    EXPECT_EQ(ts[i]->column_count, h.tables[i].columns) << where;
    EXPECT_EQ(attr_or(ts[i]->attrs, "border"), h.tables[i].border) << where;
    EXPECT_EQ(attr_or(ts[i]->attrs, "columnSpans"), h.tables[i].spans) << where;
  }

  if (h.page) {
    const udf_model::PageFormat& page = doc.page;
    EXPECT_EQ(page.media_size, h.page->code) << h.name;
    EXPECT_EQ(page.orientation, h.page->orientation) << h.name;
    // In the order of PageHolds::lengths, so that one index serves the values, the expectations
    // and the names.
    const double got[6] = {page.left_margin,  page.right_margin,  page.top_margin,
                           page.bottom_margin, page.header_offset, page.footer_offset};
    const char* const names[6] = {"left", "right", "top", "bottom", "header", "footer"};
    for (int i = 0; i < 6; ++i) {
      if (h.page->lengths[i] >= 0) {
        // Lengths come in steps of 0.05 pt, so 0.03 allows for half a step of rounding but not for
        // a whole one.
        EXPECT_NEAR(got[i], h.page->lengths[i], 0.03) << h.name << " " << names[i];
      }
    }
  }

  const udf_model::Element::Container* footer = footer_of(doc);
  // The statistics and the document must agree on whether there is a footer, whatever the table
  // expects.
  EXPECT_EQ(c.stats.footer, footer != nullptr) << h.name;
  switch (h.footer.kind) {
    case FooterHolds::Kind::none:
      EXPECT_EQ(footer, nullptr) << h.name;
      break;
    case FooterHolds::Kind::numbers: {
      ASSERT_NE(footer, nullptr) << h.name;
      const std::vector<std::string> got{
          attr_or(footer->attrs, "pageNumber-foreStr", "<none>"), attr_or(footer->attrs, "pageNumber-seperator", "<none>"),
          attr_or(footer->attrs, "pageNumber-afterStr", "<none>"), attr_or(footer->attrs, "pageNumber-fontSize", "<none>"),
          attr_or(footer->attrs, "pageNumber-fontBold", "<none>")};
      EXPECT_EQ(got, h.footer.texts) << h.name;
      EXPECT_EQ(attr_or(footer->attrs, "pageNumber-spec"), "BSP32_2088");
      // The footer's words are in its attributes, so what remains is a single paragraph with no
      // text of its own.
      ASSERT_EQ(footer->children.size(), 1u);
      EXPECT_EQ(paragraph_text(doc, *footer->children[0].paragraph()), "");
      break;
    }
    case FooterHolds::Kind::paragraphs: {
      ASSERT_NE(footer, nullptr) << h.name;
      // A footer kept as text must not carry page-number attributes as well.
      EXPECT_TRUE(footer->attrs.empty()) << h.name;
      std::vector<std::string> texts;
      for (const auto& e : footer->children) texts.push_back(paragraph_text(doc, *e.paragraph()));
      EXPECT_EQ(texts, h.footer.texts) << h.name;
      break;
    }
  }
  // Headers are not read.
  for (const char* header : {"BAŞLIK METNİ", "ÜST BİLGİ"}) {
    // These words must not turn up in any fixture's text, whether or not its source has a header.
    EXPECT_EQ(base::encode_utf8(doc.text).find(header), std::string::npos) << h.name;
  }
}

// LibreOffice's own text of the package: a byte-order mark first, and each
// list item after its label; pictures leave nothing, headers and footers
// are not in it.
TEST_P(Fixture, TextMatchesLibreOfficesTextExport) {
  const Holds& h = holdings()[GetParam()];
  if (!h.libreoffice_reads) GTEST_SKIP() << "LibreOffice cannot read " << h.name;
  const docx_import::Converted c = import(fixtures() / (h.name + ".docx"));
  std::string theirs = read_file(fixtures() / (h.name + ".txt"));
  ASSERT_TRUE(theirs.starts_with("\xEF\xBB\xBF")) << h.name;
  // The byte-order mark is three bytes in UTF-8. Left in place it would make the first line
  // differ.
  theirs.erase(0, 3);
  std::vector<std::string> lines;
  std::istringstream in(theirs);
  for (std::string line; std::getline(in, line);) {
    // With the flag set, empty lines are dropped here and empty paragraphs below, so the two lists
    // still run in step.
    if (!(h.text_skips_empty_lines && line.empty())) lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();

  std::vector<std::string> ours;
  for (const auto* p : paragraphs(c.document)) {
    std::string text = paragraph_text(c.document, *p);
    // U+00B8, which stands for a picture, takes two bytes in UTF-8, hence the 2. A paragraph with
    // nothing but a picture becomes empty and then stands against an empty line.
    for (std::size_t at; (at = text.find("\u00B8")) != std::string::npos;) text.erase(at, 2);
    if (!(h.text_skips_empty_lines && text.empty())) ours.push_back(text);
  }
  // The loop pairs the lines by position, so with different counts each comparison after the first
  // gap would be noise.
  ASSERT_EQ(lines.size(), ours.size()) << h.name;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    // A list item's line: its label (if LibreOffice shows one), a space, the text.
    std::string line = lines[i];
    // Leading spaces are removed before anything is compared, and a line of nothing but spaces
    // counts as empty.
    const std::size_t first = line.find_first_not_of(' ');
    line = first == std::string::npos ? "" : line.substr(first);
    // The whole line is tried first, and a label is removed only if that fails. "1. bir" against
    // "bir" loses its "1.", while the long fixture's paragraphs, which start with a number of
    // their own, match as they are.
    if (line != ours[i]) {
      const std::size_t text = line.find(' ');
      line = text == std::string::npos ? "" : line.substr(text + 1);
    }
    EXPECT_EQ(ours[i], line) << h.name << " line " << i;
  }
}

// GoogleTest calls this for the number of tests before it runs any. The names of the entries
// become test names, so they must be unique and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Producers, Fixture, ::testing::Range<std::size_t>(0, holdings().size()),
                         [](const auto& info) { return holdings()[info.param].name; });

// Asks pdfinfo for the page count and reads its "Pages:" line. When there is no such line, as
// after a failed start, the failure is recorded and -1 returned.
int pdf_pages(const fs::path& pdf) {
  std::string info;
  if (FILE* out = ::popen(("pdfinfo '" + pdf.string() + "'").c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) info.append(buf, n);
    // The exit status is known only after the pipe is closed, so it is checked once the output has
    // been read.
    EXPECT_EQ(::pclose(out), 0) << "pdfinfo " << pdf;
  }
  std::istringstream in(info);
  for (std::string line; std::getline(in, line);) {
    // 6 is the length of "Pages:", and stoi skips the blanks that follow it.
    if (line.starts_with("Pages:")) return std::stoi(line.substr(6));
  }
  ADD_FAILURE() << "no page count for " << pdf;
  return -1;
}

const snapshot::fontset::FontSet& debian_fonts() {
  // Built once and shared, as the page count test lays out one document after another with the
  // same fonts.
  static const snapshot::fontset::FontSet set = [] {
    ::setenv("TAVRIN_FONT_DIRS", "/usr/share/fonts/truetype", 1);
    // Comes after the font directory has been put into the environment. With the two swapped, the
    // set would be built without that setting.
    auto built = snapshot::fontset::FontSet::system();
    if (!built) {
      ADD_FAILURE() << built.error();
      // Layout goes on with an empty set after a failure, which has already been recorded for the
      // test that asked first.
      return snapshot::fontset::FontSet();
    }
    return std::move(built).value();
  }();
  return set;
}

std::size_t our_pages(const udf_model::Document& doc) {
  return layout::layout_document_with(doc, debian_fonts(), layout::LayoutOptions{}).pages.size();
}

TEST(PageCount, WithinOnePageOfThePdfOfTheSamePackage) {
  std::vector<std::string> names = libreoffice_fixtures();
  // These are the packages for which a PDF was made. pd_cycle has none and so does not appear.
  names.insert(names.end(), std::begin(kPython), std::end(kPython));
  for (const std::string& name : names) {
    const docx_import::Converted c = import(fixtures() / (name + ".docx"));
    const int theirs = pdf_pages(fixtures() / (name + ".pdf"));
    const int ours = static_cast<int>(our_pages(c.document));
    // The difference counts in both directions: against 5 pages in the PDF, 4 to 6 of ours are
    // accepted.
    EXPECT_LE(std::abs(ours - theirs), 1) << name << ": ours " << ours << ", LibreOffice " << theirs;
    if (name == "long") {
      // With a document of one page, a tolerance of one page would prove almost nothing. The long
      // fixture gives the comparison its weight and has to stay long.
      EXPECT_GE(theirs, 4) << "the long fixture is meant to fill pages";
    }
  }
  // Word's own PDF of its package.
  const docx_import::Converted word = import(kWordMath);
  const int theirs = pdf_pages(kWordMathPdf);
  // The same tolerance for a package from another producer, measured against a PDF that was not
  // made here.
  EXPECT_LE(std::abs(static_cast<int>(our_pages(word.document)) - theirs), 1);
}

TEST(WordPackage, MathSampleFromFontsLmodern) {
  const docx_import::Converted c = import(kWordMath);
  const udf_model::Document& doc = c.document;
  const auto ps = paragraphs(doc);
  // The checks below go up to index 6, so a wrong count has to end the test here.
  ASSERT_EQ(ps.size(), 11u);
  EXPECT_EQ(c.stats.paragraphs, 11u);
  // Office Math runs become their plain text, in the math face.
  EXPECT_EQ(paragraph_text(doc, *ps[0]), "bcd  efg A At A ι  ");
  EXPECT_EQ(paragraph_text(doc, *ps[1]), "aababc");
  // Exponents and indices lose their position: nested powers become characters in one line, in
  // reading order.
  EXPECT_EQ(paragraph_text(doc, *ps[6]), "ℵ0<2ℵ0<22ℵ0");
  for (const auto* p : ps) {
    EXPECT_EQ(p->alignment, udf_model::Paragraph::kAlignCentre);
    for (const Inline& in : p->inlines) {
      // An empty text means that the run holds just the paragraph's newline, which need not be in
      // the math face.
      if (text_of(doc, in).empty()) continue;
      EXPECT_EQ(in.run()->style.family, "Latin Modern Math") << text_of(doc, in);
    }
  }
}

}  // namespace
