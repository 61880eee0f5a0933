/*
 * Builds a document from a seed, and checks that a document's tree and its text agree.
 * generate_document and Builder draw from one shared random stream and lay down header, body
 * blocks and footer in reading order. Builder appends characters to the document text while it
 * makes a block, so the order of calls fixes the offsets stored in runs and objects, and blocks
 * must join the tree in the order their text was added. InvariantWalker goes the other way: it
 * steps a cursor through the tree and compares it with those offsets. Adding or reordering a draw
 * changes what a seed produces.
 */
#include "udf_model/testing/doc_generator.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "udf_model/background.h"
#include "udf_model/page_number.h"
#include "udf_model/testing/rng.h"

namespace udf_model::testing {

const char* const kSamplePngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAABgAAAAQCAIAAACDRijCAAAAIElEQVR42mNkYGjgYmCgHLEw8DNQBYwaNGrQqEEj1SAA0KAChZj"
    "kBr8AAAAASUVORK5CYII=";

namespace {

using udf_model::testing::Rng;

// The position of a word decides which draw selects it, so inserting, removing or reordering
// entries changes the documents of existing seeds. The array size must match the list: a larger
// size would leave empty views at the end, and sentences with doubled spaces.
constexpr std::array<std::u32string_view, 40> kWords = {
    U"mahkeme",  U"davacı",   U"davalı",    U"karar",     U"dilekçe",  U"tebligat", U"hüküm",    U"İstanbul",
    U"Ankara",   U"ışığında", U"çağrı",     U"gün",       U"şahıs",    U"öğrenim",  U"ücret",    U"İcra",
    U"Müdürlüğü", U"talep",   U"esas",      U"sayılı",    U"tarihli",  U"gereği",   U"uyarınca", U"Cumhuriyet",
    U"Başsavcılığı", U"tanık", U"beyanı",   U"dosya",     U"incelendi", U"duruşma", U"ertelendi", U"vekili",
    U"Av.",      U"ile",      U"ve",        U"bu",        U"nedenle",  U"TÜRK",     U"MİLLETİ",  U"ADINA"};

// Each entry is one char32_t here, so it adds one to a run's length, although it takes four bytes
// in UTF-8 and two units in UTF-16.
constexpr std::array<std::u32string_view, 5> kAstral = {U"𝔘", U"📄", U"𝐀", U"🏛", U"𝟙"};

constexpr std::array<std::string_view, 4> kFamilies = {"Times New Roman", "Arial", "Calibri", "Courier New"};

constexpr std::array<std::string_view, 8> kNumberTypes = {
    "NUMBER_TYPE_NUMBER_DOT",       "NUMBER_TYPE_NUMBER_PARANTHESE", "NUMBER_TYPE_ROMAN_BIG_DOT",
    "NUMBER_TYPE_ROMAN_SMALL_DOT",  "NUMBER_TYPE_CHAR_BIG_DOT",      "NUMBER_TYPE_CHAR_SMALL_DOT",
    "NUMBER_TYPE_CHAR_SMALL_PARANTHESE", "NUMBER_TYPE_NUMBER_DOT_3"};

constexpr std::u32string_view kPlaceholder = U"\u00B8";

// Text that XML cannot hold as it is: the end of a CDATA section, carriage
// returns (readers turn them into line feeds), characters XML 1.0 forbids
// and a surrogate that no UTF-8 can carry.
constexpr char32_t kSurrogate[] = {U'a', static_cast<char32_t>(0xD800), U'b', 0};
// kSurrogate is an array rather than a literal, so its view is made from a pointer and ends at the
// closing 0, giving three characters. None of the entries holds a line feed, which the generator
// keeps for the ends of paragraphs and page breaks.
constexpr std::array<std::u32string_view, 9> kAwkwardText = {
    U"]]>", U"a]]]>b", U"]]]]>>", U"\r", U"x\r y", U"\u0001\u000B", U"\uFFFE\uFFFF", U"<&>\"'", kSurrogate};

class Builder {
 public:
  // Keeps references, not copies: the document, the random source and the options must all outlive
  // the builder.
  Builder(Document& doc, Rng& rng, const GeneratorOptions& options) : doc_(doc), rng_(rng), options_(options) {}

  // A run of `text` in `style` at the end of the document text.
  void run(Paragraph& p, std::u32string_view text, const CharStyle& style, AttrMap attrs = {}) {
    // Empty text leaves no trace, so a paragraph does not collect zero-length runs.
    if (text.empty()) return;
    Inline::Run r;
    r.style = style;
    // The start must be read before the text is appended. With 10 characters in the document, the
    // text "Av." gives start 10 and length 3, and the next inline then starts at 13.
    r.start = doc_.text.size();
    r.length = text.size();
    r.attrs = std::move(attrs);
    doc_.text.append(text);
    p.inlines.push_back(Inline{std::move(r)});
  }

  // An inline object covering one placeholder character.
  void object(Paragraph& p, std::string name, AttrMap attrs) {
    Inline::Element e;
    e.name = std::move(name);
    e.start = doc_.text.size();
    e.length = 1;
    e.attrs = std::move(attrs);
    // One character is appended to match the length of 1 set above; the two must change together,
    // or every later offset would be off.
    doc_.text.append(kPlaceholder);
    p.inlines.push_back(Inline{std::move(e)});
  }

  // Ends the paragraph: its newline joins the last run, or a run of its own
  // follows an object.
  void finish(Paragraph& p, const CharStyle& style) {
    // A last run "Av." at 10 with length 3 grows to length 4 and takes in the newline at 13;
    // `style` then has no effect. After an object, or in a paragraph with no inlines, the newline
    // becomes a run of length 1 in `style`. Nothing may be added to the paragraph after this call,
    // since its text has to end with the newline.
    if (!p.inlines.empty() && p.inlines.back().is_run()) {
      doc_.text.push_back(U'\n');
      Inline::Run& last = *p.inlines.back().run();
      last.length += 1;
    } else {
      run(p, U"\n", style);
    }
  }

  // The number of draws depends on the outcomes, as a size or colour is drawn only once its chance
  // has come up. Sizes run from 9 to 16, and fields left alone keep the defaults of CharStyle.
  CharStyle random_style() {
    CharStyle s;
    if (rng_.chance(30)) s.family = std::string(rng_.pick(kFamilies));
    if (rng_.chance(25)) s.size = static_cast<float>(9 + rng_.below(8));
    s.bold = rng_.chance(15);
    s.italic = rng_.chance(10);
    s.underline = rng_.chance(5);
    s.strikethrough = rng_.chance(2);
    // One roll decides whether the text is raised or lowered at all and a second picks which, so
    // the two flags are not set together.
    if (rng_.chance(3)) (rng_.chance(50) ? s.superscript : s.subscript) = true;
    if (rng_.chance(8)) s.foreground = Color(static_cast<std::uint32_t>(rng_.next()));
    if (rng_.chance(4)) s.background = Color(0xFFFF00u);
    return s;
  }

  // Joins words with single spaces and closes with "." or ";". Even zero words give that closing
  // mark, so the result is not empty and run() will add it.
  std::u32string sentence(std::size_t words) {
    std::u32string out;
    for (std::size_t i = 0; i < words; ++i) {
      if (i) out.push_back(U' ');
      // Makes a number such as 2024/305: the first digit after the slash is 1 to 9, the other two
      // 0 to 9. The three digits are drawn in separate statements, which fixes their order.
      if (rng_.chance(4)) {
        out += U"2024/";
        out += static_cast<char32_t>(U'1' + rng_.below(9));
        out += static_cast<char32_t>(U'0' + rng_.below(10));
        out += static_cast<char32_t>(U'0' + rng_.below(10));
      } else if (options_.astral && rng_.chance(1)) {
        out += rng_.pick(kAstral);
      } else if (options_.awkward_values && rng_.chance(3)) {
        out += rng_.pick(kAwkwardText);
      } else {
        out += rng_.pick(kWords);
      }
    }
    out += rng_.chance(80) ? U"." : U";";
    return out;
  }

  // Each sentence becomes one run with its own style, and objects may stand between the runs. The
  // text goes into the document here, so the caller must place the returned paragraph in the tree
  // before anything else adds text.
  Paragraph text_paragraph(std::size_t sentences) {
    Paragraph p;
    p.alignment = static_cast<std::uint8_t>(rng_.chance(60) ? Paragraph::kAlignJustified : rng_.below(3));
    if (rng_.chance(20)) p.first_line_indent = 35.4f;
    if (rng_.chance(10)) p.left_indent = static_cast<float>(rng_.below(60));
    if (rng_.chance(10)) p.space_above = 6.0f;
    if (rng_.chance(10)) p.space_below = 6.0f;
    if (rng_.chance(5)) p.line_spacing = 0.5f;
    // Comes after the ordinary indents and spacing so that an awkward value replaces one set above
    // instead of being overwritten by it.
    if (options_.awkward_values) awkward_paragraph(p);
    const bool tabbed = rng_.chance(8);
    if (tabbed) p.tab_stops = TabStop::parse_tab_set("100:0:0,250:1:1,400:2:0");
    for (std::size_t s = 0; s < sentences; ++s) {
      const CharStyle style = random_style();
      std::u32string text = sentence(4 + rng_.below(14));
      // The separator belongs to the run of the sentence before it. The last sentence gets none,
      // so its closing mark is followed directly by the newline or by an object.
      if (s + 1 < sentences) text.push_back(tabbed && rng_.chance(40) ? U'\t' : U' ');
      if (rng_.chance(4)) {
        AttrMap link{{"urlLinkData", "https://www.uyap.gov.tr/belge?no=" + std::to_string(rng_.below(100000))}};
        CharStyle link_style = style;
        link_style.foreground = Color(0x0000FFu);
        link_style.underline = true;
        if (options_.awkward_values && rng_.chance(50)) {
          link["urlLinkData"] += "&q=\"İ\"\t<x>\r\ny'z&amp;";
        }
        run(p, text, link_style, std::move(link));
      } else if (options_.awkward_values && rng_.chance(10)) {
        AttrMap attrs;
        // A statement of its own, because awkward_style fills `attrs` by reference. Inside the
        // call to run(), the move could happen before the attributes were written.
        const CharStyle odd = awkward_style(style, attrs);
        run(p, text, odd, std::move(attrs));
      } else {
        run(p, text, style);
      }
      if (options_.images && rng_.chance(3)) inline_object(p);
      if (options_.unknown_nodes && rng_.chance(3)) {
        AttrMap attrs{{"name", "yer-" + std::to_string(rng_.below(1000))}};
        if (options_.awkward_values && rng_.chance(30)) attrs["startOffset"] = "başta";
        object(p, "bookmark", std::move(attrs));
      }
    }
    // The default style matters only when the paragraph ends in an object; otherwise the newline
    // takes the style of the last sentence.
    finish(p, CharStyle{});
    // The draw comes before the option here, so switching page_breaks off does not shift the
    // choices after this point in the paragraph.
    if (rng_.chance(5) && options_.page_breaks) p.page_break_before = true;
    return p;
  }

  // Of 100 rolls, 60 give a picture, 15 a formula picture, 15 a barcode element and 10 an image
  // element that carries barcode data. Each covers a single placeholder, whatever its width and
  // height.
  void inline_object(Paragraph& p) {
    const std::size_t roll = rng_.below(100);
    if (roll < 60) {
      // Braced initialisers are evaluated from left to right, so the width is drawn before the
      // height under every compiler.
      AttrMap attrs{{"imageData", kSamplePngBase64},
                    {"width", std::to_string(24 + rng_.below(200))},
                    {"height", std::to_string(16 + rng_.below(120))}};
      if (rng_.chance(20)) attrs["imageBorder"] = "true";
      object(p, "image", std::move(attrs));
    } else if (roll < 75) {
      object(p, "image",
             AttrMap{{"imageData", kSamplePngBase64},
                     {"width", "48"},
                     {"height", "16"},
                     {"latexSource", "\\frac{a+b}{2} \\leq x^{2}"},
                     {"formulaDescent", "4.5"}});
    } else if (roll < 90) {
      object(p, "barcode", AttrMap{{"barcodeData", "TAVRIN-" + std::to_string(rng_.below(100000))}});
    } else {
      object(p, "image",
             AttrMap{{"barcodeData", "TAVRIN-" + std::to_string(rng_.below(100000))},
                     {"width", "180"},
                     {"height", "40"}});
    }
  }

  // Paragraph values the writer must normalise or keep with care.
  void awkward_paragraph(Paragraph& p) {
    switch (rng_.below(8)) {
      case 0: p.left_indent = 0.0004f; break;   // rounds to nothing: left out
      case 1: p.right_indent = -0.0f; break;
      case 2: p.space_below = 1e20f; break;      // integral, but far beyond any integer type
      case 3: p.hanging = 0.0005f; break;        // the smallest length written
      case 4: p.attrs["Alignment"] = "ortala"; break;  // did not read; kept as text
      // The literal is split after \x01 because "b" is a hexadecimal digit: written together, the
      // escape would be read as the single character 0x1B.
      case 5: p.attrs["Not"] = "a\x01" "b\tc\nd\re"; break;
      // 0xFF cannot occur in UTF-8, and 0xC3 opens a two-byte sequence that the space after it
      // breaks off.
      case 6: p.attrs["Bozuk"] = "\xFF\xC3 UTF-8 değil"; break;
      default: p.attrs["resolver"] = "Başlık \"1\" & <alt>"; break;
    }
  }

  // Changes its own copy of the style and returns it, while text forms of attributes go out
  // through `attrs`. The last case sets both: a typed blue and the word "mavi" under the same
  // attribute.
  CharStyle awkward_style(CharStyle s, AttrMap& attrs) {
    switch (rng_.below(4)) {
      case 0: s.size = 12.0001f; break;  // the default size once rounded
      case 1: attrs["size"] = "12,5"; break;  // a decimal comma does not read
      case 2: s.family = "Arial \"Narrow\" & <Co>"; break;
      default: attrs["foreground"] = "mavi"; s.foreground = Color(0x0000FFu); break;
    }
    return s;
  }

  // Adds 3 to 7 paragraphs whose list membership is held in flags and attributes; the text has no
  // marker, unlike the items of text_list.
  void list(std::vector<Element>& out) {
    const bool numbered = rng_.chance(60);
    // Drawn for bulleted lists too, so both kinds use the same number of draws before their first
    // item. One type serves the whole list.
    const std::string number_type(rng_.pick(kNumberTypes));
    const std::size_t items = 3 + rng_.below(5);
    for (std::size_t i = 0; i < items; ++i) {
      Paragraph p;
      run(p, sentence(3 + rng_.below(10)), CharStyle{});
      finish(p, CharStyle{});
      (numbered ? p.numbered : p.bulleted) = true;
      p.left_indent = 18.0f;
      // Every third item is one level deeper: the levels run 1, 1, 2, 1, 1, 2, 1.
      p.attrs["ListLevel"] = std::to_string(1 + (i % 3 == 2 ? 1 : 0));
      if (numbered) p.attrs["NumberType"] = number_type;
      out.push_back(Element{std::move(p)});
    }
  }

  // The number part of a text-list marker: digits, a letter repeated, or
  // a Roman numeral (lower case; up to 39).
  static std::u32string list_number(std::size_t style, std::size_t n) {
    // Numbers start at 1. Letters repeat after the 26th instead of counting on: 26 gives "z", 27
    // "aa" and 28 "bb". With n = 0 the subtraction would wrap round and ask for a huge string.
    switch (style) {
      case 1: return std::u32string((n - 1) / 26 + 1, static_cast<char32_t>(U'a' + (n - 1) % 26));
      case 2: return std::u32string((n - 1) / 26 + 1, static_cast<char32_t>(U'A' + (n - 1) % 26));
      case 3:
      case 4: {
        static constexpr std::array<std::u32string_view, 10> kOnes = {U"", U"i", U"ii", U"iii", U"iv",
                                                                      U"v", U"vi", U"vii", U"viii", U"ix"};
        // Tens become that many "x" and the ones come from the table: 14 is "x" and "iv", 39 is
        // "xxx" and "ix". From 40 on, Roman numerals need "xl", which this does not form.
        std::u32string r(n / 10, U'x');
        r += kOnes[n % 10];
        if (style == 4)
          for (char32_t& c : r) c -= U'a' - U'A';
        return r;
      }
      default: {
        std::u32string d;
        for (const char c : std::to_string(n)) d.push_back(static_cast<char32_t>(c));
        return d;
      }
    }
  }

  // A paragraph that starts with `marker` (its TAB included): the marker in
  // a run of its own now and then, in another style.
  Paragraph list_item(std::u32string_view marker, std::size_t level) {
    Paragraph p;
    p.left_indent = 18.0f * static_cast<float>(level);
    p.hanging = 18.0f;
    // The first number of the tab set equals the left indent: 18 for level 1 and 36 for level 2. A
    // deeper level would need a tab set of its own.
    p.tab_stops = TabStop::parse_tab_set(level > 1 ? "36:0:0" : "18:0:0");
    const CharStyle style = random_style();
    std::u32string text(marker);
    if (rng_.chance(30)) {
      CharStyle marker_style = style;
      // Flipping bold guarantees that the marker's style differs from the sentence's. `text` is
      // then cleared so that the marker does not enter the document twice.
      marker_style.bold = !marker_style.bold;
      run(p, marker, marker_style);
      text.clear();
    }
    text += sentence(2 + rng_.below(8));
    run(p, text, style);
    finish(p, CharStyle{});
    return p;
  }

  // A run of text-list items in one format, or a paragraph that is almost
  // an item.
  void text_list(std::vector<Element>& out) {
    static constexpr std::array<char32_t, 6> kBullets = {U'\u2022', U'\u25E6', U'\u25A0',
                                                         U'\u25CB', U'\u2013', U'\u25BA'};
    // Each entry misses the form of a generated marker in one way: a space in place of the TAB, a
    // hyphen that is not among the bullets, two different letters where "aa" would be a number, or
    // no mark after the last digit.
    static constexpr std::array<std::u32string_view, 5> kNearly = {U"1. ", U"-\t", U"ab.\t", U"\u2022 ",
                                                                   U"1.2\t"};
    if (rng_.chance(15)) {
      Paragraph p;
      run(p, std::u32string(rng_.pick(kNearly)) + sentence(3 + rng_.below(5)), random_style());
      finish(p, CharStyle{});
      out.push_back(Element{std::move(p)});
      return;
    }
    const std::size_t kind = rng_.below(7);  // bullet, 1, a, A, i, I, multi-level
    const char32_t delim = rng_.chance(60) ? U'.' : U')';
    const char32_t bullet = rng_.pick(kBullets);
    // At most 8 items, so numerals stay within "viii" and letters within "h", well inside what
    // list_number can form.
    const std::size_t items = 2 + rng_.below(7);
    std::size_t top = 0, sub = 0;
    for (std::size_t i = 0; i < items; ++i) {
      std::u32string marker;
      std::size_t level = 1;
      if (kind == 0) {
        marker = {bullet, U'\t'};
      } else if (kind == 6) {
        // The first item must open a top-level number, or a sub-item would start with "0.". A list
        // can run 1., 1.1., 1.2., 2., 2.1., as each new top number sets the sub-count back to
        // zero.
        if (i == 0 || rng_.chance(40)) {
          ++top;
          sub = 0;
          marker = list_number(0, top) + U".\t";
        } else {
          ++sub;
          level = 2;
          marker = list_number(0, top) + U"." + list_number(0, sub) + U".\t";
        }
      } else {
        // Kinds 1 to 5 map to number styles 0 to 4. For kind 4, the fourth item gives
        // list_number(3, 4), "iv", then the delimiter and the TAB.
        marker = list_number(kind - 1, i + 1);
        marker += delim;
        marker += U'\t';
      }
      out.push_back(Element{list_item(marker, level)});
    }
  }

  // Builds the table in a local value and adds it to `out` at the end, while the text of its cells
  // goes into the document at once, row by row. `depth` limits nesting to one table inside
  // another.
  void table(std::vector<Element>& out, int depth = 0) {
    Table t;
    const std::size_t columns = 2 + rng_.below(4);
    t.column_count = static_cast<std::uint16_t>(columns);
    std::string spans;
    for (std::size_t c = 0; c < columns; ++c) spans += (c ? "," : "") + std::to_string(1 + rng_.below(4));
    t.attrs["columnSpans"] = spans;
    static constexpr std::array<std::string_view, 4> kBorders = {"borderCell", "borderNone", "borderTable", "borderRow"};
    t.attrs["border"] = std::string(rng_.chance(60) ? kBorders[0] : rng_.pick(kBorders));
    t.attrs["borderWidth"] = "1";
    // Sets a word under the attribute name next to the typed column_count, which keeps its number.
    if (options_.awkward_values && rng_.chance(30)) t.attrs["columnCount"] = "çok";
    const std::size_t rows = 2 + rng_.below(5);
    for (std::size_t r = 0; r < rows; ++r) {
      TableRow row;
      if (r == 0 && rng_.chance(40)) row.attrs["rowType"] = "headerRow";
      std::size_t filled = 0;
      while (filled < columns) {
        TableCell cell;
        std::size_t span = 1;
        // A double span needs two free columns, so the spans of a row add up to exactly `columns`.
        // With 3 columns and a first cell of 2, one column is left and the next cell must take 1.
        if (columns - filled > 1 && rng_.chance(15)) span = 2;
        if (span > 1) cell.attrs["cellSpan"] = std::to_string(span);
        if (rng_.chance(10)) cell.attrs["background"] = color_to_udf_int(Color(0xDDEEFFu));
        if (depth == 0 && rng_.chance(2)) {
          // The inner table adds its text first and is the cell's first child; the cell's own
          // paragraphs follow in both text and tree.
          table(cell.children, depth + 1);
        }
        if (options_.text_lists && rng_.chance(15)) {
          // A short list in the cell.
          cell.children.push_back(Element{list_item(U"\u2022\t", 1)});
          cell.children.push_back(Element{list_item(U"\u2022\t", 1)});
          row.cells.push_back(std::move(cell));
          filled += span;
          continue;
        }
        Paragraph p;
        // One call per statement: argument order is unspecified, and the
        // same seed must give the same document under every compiler.
        const CharStyle style = random_style();
        run(p, sentence(1 + rng_.below(6)), style);
        finish(p, CharStyle{});
        cell.children.push_back(Element{std::move(p)});
        row.cells.push_back(std::move(cell));
        filled += span;
      }
      t.rows.push_back(std::move(row));
    }
    out.push_back(Element{std::move(t)});
  }

  // A paragraph without inlines stands for a bare newline in the text. finish() would instead
  // store that newline as a run, so both forms occur in documents.
  void empty_paragraph(std::vector<Element>& out) {
    doc_.text.push_back(U'\n');
    out.push_back(Element{Paragraph{}});
  }

  // A container without children that still covers one newline; InvariantWalker recognises it by
  // its name and expects that character.
  void page_break(std::vector<Element>& out) {
    doc_.text.push_back(U'\n');
    Element::Container c;
    c.name = std::string(Element::Container::kPageBreak);
    out.push_back(Element{std::move(c)});
  }

  // Returns the element without placing it, but its text is in the document already. More content
  // for the same region must be added before any other block is built.
  Element region(std::string_view name, std::u32string_view text, std::uint8_t alignment) {
    Element::Container c;
    c.name = std::string(name);
    Paragraph p;
    p.alignment = alignment;
    CharStyle style;
    style.bold = name == Element::Container::kHeader;
    run(p, text, style);
    finish(p, style);
    c.children.push_back(Element{std::move(p)});
    return Element{std::move(c)};
  }

 private:
  Document& doc_;
  Rng& rng_;
  const GeneratorOptions& options_;
};

}  // namespace

Document generate_document(const GeneratorOptions& options) {
  Document doc = Document::blank();
  doc.elements.clear();
  Rng rng(options.seed);
  // Builder holds a reference to `rng`, so draws made here and draws made inside it interleave in
  // one stream.
  Builder b(doc, rng, options);

  if (options.header_footer) {
    doc.elements.push_back(b.region("header", U"T.C.\tİSTANBUL 3. ASLİYE HUKUK MAHKEMESİ", Paragraph::kAlignCentre));
    if (options.text_lists) b.text_list(doc.elements.back().container()->children);
  }
  // Measured after the header, so header text does not count towards body_chars.
  const std::size_t body_start = doc.text.size();
  while (doc.text.size() - body_start < options.body_chars) {
    // With text_lists off, the test stops before the draw and the stream is the same as it would
    // be without this branch.
    if (options.text_lists && rng.chance(12)) {
      b.text_list(doc.elements);
      continue;
    }
    // A range whose option is off falls through to the next test that fits. A roll of 65 makes an
    // attribute list; with lists off it makes a table, and with tables off as well an empty
    // paragraph.
    const std::size_t roll = rng.below(100);
    if (roll < 62) {
      doc.elements.push_back(Element{b.text_paragraph(1 + rng.below(6))});
    } else if (roll < 72 && options.lists) {
      b.list(doc.elements);
    } else if (roll < 80 && options.tables) {
      b.table(doc.elements);
    } else if (roll < 86) {
      b.empty_paragraph(doc.elements);
    } else if (roll < 88 && options.page_breaks) {
      b.page_break(doc.elements);
    } else if (roll < 89 && options.unknown_nodes) {
      // This container has no children and covers no characters, so it takes a place in the tree
      // without moving the text offsets.
      Element::Container unknown;
      unknown.name = "sectionMark";
      unknown.attrs["kind"] = "ayraç";
      doc.elements.push_back(Element{std::move(unknown)});
      // A block the model does not know, holding blocks of its own.
      Element::Container section;
      section.name = "section";
      section.attrs["id"] = "bölüm-" + std::to_string(rng.below(100));
      section.children.push_back(Element{b.text_paragraph(1 + rng.below(2))});
      Element::Container inner;
      inner.name = "column";
      inner.children.push_back(Element{b.text_paragraph(1)});
      section.children.push_back(Element{std::move(inner)});
      doc.elements.push_back(Element{std::move(section)});
    } else {
      doc.elements.push_back(Element{b.text_paragraph(2 + rng.below(4))});
    }
  }
  // Makes the body end in a paragraph when its last block is a table or container. It also covers
  // body_chars = 0, where the document is empty or holds just the header.
  if (doc.elements.empty() || doc.elements.back().paragraph() == nullptr) b.empty_paragraph(doc.elements);

  if (options.header_footer) {
    // The page number is centred on the footer's line, so the word stands
    // at the left margin, clear of it on every page size.
    Element footer = b.region("footer", U"Sayfa", Paragraph::kAlignLeft);
    footer.container()->attrs["pageNumber-spec"] = page_number::format(2088);
    footer.container()->attrs["pageNumber-fontFace"] = "Arial";
    footer.container()->attrs["pageNumber-fontSize"] = "10";
    if (options.text_lists) b.text_list(footer.container()->children);
    doc.elements.push_back(std::move(footer));
  }

  if (options.page_setup) {
    doc.page.media_size = static_cast<std::uint8_t>(rng.below(4));
    if (rng.chance(30)) doc.page.orientation = PageFormat::kLandscape;
    doc.page.left_margin = rng.chance(50) ? 56.69 : 70.87;
    doc.page.top_margin = 28.35;
    doc.page.footer_offset = 14.0;
    // Either a source path with margins or the sample picture as data with zero margins, so both
    // ways of giving a background occur across seeds.
    doc.page.bg_image = rng.chance(50)
                            ? build_bg_image_attrs("resources/modules/adalet/1.png", "", 1.0f, 1.0f, 1.5f, 1.5f)
                            : build_bg_image_attrs("", kSamplePngBase64, 0.0f, 0.0f, 0.0f, 0.0f);
  }
  if (options.awkward_values) {
    doc.page.attrs["leftMargin"] = "geniş";  // did not read; the typed margin is written instead
    doc.page.attrs["gutter"] = "1\t2\n3";
    doc.raw_extras.push_back("<note a=\"1\">x\x01y &amp; z</note>");
  }

  NamedStyle heading;
  heading.name = "Başlık 1";
  heading.resolver = std::string(Document::kBaseResolver);
  heading.attrs = {{"bold", "true"}, {"size", "14"}};
  doc.styles.push_back(std::move(heading));

  if (options.court_properties) {
    // The two numbers are drawn in separate statements to fix their order. The registry number has
    // six digits, 100000 to 999999; the code is not padded, so 42 gives "Xq242".
    const std::size_t code = rng.below(100000);
    const std::size_t sicil = 100000 + rng.below(900000);
    const std::string props =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<properties>"
        "<entry key=\"uyapsicil\">" + std::to_string(sicil) + "</entry>"
        "<entry key=\"uyapdogrulamakodu\">Xq2" + std::to_string(code) + "</entry>"
        "</properties>\n";
    doc.extra_entries.push_back(ArchiveEntry{"documentproperties.xml", {props.begin(), props.end()}});
    doc.raw_extras.push_back("<webID id=\"" + std::to_string(rng.next() % 1000000000) + "\"/>");
  }
  if (options.unknown_nodes) {
    const std::string note = "Tavrin sınama eki: İçerik olduğu gibi korunur.\n";
    doc.extra_entries.push_back(ArchiveEntry{"notes/ek.txt", {note.begin(), note.end()}});
    doc.raw_extras.push_back("<signatureInfo mode=\"none\"><!-- kept --><who a=\"1\"/></signatureInfo>");
  }
  return doc;
}

Document generate_pages(std::size_t pages, std::uint64_t seed) {
  // Seed and length aside, the defaults apply, so unknown_nodes, awkward_values and text_lists
  // stay off. Three pages ask for 10200 body characters.
  GeneratorOptions options;
  options.seed = seed;
  options.body_chars = pages * 3400;
  return generate_document(options);
}

}  // namespace udf_model::testing

namespace udf_model::testing {
namespace {

// `cursor_` is the first text position that the tree has not covered yet, and `error_` holds the
// first violation. Both start fresh with the object, so one walker serves one check.
class InvariantWalker {
 public:
  explicit InvariantWalker(const Document& doc) : doc_(doc) {}

  std::string run() {
    walk(doc_.elements);
    if (!error_.empty()) return error_;
    // A trailing terminator belongs to no element, so it is left out of the count: with 120
    // characters and the flag set, the tree must cover 119. This final comparison finds text left
    // over after the last element.
    const Offset expected = doc_.text.size() - (doc_.trailing_terminator ? 1 : 0);
    if (cursor_ != expected)
      return "metin " + std::to_string(expected) + " karakter, ağaç " + std::to_string(cursor_) + " karakter kapsıyor";
    return {};
  }

 private:
  void fail(const std::string& what) {
    // The walk goes on after a violation, and later ones are often its consequences, so the first
    // message is kept.
    if (error_.empty()) error_ = what + " (konum " + std::to_string(cursor_) + ")";
  }

  void newline_here(const char* what) {
    // The bounds test comes first, so the text is not read past its end. The cursor moves on even
    // after a failure, as if the newline had been there.
    if (cursor_ >= doc_.text.size() || doc_.text[cursor_] != U'\n') fail(std::string(what) + " satır sonu değil");
    ++cursor_;
  }

  void walk(const std::vector<Element>& elements) {
    for (const Element& e : elements) {
      if (const Paragraph* p = e.paragraph()) {
        paragraph(*p);
      } else if (const Table* t = e.table()) {
        for (const TableRow& row : t->rows)
          for (const TableCell& cell : row.cells) walk(cell.children);
      } else if (const Element::Container* c = e.container()) {
        if (c->name == Element::Container::kPageBreak) {
          newline_here("sayfa sonu");
        } else {
          // Other containers, known or not, add no characters of their own; their children simply
          // continue the text.
          walk(c->children);
        }
      }
    }
  }

  void paragraph(const Paragraph& p) {
    if (p.inlines.empty()) {
      newline_here("boş paragraf");
      return;
    }
    for (const Inline& in : p.inlines) {
      // One comparison finds both faults: with the cursor at 10, a start of 12 leaves a gap and a
      // start of 9 overlaps. The cursor then moves to this inline's end, so one shifted inline
      // does not make all later ones fail.
      if (in.start() != cursor_) fail("satıriçi öğe boşluk ya da çakışma ile başlıyor");
      if (const auto* el = in.element(); el && el->length != 1) fail("nesne tek karakter kaplamıyor");
      cursor_ = in.end();
      // Leaves before the newline test below, which would otherwise index beyond the text.
      if (cursor_ > doc_.text.size()) {
        fail("satıriçi öğe metnin dışına taşıyor");
        return;
      }
    }
    if (doc_.text[cursor_ - 1] != U'\n') fail("paragraf satır sonu ile bitmiyor");
  }

  const Document& doc_;
  Offset cursor_ = 0;
  std::string error_;
};

}  // namespace

std::string check_text_invariants(const Document& doc) { return InvariantWalker(doc).run(); }

}  // namespace udf_model::testing
