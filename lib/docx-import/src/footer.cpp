// The footer: word/footer1.xml becomes the UDF page-number settings when it
// shows "text PAGE text NUMPAGES text", else a footer of its paragraphs.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "base/utf8.h"
#include "docx_import/page.h"
#include "docx_import/paragraph.h"

namespace docx_import {
namespace {

using Kind = FooterPiece::Kind;

std::string_view trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n";
  const std::size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// For " PAGE \* MERGEFORMAT " this gives "PAGE", and for blank input an empty view. The result
// points into the argument, which must outlive it.
std::string_view first_word(std::string_view s) {
  s = trim(s);
  const std::size_t space = s.find_first_of(" \t\r\n");
  return space == std::string_view::npos ? s : s.substr(0, space);
}

// w:val absent means on; exactly "0" or "false" means off.
bool on_off(const xml::Event& tag) {
  const std::optional<std::string> val = attr(tag, "val");
  return !val || (*val != "0" && *val != "false");
}

// A state machine over the reader's events: tag and end switch the flags, and text uses them to
// decide whether characters belong to a field instruction, to the visible text or to nothing. A
// scanner serves one scan, since its flags are not reset and the result is moved out.
class FooterScanner {
 public:
  std::optional<FooterScan> scan(std::string_view xml) {
    PartReader reader(xml);
    for (;;) {
      auto event = reader.next();
      // An XML error discards the pieces gathered so far, so a damaged footer never yields half a
      // page-number form.
      if (!event) return std::nullopt;
      const xml::Event& e = *event;
      switch (e.kind) {
        case xml::EventKind::end_of_input:
          return std::move(out_);
        case xml::EventKind::start_tag:
        case xml::EventKind::empty_tag:
          tag(e, e.kind == xml::EventKind::start_tag);
          break;
        case xml::EventKind::end_tag:
          end(e);
          break;
        case xml::EventKind::text:
        case xml::EventKind::cdata:
          text(e);
          break;
        default:
          break;
      }
    }
  }

 private:
  void tag(const xml::Event& e, bool start) {
    // Fields and run properties count whether written self-closing or as
    // start and end tags (LibreOffice writes <w:fldChar ...></w:fldChar>).
    if (is(e, "fldChar")) {
      const std::optional<std::string> type = attr(e, "fldCharType");
      if (type == "begin") {
        // From here to the field's end, w:t text is the shown result, such as "3", and is left
        // out; the marker stands for it.
        in_field_ = true;
      } else if (type == "end") {
        // The word is a view into instruction_, so the instruction may be cleared only after both
        // comparisons.
        const std::string_view word = first_word(instruction_);
        if (word == "PAGE") out_.pieces.push_back({Kind::page, {}});
        else if (word == "NUMPAGES") out_.pieces.push_back({Kind::num_pages, {}});
        instruction_.clear();
        in_field_ = false;
      }
    } else if (is(e, "fldSimple")) {
      const std::string instr = attr(e, "instr").value_or("");
      const std::string_view trimmed = trim(instr);
      if (trimmed.starts_with("PAGE")) out_.pieces.push_back({Kind::page, {}});
      else if (trimmed.starts_with("NUMPAGES")) out_.pieces.push_back({Kind::num_pages, {}});
      // A self-closing one shows nothing and has no end to wait for.
      if (start) in_field_ = true;
    } else if (in_first_run_props_ && is(e, "b")) {
      out_.bold = on_off(e);
    } else if (in_first_run_props_ && is(e, "sz")) {
      // w:sz counts half points: 24 gives 12 points. A value that is no finite number leaves the
      // size as it was.
      if (const NumberAttr size = number_attr(e, "val"); size.value) out_.font_size = *size.value * 0.5f;
    } else if (start) {
      if (is(e, "instrText")) {
        in_instruction_ = true;
        instruction_.clear();
      } else if (is(e, "rPr")) {
        // Only the first w:rPr with a start tag counts, whichever element holds it; a self-closing
        // one does not use up the turn.
        if (!run_props_taken_) in_first_run_props_ = true;
      } else if (is(e, "t")) {
        in_text_ = true;
      }
    }
  }

  void end(const xml::Event& e) {
    if (is(e, "instrText")) {
      in_instruction_ = false;
    } else if (is(e, "fldSimple")) {
      in_field_ = false;
    } else if (is(e, "rPr")) {
      in_first_run_props_ = false;
      run_props_taken_ = true;
    } else if (is(e, "t")) {
      in_text_ = false;
    }
  }

  void text(const xml::Event& e) {
    if (in_instruction_) {
      // Appended, because the content of one element may arrive as several text and CDATA events.
      instruction_ += e.text();
    } else if (in_text_ && !in_field_) {
      std::string decoded = e.text();
      if (!base::is_valid_utf8(decoded)) decoded = base::encode_utf8(base::decode_utf8(decoded));
      // Neighbouring texts share one piece, so "Say" and "fa" from two runs become "Sayfa"; a
      // field marker between them starts a new piece.
      if (out_.pieces.empty() || out_.pieces.back().kind != Kind::text) out_.pieces.push_back({Kind::text, {}});
      out_.pieces.back().text += decoded;
    }
  }

  FooterScan out_;
  bool in_field_ = false;
  bool in_instruction_ = false;
  std::string instruction_;
  bool in_text_ = false;
  bool in_first_run_props_ = false;
  bool run_props_taken_ = false;
};

// The counts a footer that fails must not leave behind.
struct Counts {
  std::size_t text;
  std::uint64_t paragraphs, tables, images, vectors_converted;
  std::size_t skipped_vectors, skipped_images;

  explicit Counts(const ConvertContext& ctx)
      : text(ctx.text.size()),
        paragraphs(ctx.paragraphs),
        tables(ctx.tables),
        images(ctx.images),
        vectors_converted(ctx.vectors_converted),
        skipped_vectors(ctx.skipped_vectors.size()),
        skipped_images(ctx.skipped_images.size()) {}

  void restore(ConvertContext& ctx) const {
    ctx.text.resize(text);
    ctx.paragraphs = paragraphs;
    ctx.tables = tables;
    ctx.images = images;
    ctx.vectors_converted = vectors_converted;
    ctx.skipped_vectors.resize(skipped_vectors);
    ctx.skipped_images.resize(skipped_images);
  }
};

// Moves the kept paragraphs' text together from `from` on, so that the text
// of the blocks between them (dropped tables) leaves no gap the document
// would not cover. Every converted paragraph has at least one inline.
void close_gaps(ConvertContext& ctx, std::size_t from, std::vector<udf_model::Element>& paragraphs) {
  // The cursor is where the next kept paragraph must begin. With from at 100, a dropped table at
  // 100 to 120 and a paragraph at 120 to 130, the paragraph moves to 100, its spans shift by 20
  // and the text ends at 110.
  std::size_t cursor = from;
  for (udf_model::Element& block : paragraphs) {
    std::vector<udf_model::Inline>& inlines = block.paragraph()->inlines;
    // Relies on a paragraph's inlines covering one unbroken range in order, so the first and last
    // give its bounds.
    const udf_model::Offset begin = inlines.front().start();
    const udf_model::Offset end = inlines.back().end();
    if (begin != cursor) {
      // Blocks come in document order, so the target lies before the source and a forward copy is
      // right even when the two ranges overlap.
      std::copy(ctx.text.begin() + static_cast<std::ptrdiff_t>(begin),
                ctx.text.begin() + static_cast<std::ptrdiff_t>(end),
                ctx.text.begin() + static_cast<std::ptrdiff_t>(cursor));
      for (udf_model::Inline& in : inlines) in.set_span(in.start() - (begin - cursor), in.length());
    }
    cursor += end - begin;
  }
  // Cuts off what the moves left behind, including the text of a table after the last paragraph;
  // with no paragraphs at all the text returns to its length at from.
  ctx.text.resize(cursor);
}

}  // namespace

std::string join_texts(std::span<const FooterPiece> pieces) {
  std::string out;
  for (const FooterPiece& piece : pieces) {
    if (piece.kind == Kind::text) out += piece.text;
  }
  return out;
}

std::optional<FooterScan> scan_footer(std::string_view xml) { return FooterScanner().scan(xml); }

std::optional<udf_model::AttrMap> read_footer_page_number(std::string_view xml) {
  const std::optional<FooterScan> scan = scan_footer(xml);
  if (!scan) return std::nullopt;
  const auto& pieces = scan->pieces;
  const auto page = std::find_if(pieces.begin(), pieces.end(), [](const FooterPiece& p) { return p.kind == Kind::page; });
  const auto total =
      std::find_if(pieces.begin(), pieces.end(), [](const FooterPiece& p) { return p.kind == Kind::num_pages; });
  // The separator is the text between the two markers, so the page must come first. A footer
  // showing the total before the page gets none here and is converted as paragraphs instead.
  if (page == pieces.end() || total == pieces.end() || total < page) return std::nullopt;

  const std::span<const FooterPiece> all(pieces);
  const auto at = [&](auto it) { return static_cast<std::size_t>(it - pieces.begin()); };
  udf_model::AttrMap attrs;
  attrs.emplace("pageNumber-spec", "BSP32_2088");
  attrs.emplace("pageNumber-color", "-16777216");
  attrs.emplace("pageNumber-fontFace", "Times New Roman");
  // Adding 0 writes a negative zero as "0".
  attrs.emplace("pageNumber-fontSize", base::format_shortest(scan->font_size + 0.0f));
  // For the pieces "Sayfa ", page, " / ", total, the markers are at 1 and 3: the text before is
  // "Sayfa ", the separator is the one piece at 2, and the text after is an empty span starting at
  // 4.
  attrs.emplace("pageNumber-foreStr", join_texts(all.subspan(0, at(page))));
  attrs.emplace("pageNumber-seperator", join_texts(all.subspan(at(page) + 1, at(total) - at(page) - 1)));
  attrs.emplace("pageNumber-afterStr", join_texts(all.subspan(at(total) + 1)));
  attrs.emplace("pageNumber-fontBold", scan->bold ? "true" : "false");
  attrs.emplace("pageNumber-fontItalic", "false");
  return attrs;
}

std::optional<udf_model::Element> convert_footer(std::string_view xml, ConvertContext& ctx) {
  using Container = udf_model::Element::Container;
  if (std::optional<udf_model::AttrMap> attrs = read_footer_page_number(xml)) {
    const udf_model::Offset at = ctx.text.size();
    // The paragraph's single run needs a character to cover, so the newline is appended at the
    // offset the run names. This form leaves the paragraph count alone.
    ctx.text.push_back(U'\n');
    udf_model::Paragraph p;
    p.inlines.push_back({udf_model::Inline::Run{udf_model::CharStyle::default_style(), at, 1, {}}});
    return udf_model::Element{Container{std::string(Container::kFooter), {{std::move(p)}}, std::move(*attrs)}};
  }

  // Must come before convert_body, which appends to the context as it goes and may fail midway.
  const Counts before(ctx);
  auto blocks = convert_body(xml, ctx);
  if (!blocks) {
    before.restore(ctx);
    return std::nullopt;
  }
  std::vector<udf_model::Element> paragraphs;
  bool dropped = false;
  for (udf_model::Element& block : *blocks) {
    if (block.paragraph() != nullptr) paragraphs.push_back(std::move(block));
    else dropped = true;
  }
  // Skipped when no table was dropped, since the paragraphs' text then already lies together.
  if (dropped) close_gaps(ctx, before.text, paragraphs);
  // Reached with nothing kept when the footer has no blocks or only tables; close_gaps has by then
  // removed the tables' text.
  if (paragraphs.empty()) return std::nullopt;
  return udf_model::Element{Container{std::string(Container::kFooter), std::move(paragraphs), {}}};
}

}  // namespace docx_import
