// Reading word/styles.xml and word/numbering.xml. Start and self-closing
// tags count alike unless said otherwise; names and compared values are
// case-sensitive.
#include "docx_import/styles.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/number_text.h"
#include "docx_import/paragraph.h"

namespace docx_import {
namespace {

// A side of a w:tblBorders or w:tcBorders draws a line when it names one.
bool visible_side(const xml::Event& tag) {
  const std::optional<std::string> val = attr(tag, "val");
  return val && !val->empty() && *val != "none" && *val != "nil";
}

// A style as its own element states it, before inheritance. The parent pointer aims into the same
// RawStyles map; that holds because std::map nodes keep their addresses and resolve adds or
// removes no entry while it uses them.
template <typename Props>
struct StyleRecord {
  std::string id;
  std::optional<std::string> based_on;
  Props props;
  // The style based_on names, once every style is read; null when the map
  // holds none.
  const StyleRecord* parent = nullptr;
};

template <typename Props>
using RawStyles = std::map<std::string, StyleRecord<Props>, std::less<>>;

// Deep enough for any real hierarchy, and it ends every cycle.
constexpr std::size_t kMaxChain = 16;

// Each style with the properties of its chain (itself and at most 15
// ancestors that the map holds), the nearest winning.
template <typename Props>
std::map<std::string, Props, std::less<>> resolve(RawStyles<Props>& raw) {
  // Each parent is looked up once, so that a chain costs its length alone.
  for (auto& [id, record] : raw) {
    // A style without a basedOn keeps a null parent and so ends its chain. A style that names
    // itself becomes its own parent, which the length cap in the walk below takes care of.
    if (!record.based_on) continue;
    if (const auto parent = raw.find(*record.based_on); parent != raw.end()) record.parent = &parent->second;
  }
  std::map<std::string, Props, std::less<>> out;
  std::vector<const StyleRecord<Props>*> chain;
  chain.reserve(kMaxChain);
  for (const auto& [id, record] : raw) {
    chain.clear();
    // The chain runs from the style outwards. With A based on B and B on A, it fills up as A, B,
    // A, B to 16 entries and stops; the repeats change nothing, since the nearest entry is applied
    // last.
    chain.push_back(&record);
    while (chain.size() < kMaxChain && chain.back()->parent != nullptr) chain.push_back(chain.back()->parent);
    Props resolved;
    // Walked backwards, from the farthest ancestor to the style itself, because apply overwrites
    // with each field that is set. An ancestor's size 12 followed by the style's own 10 gives 10,
    // while a size the style leaves unset stays 12.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) resolved.apply((*it)->props);
    // Both maps sort by id and raw is walked in order, so each new entry belongs at the end and
    // the hint saves the search.
    out.emplace_hint(out.end(), id, std::move(resolved));
  }
  return out;
}

// Builds the sheet in one pass: tag and end keep track of where the reader stands, and properties
// go to the record then open. Inheritance has to wait until the input is used up, since a style
// may be based on one that comes later. An object serves one read, as the result is moved out of
// it.
class StyleReader {
 public:
  StyleSheet read(std::string_view xml) {
    PartReader reader(xml);
    for (;;) {
      auto event = reader.next();
      // A read error ends the loop just as the end of input does, so the styles closed before it
      // are still resolved and returned; one still open at that point is dropped.
      if (!event || event->kind == xml::EventKind::end_of_input) break;
      const xml::Event& e = *event;
      if (e.kind == xml::EventKind::start_tag || e.kind == xml::EventKind::empty_tag) {
        tag(e, e.kind == xml::EventKind::start_tag);
      } else if (e.kind == xml::EventKind::end_tag) {
        end(e);
      }
    }
    sheet_.para_styles = resolve(para_);
    sheet_.run_styles = resolve(run_);
    sheet_.table_borders = std::move(table_);
    // The default table style is known by id alone until now, because its borders are stored only
    // when its element closes. An id that was never stored means no borders.
    if (default_table_) {
      const auto found = sheet_.table_borders.find(*default_table_);
      sheet_.default_table_borders = found != sheet_.table_borders.end() && found->second;
    }
    return std::move(sheet_);
  }

 private:
  // The order of the branches matters: containers come first, then border sides, then properties
  // by the container they stand in. Only start tags raise a depth or set a flag, since a
  // self-closing container has no end tag to undo it and would capture what follows. An rPr inside
  // a pPr goes to the paragraph reader, because that depth is tested first.
  void tag(const xml::Event& e, bool start) {
    const std::string local = local_name(e.name);
    if (local == "pPr") {
      if (start) ++ppr_depth_;
    } else if (local == "rPr") {
      if (start) ++rpr_depth_;
    } else if (local == "style") {
      open_style(e);
      // A self-closing style holds nothing: it ends here.
      if (!start) close_style();
    } else if (local == "basedOn") {
      std::optional<std::string> val = attr(e, "val");
      // A paragraph style has both records open, so both inherit from the same id; the value is
      // copied for the first and moved only into the second.
      if (para_open_) para_open_->based_on = val;
      if (run_open_) run_open_->based_on = std::move(val);
    } else if (local == "pPrDefault") {
      if (start) in_ppr_default_ = true;
    } else if (local == "rPrDefault") {
      if (start) in_rpr_default_ = true;
    } else if (local == "tblBorders") {
      if (start) in_tbl_borders_ = true;
    } else if (in_tbl_borders_ && table_open_) {
      // Only ever set to true, so one visible side is enough and later sides marked "none" do not
      // take it back.
      if (visible_side(e)) table_open_->second = true;
    } else if (ppr_depth_ > 0) {
      if (in_ppr_default_) read_paragraph_props(e, local, sheet_.default_para);
      else if (para_open_) read_paragraph_props(e, local, para_open_->props);
    } else if (rpr_depth_ > 0) {
      if (in_rpr_default_) read_run_props(e, local, sheet_.default_run);
      else if (run_open_) read_run_props(e, local, run_open_->props);
    }
  }

  void open_style(const xml::Event& e) {
    const std::optional<std::string> type = attr(e, "type");
    std::optional<std::string> id = attr(e, "styleId");
    // Nothing is opened without a type or an id, so the element's properties find no record to go
    // to and closing it stores nothing.
    if (!type || !id) return;
    if (*type == "paragraph") {
      para_open_ = StyleRecord<ParaProps>{*id, std::nullopt, {}};
      // The run properties of a paragraph style are kept under the same id among the run styles,
      // so one id finds both halves. The id is copied for the paragraph record first, as this line
      // moves it away.
      run_open_ = StyleRecord<RunProps>{std::move(*id), std::nullopt, {}};
      table_open_.reset();
    } else if (*type == "character") {
      para_open_.reset();
      run_open_ = StyleRecord<RunProps>{std::move(*id), std::nullopt, {}};
      table_open_.reset();
    } else if (*type == "table") {
      const std::optional<std::string> is_default = attr(e, "default");
      if (is_default == "1" || is_default == "true") default_table_ = *id;
      para_open_.reset();
      run_open_.reset();
      table_open_.emplace(std::move(*id), false);
    }
  }

  void close_style() {
    if (para_open_) {
      // The key is copied out first because the record that holds it is moved in the same call. A
      // later style with the same id replaces the earlier one.
      std::string id = para_open_->id;
      para_.insert_or_assign(std::move(id), std::move(*para_open_));
    }
    if (run_open_) {
      std::string id = run_open_->id;
      run_.insert_or_assign(std::move(id), std::move(*run_open_));
    }
    // Table styles take no part in inheritance: basedOn is not recorded for them, so each is
    // judged by its own borders.
    if (table_open_) table_.insert_or_assign(table_open_->first, table_open_->second);
    para_open_.reset();
    run_open_.reset();
    table_open_.reset();
  }

  void end(const xml::Event& e) {
    const std::string local = local_name(e.name);
    if (local == "pPr") {
      // The test for zero keeps the unsigned depth from wrapping round to a huge value, which
      // would count as being inside a pPr from then on.
      if (ppr_depth_ > 0) --ppr_depth_;
    } else if (local == "rPr") {
      if (rpr_depth_ > 0) --rpr_depth_;
    } else if (local == "pPrDefault") {
      in_ppr_default_ = false;
    } else if (local == "rPrDefault") {
      in_rpr_default_ = false;
    } else if (local == "tblBorders") {
      in_tbl_borders_ = false;
    } else if (local == "style") {
      close_style();
    }
  }

  StyleSheet sheet_;
  std::size_t ppr_depth_ = 0, rpr_depth_ = 0;
  bool in_ppr_default_ = false, in_rpr_default_ = false, in_tbl_borders_ = false;
  std::optional<StyleRecord<ParaProps>> para_open_;
  std::optional<StyleRecord<RunProps>> run_open_;
  std::optional<std::pair<std::string, bool>> table_open_;
  std::optional<std::string> default_table_;
  RawStyles<ParaProps> para_;
  RawStyles<RunProps> run_;
  std::map<std::string, bool, std::less<>> table_;
};

// Paragraphs clamp their list level to this, so deeper levels are never read.
constexpr std::uint64_t kDeepestLevel = 8;

// w:lvl's ilvl: an unsigned decimal with one optional "+". Absent, empty,
// negative or malformed values are level 0; a digits-only value too large
// to read is as deep as any other beyond the deepest level.
std::uint64_t level_number(const std::optional<std::string>& val) {
  if (!val) return 0;
  std::string_view digits = *val;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  // "+3" gives 3 and "-1" gives 0. Twenty nines do not fit 64 bits and give 9, which
  // read_numbering drops like any level above 8.
  return base::parse_int<std::uint64_t>(digits).value_or(kDeepestLevel + 1);
}

}  // namespace

StyleSheet read_styles(std::string_view xml) { return StyleReader().read(xml); }

// Definitions and the numbers that refer to them are collected apart and joined after the loop, so
// their order in the input does not matter. Numbers that name the same definition share one
// read-only copy of its levels.
NumberingTable read_numbering(std::string_view xml) {
  std::optional<std::string> abstract_id;
  NumberingLevels levels;
  std::optional<std::pair<std::size_t, NumberingLevel>> level;  // ilvl and the level
  std::optional<std::string> num_id;
  std::vector<std::pair<std::string, std::string>> pairs;  // numId, abstractNumId
  std::map<std::string, std::shared_ptr<const NumberingLevels>, std::less<>> abstracts;

  PartReader reader(xml);
  for (;;) {
    auto event = reader.next();
    if (!event || event->kind == xml::EventKind::end_of_input) break;
    const xml::Event& e = *event;
    const bool start = e.kind == xml::EventKind::start_tag;
    if (start || e.kind == xml::EventKind::empty_tag) {
      const std::string local = local_name(e.name);
      if (local == "abstractNum") {
        // A self-closing definition is never stored; it opens nothing.
        abstract_id = start ? attr(e, "abstractNumId") : std::nullopt;
        levels.clear();
        level.reset();
      } else if (local == "lvl") {
        level.reset();
        // Outside an abstractNum no level is opened, so a w:lvl inside a w:num, as in a level
        // override, has its indents and formats ignored.
        if (!start || !abstract_id) continue;
        const std::uint64_t ilvl = level_number(attr(e, "ilvl"));
        if (ilvl <= kDeepestLevel) level.emplace(static_cast<std::size_t>(ilvl), NumberingLevel{});
      } else if (local == "ind" && level) {
        // "start" is read only when "left" is absent; a malformed "left" does not fall back to it
        // and leaves the indent as it was. Twentieths become points: 720 gives 36.
        NumberAttr left = number_attr(e, "left");
        if (!left.present) left = number_attr(e, "start");
        if (left.value) level->second.left = *left.value / 20.0f;
        if (const NumberAttr hanging = number_attr(e, "hanging"); hanging.value) {
          level->second.hanging = *hanging.value / 20.0f;
        }
      } else if (local == "numFmt" && level) {
        level->second.num_fmt = attr(e, "val").value_or("");
      } else if (local == "lvlText" && level) {
        level->second.lvl_text = attr(e, "val").value_or("");
      } else if (local == "num") {
        num_id = start ? attr(e, "numId") : std::nullopt;
      } else if (local == "abstractNumId" && num_id) {
        if (std::optional<std::string> val = attr(e, "val")) pairs.emplace_back(*num_id, std::move(*val));
      }
    } else if (e.kind == xml::EventKind::end_tag) {
      if (is(e, "lvl")) {
        if (level) {
          // Levels may come in any order and with gaps: level 2 read first makes three entries,
          // with 0 and 1 at their defaults until their own tags arrive. Levels above 8 were never
          // opened, so there are at most nine entries.
          if (levels.size() <= level->first) levels.resize(level->first + 1);
          levels[level->first] = std::move(level->second);
        }
        level.reset();
      } else if (is(e, "abstractNum")) {
        if (abstract_id) {
          abstracts.insert_or_assign(*abstract_id, std::make_shared<const NumberingLevels>(std::move(levels)));
        }
        abstract_id.reset();
        levels.clear();
        level.reset();
      } else if (is(e, "num")) {
        num_id.reset();
      }
    }
  }

  NumberingTable table;
  for (auto& [num, abstract] : pairs) {
    // A number whose definition was not stored gets no entry. When a number occurs in several
    // pairs, the last one with a known definition wins.
    if (const auto found = abstracts.find(abstract); found != abstracts.end()) {
      table.insert_or_assign(std::move(num), found->second);
    }
  }
  return table;
}

}  // namespace docx_import
