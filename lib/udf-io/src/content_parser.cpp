#include "content_parser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "attributes.h"
#include "udf_model/text.h"
#include "utf8_text.h"
#include "xml/reader.h"
#include "xml/text.h"

namespace udf_io::detail {
namespace {

using udf_model::Document;
using udf_model::Element;
using udf_model::Offset;
using xml::Event;
using xml::EventKind;

using Status = base::Status<UdfError>;

constexpr std::array<std::string_view, 3> kFormatIds = {"1.4", "1.5", "1.8"};

base::Err<UdfError> xml_error(std::string message) { return base::Err{UdfError::xml(std::move(message))}; }

base::Err<UdfError> unclosed(std::string_view name) {
  return xml_error("kapanmayan <" + std::string(name) + ">");
}

bool is_start(const Event& e, std::string_view name) { return e.kind == EventKind::start_tag && e.name == name; }
bool is_end(const Event& e, std::string_view name) { return e.kind == EventKind::end_tag && e.name == name; }
bool is_tag(const Event& e) { return e.kind == EventKind::start_tag || e.kind == EventKind::empty_tag; }

class ContentParser {
 public:
  ContentParser(std::string_view text, bool utf8_checked) : reader_(text, reader_options(utf8_checked)) {}

  base::Result<Document, UdfError> run() {
    bool found = false;
    for (;;) {
      const Event e = TRY(next());
      if (e.kind == EventKind::end_of_input) break;
      // Elements around the root are looked into, not skipped: the root is
      // the first `template` start tag wherever it stands.
      if (is_start(e, "template")) {
        TRY(read_template(e));
        found = true;
      }
    }
    if (!found) return xml_error("<template> kök elementi bulunamadı");
    finish();
    return std::move(doc_);
  }

 private:
  static xml::Options reader_options(bool utf8_checked) {
    xml::Options options;
    options.trim_text = true;
    options.check_utf8 = !utf8_checked;
    // Unclosed elements are reported with the name of the part being read.
    options.allow_unclosed_at_end = true;
    return options;
  }

  base::Result<Event, UdfError> next() {
    auto e = reader_.next();
    if (!e.ok()) return xml_error(std::move(e).error());
    return std::move(e).value();
  }

  // Called right after the start tag of `name`: reads up to its end tag and
  // gives the byte where the element ends.
  base::Result<std::size_t, UdfError> skip_to_end(std::string_view name) {
    const std::size_t depth = reader_.depth();
    for (;;) {
      const Event e = TRY(next());
      if (e.kind == EventKind::end_of_input) return unclosed(name);
      if (e.kind == EventKind::end_tag && reader_.depth() < depth) return e.source.end;
    }
  }

  // The exact source of an element the model does not know, kept to be
  // written back.
  void push_raw_extra(xml::Range source) {
    const std::string_view text = udf_model::trim_white_space(
        reader_.input().substr(source.begin, source.end - source.begin));
    if (!text.empty()) doc_.raw_extras.emplace_back(text);
  }

  Status read_template(const Event& start) {
    std::string_view format_id;
    for (const xml::Attribute& a : start.attributes)
      if (a.name == "format_id") format_id = values_.of(a);
    if (format_id.empty()) return base::Err{UdfError::unsupported_format("format_id yok")};
    if (std::find(kFormatIds.begin(), kFormatIds.end(), format_id) == kFormatIds.end()) {
      return base::Err{UdfError::unsupported_format(std::string(format_id))};
    }
    doc_.format_id.assign(format_id);

    for (;;) {
      const Event e = TRY(next());
      switch (e.kind) {
        case EventKind::end_of_input: return unclosed("template");
        case EventKind::end_tag:
          if (e.name == "template") return base::ok_status;
          break;
        case EventKind::empty_tag: push_raw_extra(e.source); break;
        case EventKind::start_tag:
          if (e.name == "content") {
            TRY(read_text());
          } else if (e.name == "properties") {
            TRY(read_properties());
          } else if (e.name == "elements") {
            for (const xml::Attribute& a : e.attributes)
              if (a.name == "resolver") doc_.resolver.assign(values_.of(a));
            std::vector<Element> elements;
            TRY(read_block_children("elements", 0, elements));
            doc_.elements = std::move(elements);
          } else if (e.name == "styles") {
            TRY(read_styles());
          } else {
            const std::size_t begin = e.source.begin;
            const std::size_t end = TRY(skip_to_end(e.name));
            push_raw_extra({begin, end});
          }
          break;
        default: break;
      }
    }
  }

  // The document text: CDATA sections as they are and text with its
  // references decoded, joined, up to the end of `content`.
  Status read_text() {
    std::u32string text;
    for (;;) {
      const Event e = TRY(next());
      if (e.kind == EventKind::end_of_input) return unclosed("content");
      if (is_end(e, "content")) break;
      if (e.kind == EventKind::cdata) {
        append_utf32(text, e.content);
      } else if (e.kind == EventKind::text) {
        decoded_.clear();
        xml::append_decoded(decoded_, e.content);
        append_utf32(text, decoded_);
      }
    }
    doc_.text = std::move(text);
    return base::ok_status;
  }

  Status read_properties() {
    for (;;) {
      const Event e = TRY(next());
      if (e.kind == EventKind::end_of_input) return unclosed("properties");
      if (is_end(e, "properties")) return base::ok_status;
      if (!is_tag(e)) continue;
      if (e.name == "pageFormat") {
        // A page format is complete in itself: it replaces the background too.
        doc_.page = page_from_raw(e.attributes, values_);
      } else if (e.name == "bgImage") {
        udf_model::AttrMap bg;
        collect_attrs(e.attributes, values_, bg);
        doc_.page.bg_image = std::move(bg);
      } else if (e.kind == EventKind::empty_tag) {
        continue;
      }
      if (e.kind == EventKind::start_tag) TRY(skip_to_end(e.name));
    }
  }

  Status read_block_children(std::string_view parent, std::size_t depth, std::vector<Element>& out) {
    if (depth > kMaxBlockDepth) {
      char limit[8];
      const auto end = std::to_chars(limit, limit + sizeof limit, kMaxBlockDepth).ptr;
      return xml_error("belge fazla iç içe geçmiş (derinlik > " + std::string(limit, end) +
                       ") \u2014 bozuk dosya olabilir");
    }
    for (;;) {
      const Event e = TRY(next());
      if (e.kind == EventKind::end_of_input) return unclosed(parent);
      if (is_end(e, parent)) return base::ok_status;
      if (!is_tag(e)) continue;
      const bool empty = e.kind == EventKind::empty_tag;
      if (e.name == "paragraph") {
        udf_model::Paragraph p = paragraph_style_from_raw(e.attributes, values_);
        if (!empty) TRY(read_paragraph(p));
        out.push_back(Element{std::move(p)});
      } else if (e.name == "table" && !empty) {
        udf_model::Table table = table_from_raw(e.attributes, values_);
        TRY(read_table(table, depth));
        out.push_back(Element{std::move(table)});
      } else {
        Element::Container c;
        c.name.assign(e.name);
        collect_attrs(e.attributes, values_, c.attrs);
        if (!empty) TRY(read_block_children(e.name, depth + 1, c.children));
        out.push_back(Element{std::move(c)});
      }
    }
  }

  // Every child element is one inline; what lies inside a child is skipped.
  Status read_paragraph(udf_model::Paragraph& p) {
    for (;;) {
      const Event e = TRY(next());
      if (e.kind == EventKind::end_of_input) return unclosed("paragraph");
      if (is_end(e, "paragraph")) return base::ok_status;
      if (!is_tag(e)) continue;
      p.inlines.push_back(make_inline(e.name, e.attributes, values_));
      if (e.kind == EventKind::start_tag) TRY(skip_to_end(e.name));
    }
  }

  // Rows of cells; anything else inside a table or a row is passed over as
  // a single event, so the rows and cells inside an unknown wrapper still
  // count. The table and each row end only at the end tag at their own
  // depth: a wrapper's inner "</table>" or "</row>" (well-formed, so it
  // closes a start tag passed over inside) ends neither.
  Status read_table(udf_model::Table& table, std::size_t depth) {
    std::size_t wrappers = 0;
    for (;;) {
      const Event e = TRY(next());
      if (e.kind != EventKind::start_tag) {
        if (e.kind == EventKind::end_of_input) return unclosed("table");
        if (e.kind != EventKind::end_tag) continue;
        if (wrappers == 0) return base::ok_status;
        --wrappers;
        continue;
      }
      if (e.name != "row") {
        ++wrappers;
        continue;
      }
      udf_model::TableRow row;
      collect_attrs(e.attributes, values_, row.attrs);
      std::size_t row_wrappers = 0;
      for (;;) {
        const Event inner = TRY(next());
        if (inner.kind != EventKind::start_tag) {
          if (inner.kind == EventKind::end_of_input) return unclosed("row");
          if (inner.kind != EventKind::end_tag) continue;
          if (row_wrappers == 0) break;
          --row_wrappers;
          continue;
        }
        if (inner.name != "cell") {
          ++row_wrappers;
          continue;
        }
        udf_model::TableCell cell;
        collect_attrs(inner.attributes, values_, cell.attrs);
        TRY(read_block_children("cell", depth + 1, cell.children));
        row.cells.push_back(std::move(cell));
      }
      table.rows.push_back(std::move(row));
    }
  }

  Status read_styles() {
    for (;;) {
      const Event e = TRY(next());
      if (e.kind == EventKind::end_of_input) return unclosed("styles");
      if (is_end(e, "styles")) return base::ok_status;
      if (!is_tag(e)) continue;
      if (e.name == "style") doc_.styles.push_back(style_from_raw(e.attributes, values_));
      if (e.kind == EventKind::start_tag) TRY(skip_to_end(e.name));
    }
  }

  // Offsets were capped as they were read; the text ends in a newline of no
  // paragraph when no inline reaches its last character.
  void finish() {
    const Offset end = max_run_end(doc_.elements);
    doc_.trailing_terminator = !doc_.text.empty() && doc_.text.back() == U'\n' && end < doc_.text.size();
  }

  static Offset max_run_end(const std::vector<Element>& elements) {
    Offset end = 0;
    for (const Element& e : elements) {
      if (const udf_model::Paragraph* p = e.paragraph()) {
        for (const udf_model::Inline& in : p->inlines) end = std::max(end, in.end());
      } else if (const udf_model::Table* t = e.table()) {
        for (const udf_model::TableRow& row : t->rows)
          for (const udf_model::TableCell& cell : row.cells) end = std::max(end, max_run_end(cell.children));
      } else if (const Element::Container* c = e.container()) {
        end = std::max(end, max_run_end(c->children));
      }
    }
    return end;
  }

  xml::Reader reader_;
  Document doc_;
  AttributeValues values_;
  std::string decoded_;
};

}  // namespace

base::Result<Document, UdfError> parse_content(std::string_view text, bool utf8_checked) {
  return ContentParser(text, utf8_checked).run();
}

}  // namespace udf_io::detail
