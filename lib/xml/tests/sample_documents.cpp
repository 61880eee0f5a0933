/*
 * Builds XML documents as strings from a seed. One generator imitates a large document with its
 * text in one place and formatting runs that point into it; the other nests random markup by
 * recursion. Both take every choice from a Random made at their start, so a seed gives the same
 * document each time, and adding, removing or reordering draws changes the documents that existing
 * seeds produce.
 */
#include "sample_documents.h"

#include <string_view>

namespace xml_test {
namespace {

// A xorshift generator. The state must not be 0, since shifts and exclusive ors would keep it 0
// for good; both users set the lowest bit of the seed for that reason.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  // Gives 0 to n - 1; n must not be 0.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  template <class T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }
};

const char* const kWords[] = {"mahkeme", "karar",  "davacı", "vekili",  "dilekçe", "gereği", "düşünüldü",
                              "Türk",    "Milleti", "adına",  "duruşma", "tanık",   "İstanbul", "ğüşıöç"};

std::string words(Random& r, std::size_t count) {
  std::string s;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) s += ' ';
    s += r.pick(kWords);
  }
  return s;
}

}  // namespace

std::string content_xml(std::size_t size, std::uint64_t seed) {
  // Setting the lowest bit makes seeds 2 and 3 give the same document.
  Random r{seed | 1};
  std::string text;
  std::string elements;
  std::size_t offset = 0;
  // Writes one paragraph's markup to out and its words to the shared text. Offset grows by the
  // same amount as text, so each run starts where the previous one ended, across paragraphs and
  // table cells alike.
  auto paragraph = [&](std::string& out) {
    out += "<paragraph Alignment=\"3\" LeftIndent=\"";
    out += std::to_string(r.below(40));
    out += ".5\" SpaceAbove=\"6\" LineSpacing=\"0.5\" TabSet=\"36.0:0:0,72.0:0:0\">";
    const std::size_t runs = 1 + r.below(4);
    for (std::size_t i = 0; i < runs; ++i) {
      std::string run = words(r, 3 + r.below(8));
      // The separator is added before the length is taken, so it belongs to the run. A line feed
      // closes the paragraph's last run.
      if (i + 1 == runs) run += '\n';
      else run += ' ';
      out += "<content startOffset=\"" + std::to_string(offset) + "\" length=\"" + std::to_string(run.size()) +
             "\" family=\"Times New Roman\" size=\"12\"";
      if (r.below(3) == 0) out += " bold=\"true\"";
      if (r.below(5) == 0) out += " foreground=\"-16777216\" urlLinkData=\"https://örnek.gov.tr/?a=1&amp;b=2\"";
      out += " />";
      offset += run.size();
      text += run;
    }
    out += "</paragraph>\n";
  };
  // Checked only between whole paragraphs or tables, and the fixed parts around them are not
  // counted, so the result comes out longer than size.
  while (elements.size() + text.size() < size) {
    if (r.below(20) == 0) {
      elements += "<table columnCount=\"3\" columnSpans=\"100,200,100\" border=\"borderCell\">\n";
      for (int row = 0; row < 3; ++row) {
        elements += "<row rowName=\"row" + std::to_string(row) + "\" rowType=\"dataRow\">\n";
        for (int cell = 0; cell < 3; ++cell) {
          elements += "<cell>\n";
          paragraph(elements);
          elements += "</cell>\n";
        }
        elements += "</row>\n";
      }
      elements += "</table>\n";
    } else {
      paragraph(elements);
    }
  }
  // The text can go into CDATA unescaped, because none of the words contains "]]>".
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<template format_id=\"1.8\">\n<content><![CDATA[";
  doc += text;
  doc += "]]></content>\n<properties><pageFormat mediaSizeName=\"1\" leftMargin=\"42.52\" rightMargin=\"42.52\" "
         "topMargin=\"42.52\" bottomMargin=\"42.52\" paperOrientation=\"1\" headerFOffset=\"20\" footerFOffset=\"20\" /></properties>\n"
         "<elements resolver=\"hvl-default\">\n";
  doc += elements;
  doc += "</elements>\n<styles><style name=\"default\" description=\"Geçerli\" family=\"Dialog\" size=\"12\" bold=\"false\" "
         "italic=\"false\" foreground=\"-13421773\" /><style name=\"hvl-default\" family=\"Times New Roman\" size=\"12\" "
         "description=\"Gövde\" /></styles>\n</template>\n";
  return doc;
}

namespace {

const char* const kNames[] = {"a", "w:p", "ç", "_x", "a.b-c", "paragraph", "İçerik", "x1", "w:r", "tbl"};
const char* const kAttrNames[] = {"id", "w:val", "ad", "x:y", "başlık", "n-1", "_k", "z.z"};
// No piece holds a bare '&' or '<', and none holds ']', so any sequence of them is valid as text
// and cannot form "]]>".
const char* const kPieces[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#233;", "&#x11F;", "&#x1D518;",
                               " ",     "metin", "ğüşİ",  ">",     "'",      "\"",     "=",       "/"};

std::string value(Random& r, char quote) {
  std::string v;
  const std::size_t n = r.below(6);
  for (std::size_t i = 0; i < n; ++i) {
    std::string_view piece = r.pick(kPieces);
    // Drops a bare quote that would end the value early. References such as &quot; are longer than
    // one byte and stay.
    if (piece.size() == 1 && piece[0] == quote) continue;
    v += piece;
  }
  return v;
}

void element(Random& r, std::string& out, int depth) {
  const std::string name = r.pick(kNames);
  out += '<';
  out += name;
  // A repeated attribute name would make the document malformed, so a second draw of the same name
  // is skipped and the tag gets fewer attributes.
  bool used[std::size(kAttrNames)] = {};
  for (std::size_t i = r.below(4); i > 0; --i) {
    const std::size_t a = r.below(std::size(kAttrNames));
    if (used[a]) continue;
    used[a] = true;
    const char quote = r.below(2) == 0 ? '"' : '\'';
    out += r.below(3) == 0 ? "\n  " : " ";
    out += kAttrNames[a];
    out += r.below(4) == 0 ? " = " : "=";
    out += quote;
    out += value(r, quote);
    out += quote;
  }
  // Ends the recursion: with the root at depth 0, an element at depth 6 is always empty.
  if (depth > 5 || r.below(4) == 0) {
    out += r.below(2) == 0 ? "/>" : " />";
    return;
  }
  out += '>';
  for (std::size_t i = r.below(5); i > 0; --i) {
    switch (r.below(6)) {
      // The content ends in near misses of the terminator, "]] ]>", and only the final "]]>"
      // closes the section.
      case 0: out += "<![CDATA[" + words(r, 2) + " <&> ]] ]>]]>"; break;
      case 1: out += "<!-- " + words(r, 2) + " - -->"; break;
      case 2: out += "<?pi " + words(r, 1) + "?>"; break;
      // No piece equals '<', so passing it as the quote drops nothing, and both quote characters
      // can appear in text.
      case 3: out += value(r, '<') + "\n"; break;
      default: element(r, out, depth + 1); break;
    }
  }
  out += "</" + name + (r.below(3) == 0 ? " >" : ">");
}

}  // namespace

std::string random_document(std::uint64_t seed) {
  // The multiplication wraps around and spreads neighbouring seeds over distant states; the lowest
  // bit keeps seed 0 from giving state 0.
  Random r{seed * 0x9E3779B97F4A7C15ull | 1};
  std::string doc;
  // The declaration has to come first if it is present. Comments and processing instructions may
  // stand outside the root element, so these are the only extras placed there.
  if (r.below(2) == 0) doc += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  if (r.below(3) == 0) doc += "<!-- önce -->\n";
  element(r, doc, 0);
  if (r.below(3) == 0) doc += "\n<?sonra x?>\n";
  return doc;
}

}  // namespace xml_test
