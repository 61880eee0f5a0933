// Paragraphs and runs: properties resolved from the document defaults, the
// paragraph style and the direct w:pPr; runs from the defaults, the
// paragraph style's run properties, the character style and the direct
// w:rPr; Word lists mapped onto the UDF list attributes.
#include <algorithm>

#include "base/number_text.h"
#include "base/utf8.h"
#include "docx_import/paragraph.h"
#include "runs.h"
#include "xml/text.h"

namespace docx_import {
namespace {

using detail::ends;
using detail::is_tag;
using detail::PendingRun;

constexpr std::uint32_t kMaxListLevel = 8;

// Where the first invalid UTF-8 sequence of `raw` begins.
std::size_t first_invalid(std::string_view raw) {
  for (std::size_t pos = 0; pos < raw.size();) {
    const std::size_t at = pos;
    if (base::next_scalar(raw, pos) == base::kReplacementChar && raw.compare(at, pos - at, "\xEF\xBF\xBD") != 0) {
      return at;
    }
  }
  return raw.size();
}

// Appends the characters of a w:t text (references decoded, CDATA as it
// is) to the document text, in one pass that also checks the UTF-8.
base::Status<> append_text(ConvertContext& ctx, const xml::Event& e, std::size_t& appended) {
  std::string decoded;
  std::string_view text = e.content;
  if (e.kind == xml::EventKind::text && text.find('&') != std::string_view::npos) {
    decoded = xml::decode(text);
    text = decoded;
  }
  const std::size_t before = ctx.text.size();
  // Decoded a block at a time into a buffer that stays in cache, so that
  // the text is written once, and never beyond its cap.
  char32_t block[256];
  std::size_t filled = 0;
  const auto flush = [&]() -> base::Status<> {
    ctx.text.append(block, filled);
    filled = 0;
    return ctx.check_text();
  };
  for (std::size_t pos = 0; pos < text.size();) {
    if (filled == std::size(block)) {
      if (auto status = flush(); !status) {
        ctx.text.resize(before);
        return status;
      }
    }
    const unsigned char b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      block[filled++] = b;
      ++pos;
      continue;
    }
    const std::size_t at = pos;
    const char32_t c = base::next_scalar(text, pos);
    if (c == base::kReplacementChar && text.compare(at, pos - at, "\xEF\xBF\xBD") != 0) {
      ctx.text.resize(before);
      // References decode to valid UTF-8, so a fault lies in the source bytes.
      const std::size_t content_begin = e.kind == xml::EventKind::cdata ? e.source.begin + 9 : e.source.begin;
      return base::Err{"geçersiz UTF-8 (bayt " + base::decimal(content_begin + first_invalid(e.content)) + ")"};
    }
    block[filled++] = c;
  }
  TRY(flush());
  appended = ctx.text.size() - before;
  return ctx.check_text();
}

// The run property block, from just after its start tag to its own end tag.
base::Status<> read_run_block(PartReader& reader, const ConvertContext& ctx, udf_model::CharStyle& style) {
  const std::size_t depth = reader.depth();
  RunProps direct;
  for (;;) {
    const xml::Event e = TRY(reader.next());
    if (ends(e, reader, depth) || e.kind == xml::EventKind::end_of_input) break;
    if (!is_tag(e)) continue;
    const std::string local = local_name(e.name);
    if (local == "rStyle") {
      if (const std::optional<std::string> id = attr(e, "val")) {
        if (const auto found = ctx.styles.run_styles.find(*id); found != ctx.styles.run_styles.end()) {
          apply_run_props(found->second, style);
        }
      }
    } else {
      read_run_props(e, local, direct);
    }
  }
  apply_run_props(direct, style);
  return base::ok_status;
}

struct ListLevel {
  bool bulleted = false;
  std::string number_type;  // for numbered items
  const NumberingLevel* level = nullptr;
};

std::string number_type(std::string_view kind, std::string_view lvl_text) {
  if (std::count(lvl_text.begin(), lvl_text.end(), '%') >= 2) return "NUMBER_TYPE_NUMBER_DOT_3";
  const std::size_t percent = lvl_text.rfind('%');
  std::string_view suffix = percent == std::string_view::npos ? lvl_text : lvl_text.substr(percent + 1);
  while (!suffix.empty() && suffix.front() >= '0' && suffix.front() <= '9') suffix.remove_prefix(1);
  std::string_view separator = "DOT";
  if (suffix.find(')') != std::string_view::npos) {
    separator = lvl_text.starts_with('(') ? "D_PARANTHESE" : "PARANTHESE";
  } else if (suffix.find('-') != std::string_view::npos) {
    separator = "TRE";
  }
  std::string out = "NUMBER_TYPE_";
  out += kind;
  out += '_';
  out += separator;
  return out;
}

// The list item a numbering id and level make, or none for a level whose
// format is "none".
std::optional<ListLevel> list_level(ConvertContext& ctx, std::string_view num_id, std::uint32_t ilvl) {
  ListLevel item;
  std::string_view kind = "NUMBER";
  std::string_view lvl_text = "%1.";
  if (const auto levels = ctx.numbering.find(num_id);
      levels != ctx.numbering.end() && levels->second && ilvl < levels->second->size()) {
    item.level = &(*levels->second)[ilvl];
    const std::string& fmt = item.level->num_fmt;
    if (fmt == "none") return std::nullopt;
    if (fmt == "bullet") item.bulleted = true;
    else if (fmt == "lowerLetter") kind = "CHAR_SMALL";
    else if (fmt == "upperLetter") kind = "CHAR_BIG";
    else if (fmt == "lowerRoman") kind = "ROMAN_SMALL";
    else if (fmt == "upperRoman") kind = "ROMAN_BIG";
    lvl_text = item.level->lvl_text;
  }
  if (item.bulleted) return item;
  if (item.level == nullptr) {
    item.number_type = number_type(kind, lvl_text);
    return item;
  }
  // Worked out once per level: a level text is as long as its part allows,
  // and every paragraph of the list would read it again.
  auto cached = ctx.number_types.find(item.level);
  if (cached == ctx.number_types.end()) {
    cached = ctx.number_types.emplace(item.level, number_type(kind, lvl_text)).first;
  }
  item.number_type = cached->second;
  return item;
}

// w:ilvl: an unsigned decimal with one optional "+"; anything else is 0,
// anything above the deepest list level is that level.
std::uint32_t parse_list_level(const std::optional<std::string>& val) {
  if (!val) return 0;
  std::string_view digits = *val;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  const std::optional<std::uint64_t> n = base::parse_int<std::uint64_t>(digits);
  return !n || *n > kMaxListLevel ? kMaxListLevel : static_cast<std::uint32_t>(*n);
}

float value_or_zero(const std::optional<float>& v) { return v.value_or(0.0f); }

}  // namespace

base::Status<> convert_run(PartReader& reader, ConvertContext& ctx, std::vector<udf_model::Inline>& inlines,
                           const std::optional<std::string>& link, const RunProps& base) {
  const std::size_t depth = reader.depth();
  udf_model::CharStyle style = udf_model::CharStyle::default_style();
  apply_run_props(base, style);
  PendingRun pending;
  bool text_mode = false;

  const auto add_char = [&](char32_t c) -> base::Status<> {
    ctx.text.push_back(c);
    pending.grow(ctx, 1);
    return ctx.check_text();
  };

  for (;;) {
    const xml::Event e = TRY(reader.next());
    if (ends(e, reader, depth)) break;
    switch (e.kind) {
      case xml::EventKind::text:
      case xml::EventKind::cdata:
        if (text_mode) {
          std::size_t appended = 0;
          TRY(append_text(ctx, e, appended));
          if (appended > 0) pending.grow(ctx, appended);
        }
        break;
      case xml::EventKind::end_tag:
        if (is(e, "t")) text_mode = false;
        break;
      case xml::EventKind::start_tag:
      case xml::EventKind::empty_tag: {
        const bool start = e.kind == xml::EventKind::start_tag;
        if (is(e, "t")) {
          if (start) text_mode = true;
        } else if (is(e, "tab")) {
          TRY(add_char(U'\t'));
        } else if (is(e, "br") || is(e, "cr")) {
          TRY(add_char(U' '));
        } else if (is(e, "rPr") && start) {
          // Only the run's own properties: those of a run nested in a text
          // box hold nothing for this one.
          if (reader.depth() == depth + 1) TRY(read_run_block(reader, ctx, style));
          else TRY(reader.skip_element());
        } else if (is(e, "pPr") && start) {
          // A text box paragraph's properties (its tab stops among them).
          TRY(reader.skip_element());
        } else if (is(e, "drawing") && start) {
          TRY(detail::convert_drawing(reader, ctx, inlines, pending, style, link));
        }
        break;
      }
      default:
        break;
    }
  }
  return detail::flush_run(ctx, inlines, pending, style, link);
}

base::Result<ConvertedParagraph> convert_paragraph(PartReader& reader, ConvertContext& ctx) {
  const std::size_t depth = reader.depth();
  ParaProps running;
  running.apply(ctx.styles.default_para);
  RunProps base = ctx.styles.default_run;
  ParaProps direct;
  std::optional<std::string> num_id;
  std::uint32_t ilvl = 0;
  std::optional<std::string> style_id;
  std::optional<std::string> link;
  std::uint32_t link_depth = 0;
  std::vector<udf_model::Inline> inlines;

  const auto read_property_block = [&]() -> base::Status<> {
    const std::size_t block_depth = reader.depth();
    for (;;) {
      const xml::Event e = TRY(reader.next());
      if (ends(e, reader, block_depth)) break;
      if (!is_tag(e)) continue;
      const std::string local = local_name(e.name);
      if (local == "jc" || local == "ind" || local == "spacing" || local == "contextualSpacing") {
        read_paragraph_props(e, local, direct);
      } else if (local == "ilvl") {
        ilvl = parse_list_level(attr(e, "val"));
      } else if (local == "numId") {
        num_id = attr(e, "val");
        if (num_id == "0") num_id.reset();
      } else if (local == "pStyle") {
        std::optional<std::string> id = attr(e, "val");
        if (!id) continue;
        if (const auto p = ctx.styles.para_styles.find(*id); p != ctx.styles.para_styles.end()) running.apply(p->second);
        if (const auto r = ctx.styles.run_styles.find(*id); r != ctx.styles.run_styles.end()) base.apply(r->second);
        style_id = std::move(id);
      }
    }
    running.apply(direct);
    return base::ok_status;
  };

  for (;;) {
    const xml::Event e = TRY(reader.next());
    if (ends(e, reader, depth)) break;
    if (e.kind == xml::EventKind::start_tag) {
      if (is(e, "pPr")) {
        TRY(read_property_block());
      } else if (is(e, "r")) {
        TRY(convert_run(reader, ctx, inlines, link, base));
      } else if (is(e, "hyperlink")) {
        link.reset();
        if (const std::optional<std::string> id = attr(e, "id")) {
          if (const auto rel = ctx.rels.find(*id); rel != ctx.rels.end()) link = rel->second;
        }
        ++link_depth;
      }
    } else if (e.kind == xml::EventKind::end_tag && is(e, "hyperlink") && link_depth > 0) {
      --link_depth;
      link.reset();
    }
  }

  // The paragraph's newline joins its last text run, or gets a default run
  // of its own after a picture or in a paragraph without text.
  const udf_model::Offset newline_at = ctx.text.size();
  ctx.text.push_back(U'\n');
  TRY(ctx.check_text());
  if (inlines.empty() || !inlines.back().is_run()) {
    TRY(ctx.add_inline());
    inlines.push_back({udf_model::Inline::Run{udf_model::CharStyle::default_style(), newline_at, 1, {}}});
  } else {
    udf_model::Inline::Run& last = *inlines.back().run();
    last.length += 1;
  }

  ConvertedParagraph out;
  udf_model::Paragraph& p = out.paragraph;
  float left = value_or_zero(running.left);
  float hanging = value_or_zero(running.hanging);
  if (num_id) {
    if (const std::optional<ListLevel> item = list_level(ctx, *num_id, ilvl)) {
      if (item->bulleted) {
        p.bulleted = true;
      } else {
        p.numbered = true;
        p.attrs.emplace("NumberType", item->number_type);
      }
      p.attrs.emplace("ListLevel", base::decimal(ilvl + 1));
      if (direct.left) left = *direct.left;
      else if (item->level != nullptr && item->level->left > 0) left = item->level->left;
      else left = static_cast<float>(ilvl + 1) * 36.0f;
      if (direct.hanging) hanging = *direct.hanging;
      else if (item->level != nullptr && item->level->hanging > 0) hanging = item->level->hanging;
      else hanging = 18.0f;
    }
  }
  p.left_indent = left;
  p.right_indent = value_or_zero(running.right);
  p.first_line_indent = value_or_zero(running.first_line);
  p.space_above = value_or_zero(running.before);
  p.space_below = value_or_zero(running.after);
  p.line_spacing = value_or_zero(running.line);
  p.hanging = hanging;
  p.alignment = running.jc.value_or(0);
  p.inlines = std::move(inlines);
  out.style_id = std::move(style_id);
  out.contextual = running.contextual.value_or(false);
  return out;
}

}  // namespace docx_import
