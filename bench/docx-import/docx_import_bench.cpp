// DOCX import speed on a mixed document of court prose that the benchmark
// writes itself with lib/zip: paragraph and character styles along basedOn
// chains, formatted runs, links, list items of a numbering part, tables
// with a nested table, a picture every few pages and a page-number footer,
// about 3 400 characters a page. Beside it, the style sheet alone: 10 000
// styles in chains 16 deep.
//
//   build/bench/docx-import/bench_docx_import
//
// Besides the Google Benchmark figures (convert, best of 5, at 300 and 3 000
// pages) it prints the comparison the goals are stated in: LibreOffice's
// conversion of the same 300-page file to ODT, gross and net of its
// start-up (the time it takes for a one-paragraph file), and the 3 000-page
// time as a multiple of the 300-page time. Set TAVRIN_BENCH_NO_SOFFICE=1 to
// skip LibreOffice.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "bench_support/court_prose.h"
#include "docx_import/convert.h"
#include "docx_import/styles.h"
#include "zip/archive.h"

namespace {

namespace fs = std::filesystem;

// Pages are an amount of text here, not a result of layout: make_docx multiplies this by the
// wanted page count and adds paragraphs until that many characters are reached.
constexpr std::size_t kCharsPerPage = 3400;

// Stored once as word/media/image1.png; the picture runs all refer to this one part through the
// relationship rPic.
const unsigned char kPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xDE, 0x00,
    0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x08, 0xD7, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01,
    0x01, 0x00, 0x18, 0xDD, 0x8D, 0xB0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60,
    0x82};

// The prose cut into sentences, each a run of its own.
std::vector<std::string> sentences() {
  std::vector<std::string> out;
  std::string_view prose = bench_support::kCourtProse;
  while (!prose.empty()) {
    std::size_t end = prose.find(". ");
    // The cut falls after the full stop and its space, so the pieces joined together give the
    // prose back: "A b. C d." becomes "A b. " and "C d.". The test for npos is needed because npos
    // + 2 would wrap round to 1 and cut single characters off the last sentence.
    end = end == std::string_view::npos ? prose.size() : end + 2;
    out.emplace_back(prose.substr(0, end));
    prose.remove_prefix(end);
  }
  return out;
}

// Builds one paragraph with the whole prose in it, one run per sentence. All variation comes from
// the index, so equal page counts give equal documents. The estimated character count is added to
// chars, which is what ends the caller's loop.
std::string paragraph_xml(std::size_t index, const std::vector<std::string>& parts, std::size_t& chars) {
  static const char* const kRunProps[] = {
      "", "<w:rPr><w:b/></w:rPr>", "<w:rPr><w:i/><w:sz w:val=\"26\"/></w:rPr>",
      "<w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\"/><w:color w:val=\"1F3864\"/></w:rPr>",
      "<w:rPr><w:rStyle w:val=\"Vurgu\"/><w:u w:val=\"single\"/></w:rPr>"};
  static const char* const kParagraphStyles[] = {"Govde", "GovdeGirintili", "Madde", "Alinti"};
  std::string p = "<w:p><w:pPr><w:pStyle w:val=\"";
  p += kParagraphStyles[index % 4];
  p += "\"/>";
  // Two neighbouring paragraphs in nine are list items, and the parity of the index sets their
  // level: 3 is at level 1 and 4 at level 0, while 12 is at level 0 and 13 at level 1. They share
  // numId 1, so they belong to one list.
  if (index % 9 == 3 || index % 9 == 4) {
    p += "<w:numPr><w:ilvl w:val=\"" + std::to_string(index % 2) + "\"/><w:numId w:val=\"1\"/></w:numPr>";
  }
  // The schema fixes the order of paragraph properties: style, numbering, spacing, then alignment.
  // These direct values also stand on top of those the style brings, so the importer has both to
  // merge.
  p += "<w:spacing w:after=\"120\" w:line=\"276\" w:lineRule=\"auto\"/><w:jc w:val=\"both\"/></w:pPr>";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Adding the paragraph's index shifts the formats by one from paragraph to paragraph: sentence
    // 0 is plain in paragraph 0, bold in paragraph 1 and plain again in paragraph 5.
    const std::string run = std::string("<w:r>") + kRunProps[(index + i) % 5] + "<w:t xml:space=\"preserve\">" +
                            parts[i] + "</w:t></w:r>";
    // In every fourth paragraph the second sentence becomes a link. Its id has to match the rLink
    // entry in the document's relationships.
    if (i == 1 && index % 4 == 0) {
      p += "<w:hyperlink r:id=\"rLink\">" + run + "</w:hyperlink>";
    } else {
      p += run;
    }
    // Turns UTF-8 bytes into an estimate of characters: a sentence of 130 bytes counts as 130 - 10
    // = 120. Text in tables is not counted, so a document holds somewhat more than its page count
    // asks for.
    chars += parts[i].size() - parts[i].size() / 12;  // about one letter in twelve is two bytes
  }
  // Paragraphs 7, 27, 47 and so on end with a picture. The extent is in EMU, 12700 to a point, so
  // it is shown at 150 by 75 pt.
  if (index % 20 == 7) {
    p += "<w:r><w:drawing><wp:inline><wp:extent cx=\"1905000\" cy=\"952500\"/><a:graphic><a:graphicData>"
         "<pic:pic><pic:blipFill><a:blip r:embed=\"rPic\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic>"
         "</wp:inline></w:drawing></w:r>";
  }
  return p + "</w:p>";
}

// A bordered 3 × 3 table of the grid style; its middle cell holds a 2 × 2
// table.
std::string table_xml(const std::vector<std::string>& parts, bool nested = false) {
  // The nested table is smaller and has no style or table borders of its own, so the importer sees
  // both a styled and a bare table.
  const int size = nested ? 2 : 3;
  std::string t = nested ? "<w:tbl><w:tblPr/>"
                         : "<w:tbl><w:tblPr><w:tblStyle w:val=\"Izgara\"/><w:tblBorders><w:top w:val=\"single\"/>"
                           "</w:tblBorders></w:tblPr>";
  for (int row = 0; row < size; ++row) {
    t += "<w:tr>";
    for (int col = 0; col < size; ++col) {
      // Cells on one diagonal share a sentence, as (0,1) and (1,0) both take number 1. The
      // remainder needs at least one sentence in parts. Widths are in twentieths of a point, so
      // 3000 is 150 pt.
      t += "<w:tc><w:tcPr><w:tcW w:w=\"3000\" w:type=\"dxa\"/><w:tcBorders><w:top w:val=\"single\"/></w:tcBorders>"
           "</w:tcPr><w:p><w:pPr><w:pStyle w:val=\"TabloMetni\"/><w:contextualSpacing/></w:pPr><w:r><w:t>" +
           parts[(row + col) % parts.size()] + "</w:t></w:r></w:p>";
      // Only the outer table enters this branch, which ends the recursion after one level. The
      // empty paragraph is required: a table cell has to end with a paragraph, not with a table.
      if (!nested && row == 1 && col == 1) t += table_xml(parts, true) + "<w:p/>";
      t += "</w:tc>";
    }
    t += "</w:tr>";
  }
  return t + "</w:tbl>";
}

// Styles as Word writes them: document defaults, a handful of paragraph
// styles in basedOn chains, character and table styles; `extra` more
// paragraph styles, each based on the one before, in chains 16 deep.
std::string styles_xml(std::size_t extra) {
  // The deepest chain in this fixed part has four styles: Madde, GovdeGirintili, Govde, Normal.
  // The ids are those paragraph_xml and table_xml refer to, so a rename has to be made in both
  // places.
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:docDefaults><w:rPrDefault>"
      "<w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\"/><w:sz w:val=\"24\"/><w:lang w:val=\"tr-TR\"/>"
      "</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after=\"120\" w:line=\"276\" w:lineRule=\"auto\"/></w:pPr>"
      "</w:pPrDefault></w:docDefaults>"
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:qFormat/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Govde\"><w:name w:val=\"Govde\"/><w:basedOn w:val=\"Normal\"/>"
      "<w:pPr><w:jc w:val=\"both\"/><w:ind w:firstLine=\"709\"/></w:pPr><w:rPr><w:sz w:val=\"24\"/></w:rPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"GovdeGirintili\"><w:basedOn w:val=\"Govde\"/>"
      "<w:pPr><w:ind w:left=\"567\"/></w:pPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Madde\"><w:basedOn w:val=\"GovdeGirintili\"/>"
      "<w:pPr><w:contextualSpacing/></w:pPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Alinti\"><w:basedOn w:val=\"Govde\"/><w:rPr><w:i/></w:rPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"TabloMetni\"><w:basedOn w:val=\"Normal\"/>"
      "<w:pPr><w:spacing w:after=\"0\"/></w:pPr><w:rPr><w:sz w:val=\"20\"/></w:rPr></w:style>"
      "<w:style w:type=\"character\" w:styleId=\"Vurgu\"><w:rPr><w:b/><w:color w:val=\"1F3864\"/></w:rPr></w:style>"
      "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"NormalTablo\"><w:tblPr/></w:style>"
      "<w:style w:type=\"table\" w:styleId=\"Izgara\"><w:basedOn w:val=\"NormalTablo\"/><w:tblPr><w:tblBorders>"
      "<w:top w:val=\"single\" w:sz=\"4\"/><w:insideH w:val=\"single\" w:sz=\"4\"/></w:tblBorders></w:tblPr></w:style>";
  for (std::size_t i = 0; i < extra; ++i) {
    const std::string id = "S" + std::to_string(i);
    s += "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + id + "\"/>";
    // Every sixteenth style starts a new chain by leaving basedOn out: S16 has no parent, S17
    // rests on S16, and S31 is the sixteenth and last of that chain.
    if (i % 16 != 0) s += "<w:basedOn w:val=\"S" + std::to_string(i - 1) + "\"/>";
    // Spacing and size change with the index, so each style overrides its parent. Sizes are in
    // half points: 16 to 31 means 8 to 15.5 pt.
    s += "<w:pPr><w:spacing w:before=\"" + std::to_string(i % 240) + "\"/></w:pPr><w:rPr><w:sz w:val=\"" +
         std::to_string(16 + i % 16) + "\"/></w:rPr></w:style>";
  }
  return s + "</w:styles>";
}

std::vector<std::uint8_t> make_docx(std::size_t pages) {
  const std::vector<std::string> parts = sentences();
  std::string body;
  std::size_t chars = 0;
  // The loop runs on counted characters, not on paragraphs: 300 pages ask for 1,020,000. It stops
  // after the paragraph that reaches the target, so it can overshoot by up to one paragraph. The
  // prose must not be empty, or chars would never grow.
  for (std::size_t i = 0; chars < pages * kCharsPerPage; ++i) {
    body += paragraph_xml(i, parts, chars);
    // A table follows paragraphs 29, 59, 89 and so on, one for every thirty paragraphs.
    if (i % 30 == 29) body += table_xml(parts);
  }
  const std::string document =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:body>" +
      body +
      "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rFooter\"/><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
      "<w:pgMar w:left=\"1417\" w:right=\"1417\" w:top=\"1417\" w:bottom=\"1417\" w:header=\"709\" w:footer=\"709\"/>"
      "</w:sectPr></w:body></w:document>";
  std::string numbering =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:abstractNum w:abstractNumId=\"0\"><w:multiLevelType w:val=\"hybridMultilevel\"/>";
  const char* const kFormats[] = {"decimal", "lowerLetter", "lowerRoman"};
  // Nine levels are defined although the paragraphs use only the first two. The formats repeat
  // every three levels, so levels 0, 3 and 6 are decimal.
  for (int level = 0; level < 9; ++level) {
    // Levels count from 0 but the placeholders in lvlText from 1, hence level + 1: level 0 shows
    // "%1." with a left indent of 720, level 8 shows "%9." with 6480.
    numbering += "<w:lvl w:ilvl=\"" + std::to_string(level) + "\"><w:start w:val=\"1\"/><w:numFmt w:val=\"" +
                 kFormats[level % 3] + "\"/><w:lvlText w:val=\"%" + std::to_string(level + 1) +
                 ".\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"" + std::to_string(720 * (level + 1)) +
                 "\" w:hanging=\"360\"/></w:pPr></w:lvl>";
  }
  // Paragraphs name the instance, numId 1, which in turn points to abstract definition 0. The
  // schema wants abstract definitions before instances.
  numbering += "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>";
  // The two fields are written in the two forms WordprocessingML knows: PAGE as a complex field
  // spread over runs from begin to end, NUMPAGES as a single fldSimple element. The "1" in each is
  // the stored result, not the instruction.
  const std::string footer =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:ftr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:p><w:pPr><w:jc w:val=\"center\"/>"
      "</w:pPr><w:r><w:rPr><w:sz w:val=\"20\"/></w:rPr><w:t xml:space=\"preserve\">Sayfa </w:t></w:r>"
      "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> PAGE </w:instrText></w:r>"
      "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>1</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"
      "<w:r><w:t xml:space=\"preserve\"> / </w:t></w:r><w:fldSimple w:instr=\" NUMPAGES \"><w:r><w:t>1</w:t></w:r>"
      "</w:fldSimple></w:p></w:ftr>";
  // The ids join the parts together: rLink, rPic and rFooter are named in the document body, while
  // styles and numbering are found by their type. Targets are relative to word/, except the link,
  // which is marked External. Its ampersand is escaped because the address stands in an XML
  // attribute.
  const std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rStyles\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
      "Target=\"styles.xml\"/>"
      "<Relationship Id=\"rNumbering\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering\" Target=\"numbering.xml\"/>"
      "<Relationship Id=\"rLink\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
      "Target=\"https://example.com/karar?no=1&amp;yil=2021\" TargetMode=\"External\"/>"
      "<Relationship Id=\"rPic\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
      "Target=\"media/image1.png\"/>"
      "<Relationship Id=\"rFooter\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
      "Target=\"footer1.xml\"/></Relationships>";
  // The defaults go by extension and an override by part name wins over them. The four
  // WordprocessingML parts need overrides, since the xml default says only application/xml; the
  // picture manages with the png default.
  const std::string content_types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Default Extension=\"png\" ContentType=\"image/png\"/>"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
      "<Override PartName=\"/word/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
      "<Override PartName=\"/word/numbering.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/>"
      "<Override PartName=\"/word/footer1.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/></Types>";
  const std::string package_rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"word/document.xml\"/></Relationships>";

  zip::ArchiveWriter writer;
  // A part that cannot be added ends the program, because timing an incomplete package would give
  // a figure that means nothing.
  const auto add = [&](const char* name, std::string_view data) {
    if (!writer.add(name, std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size())).ok()) std::abort();
  };
  add("[Content_Types].xml", content_types);
  add("_rels/.rels", package_rels);
  add("word/document.xml", document);
  add("word/_rels/document.xml.rels", rels);
  // No extra styles here: the long chains are measured by BM_ReadStyles alone, and the converted
  // documents carry only the fixed handful.
  add("word/styles.xml", styles_xml(0));
  add("word/numbering.xml", numbering);
  add("word/footer1.xml", footer);
  // The length is given explicitly because the picture contains zero bytes, at the first of which
  // a plain C string would end.
  add("word/media/image1.png", std::string_view(reinterpret_cast<const char*>(kPng), sizeof kPng));
  auto bytes = writer.finish();
  if (!bytes) std::abort();
  // Calling value() on the moved result lets the byte vector be moved out rather than copied.
  return std::move(bytes).value();
}

// The first call builds both documents, whichever is asked for, and they then live until the
// program ends, so the returned reference stays valid. Any count other than 300 gets the 3000-page
// document.
const std::vector<std::uint8_t>& docx_of(std::size_t pages) {
  static std::vector<std::uint8_t> p300 = make_docx(300), p3000 = make_docx(3000);
  return pages == 300 ? p300 : p3000;
}

void BM_Convert(benchmark::State& state) {
  // Fetched before the loop, so building the documents is not timed.
  const std::vector<std::uint8_t>& docx = docx_of(static_cast<std::size_t>(state.range(0)));
  std::size_t chars = 0;
  for (auto _ : state) {
    auto converted = docx_import::convert(docx);
    if (!converted) {
      state.SkipWithError(converted.error().display().c_str());
      return;
    }
    chars = converted->document.text.size();
    // The result is destroyed at the end of each pass, so freeing the converted document counts
    // towards the time; best_convert_ms stops its clock before that.
    benchmark::DoNotOptimize(converted);
  }
  state.counters["chars"] = static_cast<double>(chars);
  state.counters["docx_bytes"] = static_cast<double>(docx.size());
}
// One iteration per repetition makes each sample a single conversion, so "best" is the fastest of
// five conversions and not the lowest of five averages. Only the aggregates are printed.
BENCHMARK(BM_Convert)
    ->Arg(300)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("best", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true);

// 10 000 styles in chains 16 deep: each resolves through at most 16 styles.
void BM_ReadStyles(benchmark::State& state) {
  // The text is made before timing. With the argument 10000 it holds 10,006 paragraph styles, the
  // six fixed ones included; the styles counter shows how many the reader returned.
  const std::string xml = styles_xml(static_cast<std::size_t>(state.range(0)));
  std::size_t styles = 0;
  for (auto _ : state) {
    const docx_import::StyleSheet sheet = docx_import::read_styles(xml);
    styles = sheet.para_styles.size();
    benchmark::DoNotOptimize(sheet);
  }
  state.counters["styles"] = static_cast<double>(styles);
  state.counters["xml_bytes"] = static_cast<double>(xml.size());
}
BENCHMARK(BM_ReadStyles)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// ---- the comparison with LibreOffice ----------------------------------------

double best_convert_ms(const std::vector<std::uint8_t>& docx) {
  // Starts above any possible time, so the first run always replaces it.
  double best = 1e300;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto converted = docx_import::convert(docx);
    // The clock stops while the result is still alive, leaving its destruction out, and before the
    // success test.
    const auto end = std::chrono::steady_clock::now();
    if (!converted) std::abort();
    best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
  }
  return best;
}

// Milliseconds of one `soffice --convert-to odt` of `docx`, best of `runs`.
double soffice_ms(const fs::path& dir, const std::string& name, const std::vector<std::uint8_t>& docx, int runs) {
  const fs::path in = dir / (name + ".docx");
  // The stream is a temporary, destroyed at the end of this statement; that flushes and closes the
  // file before soffice opens it.
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(docx.data()),
                                             static_cast<std::streamsize>(docx.size()));
  // A profile inside the working directory keeps the runs apart from the user's own LibreOffice
  // settings, and all calls share it, so only the first has to create it.
  const std::string command = "soffice -env:UserInstallation=file://" + (dir / "profile").string() +
                              " --headless --norestore --convert-to odt --outdir " + dir.string() + " " +
                              in.string() + " >/dev/null 2>&1";
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    // A zero exit status alone is not taken as success; the output file has to exist as well.
    if (std::system(command.c_str()) != 0 || !fs::exists(dir / (name + ".odt"))) return -1;
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void compare_with_libreoffice() {
  const double ours300 = best_convert_ms(docx_of(300));
  const double ours3000 = best_convert_ms(docx_of(3000));
  // Perfectly linear growth would give 10x. As an example, 40 ms and 440 ms print as 11.0x, which
  // is within the goal.
  std::printf("\nconvert, best of 5: 300 pages %.1f ms, 3000 pages %.1f ms (%.1fx; goal at most 12x)\n", ours300,
              ours3000, ours3000 / ours300);
  // Only the first character is looked at: "1" skips the rest, while "0" or an empty value does
  // not. The converter's own figures are already printed by then.
  if (const char* skip = std::getenv("TAVRIN_BENCH_NO_SOFFICE"); skip != nullptr && *skip == '1') return;

  const fs::path dir = fs::temp_directory_path() / "tavrin-bench-docx";
  // Clearing leftovers first matters because soffice_ms checks that the .odt exists: one from an
  // earlier run would hide a failed conversion.
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The smallest package that serves: one paragraph, with no styles, numbering or footer.
  // Converting it takes hardly more than starting the program, so its time stands for the
  // start-up.
  const std::vector<std::uint8_t> one = [] {
    zip::ArchiveWriter writer;
    const std::string doc =
        "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:body><w:p><w:r><w:t>Bir.</w:t></w:r></w:p></w:body></w:document>";
    const std::string types =
        "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
    const std::string rels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>";
    for (const auto& [name, data] : {std::pair{"[Content_Types].xml", types}, std::pair{"_rels/.rels", rels},
                                     std::pair{"word/document.xml", doc}}) {
      if (!writer.add(name, std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size())).ok()) std::abort();
    }
    return std::move(writer.finish()).value();
  }();
  // The result is ignored on purpose: if soffice cannot run, the next two calls fail as well and
  // are tested.
  soffice_ms(dir, "warm-up", one, 1);  // the first start makes the profile
  const double startup = soffice_ms(dir, "one", one, 3);
  const double gross = soffice_ms(dir, "p300", docx_of(300), 2);
  if (startup < 0 || gross < 0) {
    std::printf("LibreOffice did not convert the files (is soffice installed?)\n");
    return;
  }
  // Invented figures as an example: 5200 ms gross and 1200 ms start-up leave 4000 ms net; against
  // 250 ms for convert that prints 16.0x net and 20.8x gross.
  const double net = gross - startup;
  std::printf("LibreOffice to ODT, 300 pages: gross %.0f ms, start-up %.0f ms, net %.0f ms\n", gross, startup, net);
  std::printf("convert is %.1fx faster than LibreOffice's net time (goal at least 10x), %.1fx its gross time\n",
              net / ours300, gross / ours300);
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  // Initialize takes the benchmark flags it knows out of argv, so whatever is left is a mistake
  // and ends the program with status 1 before anything is measured.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Runs after the registered benchmarks and apart from them, so a benchmark filter does not
  // switch it off; its figures go to standard output only, not into the library's report.
  compare_with_libreoffice();
  return 0;
}
