// Packages made by producers no one here wrote: LibreOffice (from the .fodt
// and HTML sources below), python-docx (make_python_docx.py) and Word (the
// Latin Modern Math sample that fonts-lmodern ships). Every source has its
// table of what it holds; the import must match it, and its text must match
// LibreOffice's own text export. The page count of the LibreOffice-made
// packages, laid out with Debian's faces, must be within one page of the PDF
// LibreOffice makes of them.
//
// All fixtures are made once per run in the build tree, with one LibreOffice
// call per output kind (its start-up dominates).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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

const fs::path kDir = TAVRIN_DOCX_FIXTURE_DIR;
const char* const kWordMath = "/usr/share/texmf/doc/fonts/lm-math/test-word-latinmodern_math.docx";
const char* const kWordMathPdf = "/usr/share/texmf/doc/fonts/lm-math/test-word-latinmodern_math.pdf";

// ---- sources ---------------------------------------------------------------

std::string fodt(const std::string& automatic_styles, const std::string& body) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls><style:font-face style:name="Liberation Serif" svg:font-family="'Liberation Serif'"/><style:font-face style:name="Liberation Mono" svg:font-family="'Liberation Mono'"/></office:font-face-decls>
<office:styles><style:default-style style:family="paragraph"><style:text-properties style:font-name="Liberation Serif" fo:font-size="12pt"/></style:default-style></office:styles>
<office:automatic-styles>)" +
         automatic_styles + R"(
<style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="1.5cm" fo:margin-bottom="1.5cm" fo:margin-left="1.5cm" fo:margin-right="1.5cm"/></style:page-layout>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"/></office:master-styles>
<office:body><office:text>)" +
         body + "</office:text></office:body></office:document>\n";
}

// An 8 × 4 red PNG.
const char* const kPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAgAAAAECAIAAAA8r+mnAAAAEklEQVR4nGP4z8CAFWEXJUsCAFpeH+EeQoQoAAAAAElFTkSuQmCC";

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
  static const std::string prose =
      "Davacı vekili dilekçesinde, müvekkilinin işyerinden haksız olarak çıkarıldığını, kıdem ve ihbar "
      "tazminatı ile ödenmeyen ücret alacaklarının faiziyle birlikte tahsilini istemiştir. Davalı şirket, iş "
      "akdinin geçerli nedenle feshedildiğini, şubenin kapandığını ve çalışanlara önceden bildirim yapıldığını "
      "savunmuştur. Mahkemece toplanan delillere göre tanık beyanları, kayıtlar ve bilirkişi raporu birlikte "
      "değerlendirilmiştir.";
  return std::to_string(i + 1) + ". " + prose;
}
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
  ASSERT_TRUE(out.good()) << path;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void run(const std::string& command) {
  const int status = std::system((command + " >>" + (kDir / "commands.log").string() + " 2>&1").c_str());
  ASSERT_EQ(status, 0) << command << "\n" << read_file(kDir / "commands.log");
}

std::string soffice(const std::string& convert_to, const std::string& inputs) {
  return "soffice -env:UserInstallation=file://" + (kDir / "profile").string() +
         " --headless --norestore --convert-to '" + convert_to + "' --outdir " + kDir.string() + " " + inputs;
}

// The LibreOffice-made packages (with a PDF of each) and the others.
const char* const kLibreOffice[] = {"formats", "long", "web"};
const char* const kPython[] = {"pd_runs"};

void make_fixtures() {
  fs::remove_all(kDir);
  fs::create_directories(kDir);
  write_file(kDir / "formats.fodt", formats_fodt());
  write_file(kDir / "long.fodt", long_fodt());
  write_file(kDir / "web.html", kWebHtml);
  run("/usr/bin/python3 " + std::string(TAVRIN_DOCX_TEST_DIR) + "/make_python_docx.py " + kDir.string());

  std::string sources, made, all;
  for (const char* name : kLibreOffice) {
    sources += " " + (kDir / name).string() + (std::string(name) == "web" ? ".html" : ".fodt");
    made += " " + (kDir / name).string() + ".docx";
  }
  all = made;
  for (const char* name : kPython) all += " " + (kDir / name).string() + ".docx";
  run(soffice("docx:MS Word 2007 XML", sources));
  run(soffice("txt:Text (encoded):UTF8", all));
  run(soffice("pdf", made));
}

const fs::path& fixtures() {
  static const bool made = [] {
    make_fixtures();
    return !::testing::Test::HasFatalFailure();
  }();
  static const fs::path dir = kDir;
  if (!made) ADD_FAILURE() << "the fixtures could not be made";
  return dir;
}

std::vector<std::uint8_t> bytes_of(const fs::path& path) {
  const std::string s = read_file(path);
  return {s.begin(), s.end()};
}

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

// A run's formatting; the default is a plain run.
struct Format {
  bool bold = false, italic = false, underline = false, strike = false;
  float size = 12;
  std::uint32_t color = 0x000000;
  std::string family = "Times New Roman";
  bool superscript = false, subscript = false;
  std::string link;
};

struct MarkedRun {
  std::string text;  // the run's characters (its paragraph's newline left out)
  Format format;
};

struct Holds {
  std::string name;
  std::vector<std::string> paragraphs;  // texts, one picture as "¸"
  // The runs that are not plain, in document order; every other run must be.
  std::vector<MarkedRun> runs;
  std::vector<std::pair<std::size_t, std::string>> list_items;  // paragraph, ListLevel
  std::vector<std::pair<std::string, std::string>> pictures;    // width, height in points
};

Format bold() { return {.bold = true}; }

const std::vector<Holds>& holdings() {
  static const std::vector<Holds> all = [] {
    std::vector<Holds> h;
    h.push_back({"formats",
                 {"Düz kalın eğik altı çizili üstü çizili kırmızı x2 H2O", "Bağlantı: örnek site sonra.", "bir", "iki",
                  "Resim ¸ sonra.", "Sekme\tsonra"},
                 {{"kalın", bold()},
                  {"eğik altı çizili", {.italic = true, .underline = true}},
                  {"üstü çizili kırmızı", {.strike = true, .size = 16, .color = 0xFF0000}},
                  {"2", {.family = "Liberation Mono", .superscript = true}},
                  {"2", {.subscript = true}},
                  {"örnek site", {.link = "https://example.com/a?x=1&y=2"}}},
                 {{2, "1"}, {3, "2"}},
                 {{"113.40", "56.70"}}});
    h.push_back({"web",
                 {"Başlık", "Metin kalın ve eğik ve altı çizili ve üstü çizili.", "bağlantı metni", "madde bir",
                  "madde iki", "iç madde", "sıra bir", "mavi ve büyük"},
                 {{"kalın", bold()},
                  {"eğik", {.italic = true}},
                  {"altı çizili", {.underline = true}},
                  {"üstü çizili", {.strike = true}},
                  {"bağlantı", {.link = "https://example.com/x?a=1&b=2"}},
                  {"mavi", {.color = 0x0000FF}},
                  {"büyük", {.size = 18, .family = "Liberation Mono"}}},
                 {{3, "1"}, {4, "1"}, {5, "2"}, {6, "1"}},
                 {}});
    h.push_back({"pd_runs",
                 {"Düz kalın eğik altı çizili üstü çizili", "büyük renkli eşaralıklı x2 H2O", "Bağlantı: örnek sonra", "¸",
                  "birinci madde", "alt madde", "sekme\tsonra", "değişti"},
                 {{"kalın", bold()},
                  {"eğik", {.italic = true}},
                  {"altı çizili", {.underline = true}},
                  {"üstü çizili", {.strike = true}},
                  {"büyük", {.size = 18}},
                  {"renkli", {.color = 0x123456}},
                  {"eşaralıklı", {.family = "Liberation Mono"}},
                  {"2", {.superscript = true}},
                  {"2", {.subscript = true}},
                  {"örnek", {.link = "https://example.com/ara?q=1&s=2"}},
                  {"değişti", bold()}},  // bold now, italic only before a tracked change
                 {{4, "1"}, {5, "2"}},
                 {{"113.39", "56.69"}}});
    Holds prose{"long", {}, {}, {}, {}};
    for (int i = 0; i < kLongParagraphs; ++i) prose.paragraphs.push_back(long_paragraph(i));
    h.push_back(prose);
    return h;
  }();
  return all;
}

std::string text_of(const udf_model::Document& doc, const Inline& in) {
  std::string s = base::encode_utf8(std::u32string_view(doc.text).substr(in.start(), in.length()));
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

std::string paragraph_text(const udf_model::Document& doc, const udf_model::Paragraph& p) {
  std::string s;
  for (const Inline& in : p.inlines) s += text_of(doc, in);
  return s;
}

std::vector<const udf_model::Paragraph*> paragraphs(const udf_model::Document& doc) {
  std::vector<const udf_model::Paragraph*> out;
  for (const auto& e : doc.elements)
    if (const auto* p = e.paragraph()) out.push_back(p);
  return out;
}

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
  EXPECT_EQ(link == run.attrs.end() ? "" : link->second, f.link) << where;
}

class Fixture : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Fixture, HoldsWhatItsSourceHolds) {
  const Holds& h = holdings()[GetParam()];
  const docx_import::Converted c = import(fixtures() / (h.name + ".docx"));
  const udf_model::Document& doc = c.document;
  const auto ps = paragraphs(doc);

  std::vector<std::string> texts;
  for (const auto* p : ps) texts.push_back(paragraph_text(doc, *p));
  EXPECT_EQ(texts, h.paragraphs);
  EXPECT_EQ(c.stats.paragraphs, h.paragraphs.size());

  std::size_t next = 0;
  std::vector<std::pair<std::string, std::string>> pictures;
  for (std::size_t i = 0; i < ps.size(); ++i) {
    for (const Inline& in : ps[i]->inlines) {
      if (const Inline::Element* e = in.element()) {
        pictures.emplace_back(e->attrs.contains("width") ? e->attrs.at("width") : "",
                              e->attrs.contains("height") ? e->attrs.at("height") : "");
        continue;
      }
      const std::string text = text_of(doc, in);
      const std::string where = h.name + " paragraph " + std::to_string(i) + " run \"" + text + "\"";
      if (next < h.runs.size() && text == h.runs[next].text) {
        expect_format(*in.run(), h.runs[next++].format, where);
      } else {
        expect_format(*in.run(), Format{}, where);
      }
    }
  }
  EXPECT_EQ(next, h.runs.size()) << h.name << ": a marked run was not found: "
                                 << (next < h.runs.size() ? h.runs[next].text : "");
  EXPECT_EQ(pictures, h.pictures);
  EXPECT_EQ(c.stats.images, h.pictures.size());

  std::vector<std::pair<std::size_t, std::string>> items;
  for (std::size_t i = 0; i < ps.size(); ++i) {
    const auto level = ps[i]->attrs.find("ListLevel");
    if (level != ps[i]->attrs.end()) {
      EXPECT_TRUE(ps[i]->bulleted || ps[i]->numbered);
      items.emplace_back(i, level->second);
    }
  }
  EXPECT_EQ(items, h.list_items);
}

// LibreOffice's own text of the package: a byte-order mark first, and each
// list item after its label; pictures leave nothing.
TEST_P(Fixture, TextMatchesLibreOfficesTextExport) {
  const Holds& h = holdings()[GetParam()];
  const docx_import::Converted c = import(fixtures() / (h.name + ".docx"));
  std::string theirs = read_file(fixtures() / (h.name + ".txt"));
  ASSERT_TRUE(theirs.starts_with("\xEF\xBB\xBF")) << h.name;
  theirs.erase(0, 3);
  std::vector<std::string> lines;
  std::istringstream in(theirs);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();

  const auto ps = paragraphs(c.document);
  ASSERT_EQ(lines.size(), ps.size()) << h.name;
  for (std::size_t i = 0; i < ps.size(); ++i) {
    std::string ours = paragraph_text(c.document, *ps[i]);
    for (std::size_t at; (at = ours.find("\u00B8")) != std::string::npos;) ours.erase(at, 2);
    std::string line = lines[i];
    if (ps[i]->attrs.contains("ListLevel")) {
      const std::size_t label = line.find_first_not_of(' ');
      const std::size_t text = line.find(' ', label);
      line = text == std::string::npos ? "" : line.substr(text + 1);
    }
    EXPECT_EQ(ours, line) << h.name << " paragraph " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Producers, Fixture, ::testing::Range<std::size_t>(0, 4),
                         [](const auto& info) { return holdings()[info.param].name; });

int pdf_pages(const fs::path& pdf) {
  std::string info;
  if (FILE* out = ::popen(("pdfinfo '" + pdf.string() + "'").c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) info.append(buf, n);
    EXPECT_EQ(::pclose(out), 0) << "pdfinfo " << pdf;
  }
  std::istringstream in(info);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("Pages:")) return std::stoi(line.substr(6));
  }
  ADD_FAILURE() << "no page count for " << pdf;
  return -1;
}

const snapshot::fontset::FontSet& debian_fonts() {
  static const snapshot::fontset::FontSet set = [] {
    ::setenv("TAVRIN_FONT_DIRS", "/usr/share/fonts/truetype", 1);
    auto built = snapshot::fontset::FontSet::system();
    if (!built) {
      ADD_FAILURE() << built.error();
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
  for (const char* name : kLibreOffice) {
    const docx_import::Converted c = import(fixtures() / (std::string(name) + ".docx"));
    const int theirs = pdf_pages(fixtures() / (std::string(name) + ".pdf"));
    const int ours = static_cast<int>(our_pages(c.document));
    EXPECT_LE(std::abs(ours - theirs), 1) << name << ": ours " << ours << ", LibreOffice " << theirs;
    if (std::string(name) == "long") {
      EXPECT_GE(theirs, 4) << "the long fixture is meant to fill pages";
    }
  }
  // Word's own PDF of its package.
  const docx_import::Converted word = import(kWordMath);
  const int theirs = pdf_pages(kWordMathPdf);
  EXPECT_LE(std::abs(static_cast<int>(our_pages(word.document)) - theirs), 1);
}

TEST(WordPackage, MathSampleFromFontsLmodern) {
  const docx_import::Converted c = import(kWordMath);
  const udf_model::Document& doc = c.document;
  const auto ps = paragraphs(doc);
  ASSERT_EQ(ps.size(), 11u);
  EXPECT_EQ(c.stats.paragraphs, 11u);
  // Office Math runs become their plain text, in the math face.
  EXPECT_EQ(paragraph_text(doc, *ps[0]), "bcd  efg A At A ι  ");
  EXPECT_EQ(paragraph_text(doc, *ps[1]), "aababc");
  EXPECT_EQ(paragraph_text(doc, *ps[6]), "ℵ0<2ℵ0<22ℵ0");
  for (const auto* p : ps) {
    EXPECT_EQ(p->alignment, udf_model::Paragraph::kAlignCentre);
    for (const Inline& in : p->inlines) {
      if (text_of(doc, in).empty()) continue;
      EXPECT_EQ(in.run()->style.family, "Latin Modern Math") << text_of(doc, in);
    }
  }
}

}  // namespace
