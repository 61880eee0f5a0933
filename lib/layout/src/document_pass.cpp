// The document pass: bands, the element walk and the page decorations; and
// the relayout that repeats the walk only where an edit can change pages.
#include "layout/document.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "block_stamp.h"
#include "document_steps.h"
#include "layout/formatting_marks.h"
#include "layout/header_footer.h"
#include "layout/lists.h"
#include "layout/relayout.h"
#include "layout/style.h"
#include "layout/verification_footer.h"

namespace layout {

namespace {

using udf_model::Element;

// Space between a header or footer block and the body.
constexpr float kBandGap = 6.0f;
// Documents with fewer named styles than this hold only the base styles and
// are laid out from their stored elements.
constexpr std::size_t kStylesWorthResolving = 3;

struct Bands {
  float body_top = 0;     // BT
  float body_bottom = 0;  // BB
  float footer_top = 0;   // FT
  // Laid out once here for their heights, then stamped onto the pages.
  std::optional<Block> header;
  std::optional<Block> footer;
};

Bands measure_bands(std::span<const Element> elements, std::u32string_view text, const FontResolver& resolver,
                    const LayoutOptions& options, const PageGeometry& page) {
  Bands b;
  b.header = build_hf_block(elements, text, resolver, Element::Container::kHeader, page.left,
                                     page.band_right, options);
  b.body_top = b.header ? std::max(page.header_offset + b.header->height + kBandGap, page.top) : page.top;
  const float margin_bottom = page.height - page.bottom;
  b.footer = build_hf_block(elements, text, resolver, Element::Container::kFooter, page.left,
                                     page.band_right, options);
  if (b.footer) {
    b.footer_top = std::max(page.height - page.footer_offset - b.footer->height, b.body_top + 1.0f);
    b.body_bottom = std::max(std::min(margin_bottom, b.footer_top - kBandGap), b.body_top + 1.0f);
  } else {
    b.footer_top = page.height - page.footer_offset;
    b.body_bottom = margin_bottom;
  }
  return b;
}

// Pages before the header's (footer's) start page have no header (footer)
// and use the plain margin on that side.
Pager start_pager(std::span<const Element> elements, const PageGeometry& page, const Bands& bands) {
  Pager pager;
  pager.top = pager.early_top = bands.body_top;
  pager.bottom = pager.early_bottom = bands.body_bottom;
  pager.y = bands.body_top;
  const std::size_t header_start = hf_start_page(elements, Element::Container::kHeader);
  const std::size_t footer_start = hf_start_page(elements, Element::Container::kFooter);
  if (header_start > 1 || footer_start > 1) {
    pager.header_start = header_start;
    pager.early_top = page.top;
    pager.footer_start = footer_start;
    pager.early_bottom = page.height - page.bottom;
    pager.y = header_start > 1 ? page.top : bands.body_top;
  }
  return pager;
}


// How many of each drawable a page holds: at an element's start, the body
// content before it; at the end of the body walk, all of the page's body
// content (decorations are appended behind it).
struct PageCounts {
  std::uint32_t shading = 0, runs = 0, rules = 0, images = 0, borders = 0, caret_stops = 0, overlays = 0,
                table_guides = 0, cells = 0, line_marks = 0;

  // These counts with the content before `was` replaced by that before `now`.
  PageCounts moved(const PageCounts& was, const PageCounts& now) const {
    const auto m = [](std::uint32_t v, std::uint32_t a, std::uint32_t b) { return v - a + b; };
    return {m(shading, was.shading, now.shading),          m(runs, was.runs, now.runs),
            m(rules, was.rules, now.rules),                m(images, was.images, now.images),
            m(borders, was.borders, now.borders),          m(caret_stops, was.caret_stops, now.caret_stops),
            m(overlays, was.overlays, now.overlays),       m(table_guides, was.table_guides, now.table_guides),
            m(cells, was.cells, now.cells),                m(line_marks, was.line_marks, now.line_marks)};
  }

  static PageCounts of(const Page& p) {
    const auto n = [](const auto& list) { return static_cast<std::uint32_t>(list.size()); };
    return {n(p.shading), n(p.runs),        n(p.rules),        n(p.images), n(p.borders),
            n(p.caret_stops), n(p.overlays), n(p.table_guides), n(p.cells),  n(p.line_marks)};
  }
};

// The walk's state at the start of a top-level element (and after the last).
struct ElementStart {
  std::size_t page = 0;  // index of the page being filled
  float y = 0;
  Offset running = 0;
  ListCounters counters;
  PageCounts counts;  // of the page being filled
};

// The elements the bands and page numbers read: the first header and footer
// containers, resolved against the named styles when the pass resolves; else
// the document's own list.
class RegionElements {
 public:
  RegionElements(const udf_model::Document& document, ElementStyleResolver* styles) {
    if (styles == nullptr) {
      list_ = document.elements;
      return;
    }
    bool header = false, footer = false;
    for (const Element& e : document.elements) {
      const bool is_header = !header && e.is_container(Element::Container::kHeader);
      const bool is_footer = !footer && e.is_container(Element::Container::kFooter);
      if (!is_header && !is_footer) continue;
      owned_.push_back(styles->resolved(e));
      header = header || is_header;
      footer = footer || is_footer;
      if (header && footer) break;
    }
    list_ = owned_;
  }
  std::span<const Element> list() const { return list_; }

 private:
  std::vector<Element> owned_;
  std::span<const Element> list_;
};

class ElementWalk {
 public:
  ElementWalk(Pager& pager, const BodyContext& body, ElementStyleResolver* styles)
      : pager_(pager), body_(body), styles_(styles) {}

  void restore(Offset running, const ListCounters& counters) {
    running_ = running;
    counters_ = counters;
  }

  ElementStart state() const {
    return {pager_.pages.size(), pager_.y, running_, counters_, PageCounts::of(pager_.page)};
  }
  Offset running() const { return running_; }
  const ListCounters& counters() const { return counters_; }

  // Lays out the elements from `from` on, recording each one's start state
  // into `starts` (when given) and then the state after the last. Before
  // each element, `stop(index)` may end the walk: its index is returned,
  // and its start is not recorded. Else the element count is returned.
  template <class Stop>
  std::size_t run(std::span<const Element> elements, std::size_t from, std::vector<ElementStart>* starts,
                  Stop&& stop) {
    for (std::size_t e = from; e < elements.size(); ++e) {
      if (stop(e)) return e;
      if (starts != nullptr) starts->push_back(state());
      step(styles_ != nullptr ? styles_->resolved(elements[e]) : elements[e]);
    }
    if (starts != nullptr) starts->push_back(state());
    return elements.size();
  }

 private:
  void step(const Element& element) {
    const auto span = element_run_span(element);
    const Offset start = span ? span->start : running_;
    if (const auto* table = element.table()) {
      layout_table(pager_, body_, *table, running_);
      Offset end = running_;
      leaf_walk_end::walk(element, end);
      running_ = std::max(udf_model::offset_end(running_, 1), end);
      counters_.reset();
      return;
    }
    const Offset next = udf_model::offset_end(start, 1);
    running_ = span ? std::max(next, span->end) : next;
    if (const auto* p = element.paragraph()) {
      marker_.clear();
      if (p->numbered) {
        marker_ = list_number_for(counters_, list_level(*p), number_type(*p));
      } else {
        counters_.reset();
      }
      layout_body_paragraph(pager_, body_, *p, start, marker_);
    } else if (const auto* c = element.container()) {
      counters_.reset();
      if (c->name == Element::Container::kPageBreak) pager_.break_now();
    }
  }

  Pager& pager_;
  const BodyContext& body_;
  ElementStyleResolver* styles_;
  Offset running_ = 0;
  ListCounters counters_;
  std::string marker_;
};

// What stays the same from one pass to the next while the page format,
// styles and options do: the geometry, the bands and the region elements.
struct PassSetup {
  PassSetup(const udf_model::Document& document, const FontResolver& resolver, const LayoutOptions& options)
      : resolving(document.styles.size() >= kStylesWorthResolving),
        styles(document.styles, document.resolver),
        regions(document, resolving ? &styles : nullptr),
        page(page_geometry(document.page)),
        bands(measure_bands(regions.list(), document.text, resolver, options, page)),
        header_start(hf_start_page(regions.list(), Element::Container::kHeader)),
        footer_start(hf_start_page(regions.list(), Element::Container::kFooter)) {}

  ElementStyleResolver* walk_styles() { return resolving ? &styles : nullptr; }

  bool resolving;
  ElementStyleResolver styles;
  RegionElements regions;
  PageGeometry page;
  Bands bands;
  std::size_t header_start;
  std::size_t footer_start;
};

// Page numbers, header and footer copies, the verification footer and the
// background on pages [first, last) of a document of pages.size() pages,
// in the order a whole pass draws them.
void decorate(std::vector<Page>& pages, std::size_t first, std::size_t last, PassSetup& setup,
              const udf_model::Document& document, const FontResolver& resolver, const LayoutOptions& options,
              const std::optional<PageBackground>& background) {
  if (first >= last) return;
  const std::size_t count = pages.size();
  PageNumbers numbers(setup.regions.list(), resolver, setup.page);
  for (std::size_t i = first; i < last; ++i) {
    if (numbers.on_page(i, count)) pages[i].runs.push_back(numbers.run(i, count));
  }
  const auto copies = [&](const std::optional<Block>& block, std::size_t start, float top, bool active) {
    if (!block) return;
    for (std::size_t i = std::max(first, start - 1); i < last; ++i) {
      const bool editable = active && i + 1 == start;
      stamp_block(*block, pages[i], top, StampForm{editable, editable, true});
    }
  };
  copies(setup.bands.header, setup.header_start, setup.page.header_offset,
         options.active_region == LayoutOptions::kRegionHeader);
  copies(setup.bands.footer, setup.footer_start, setup.bands.footer_top,
         options.active_region == LayoutOptions::kRegionFooter);
  const std::span<Page> range(pages.data() + first, last - first);
  if (options.verification_footer) {
    verification_footer(range, document, resolver, setup.page.width, setup.page.height, build_court_addresses());
  }
  if (background) {
    for (Page& p : range) p.background = *background;
  }
}

void finish_result(LayoutResult& result, const udf_model::Document& document, const LayoutOptions& options,
                   const PassSetup& setup) {
  result.sicil = options.verification_footer ? document.uyap_sicil() : std::nullopt;
  result.page_width = setup.page.width;
  result.page_height = setup.page.height;
  result.margin_left = setup.page.left;
  result.margin_top = setup.page.top;
  result.margin_right = setup.page.right;
  result.margin_bottom = setup.page.bottom;
  result.body_top = setup.bands.body_top;
  result.body_bottom = setup.bands.body_bottom;
  result.sicil_alpha = options.sicil_alpha;
}

constexpr auto kNeverStop = [](std::size_t) { return false; };

}  // namespace

// What a relayout needs of the pass before it.
struct LayoutMemo::State {
  bool valid = false;
  LayoutOptions options;
  bool marks = false;
  udf_model::PageFormat page;
  std::vector<udf_model::NamedStyle> styles;
  std::string resolver;
  std::size_t text_size = 0;
  std::vector<ElementStart> starts;  // one per top-level element, then the end
  std::vector<PageCounts> body;      // per page: its body content
  Bands bands;
  std::size_t header_start = 1;
  std::size_t footer_start = 1;
  std::optional<udf_model::AttrMap> footer_attrs;  // the page-number setting's container
  std::optional<PageBackground> background;
};

LayoutMemo::LayoutMemo() : state_(std::make_unique<State>()) {}
LayoutMemo::~LayoutMemo() = default;
LayoutMemo::LayoutMemo(LayoutMemo&&) noexcept = default;
LayoutMemo& LayoutMemo::operator=(LayoutMemo&&) noexcept = default;

namespace {

std::optional<udf_model::AttrMap> footer_attrs(std::span<const Element> regions) {
  for (const Element& e : regions) {
    if (e.is_container(Element::Container::kFooter)) return e.container()->attrs;
  }
  return std::nullopt;
}

LayoutResult whole_pass(const udf_model::Document& document, const FontResolver& given,
                        const LayoutOptions& options, bool marks, LayoutMemo::State* memo) {
  const RememberingResolver resolver(given);
  PassSetup setup(document, resolver, options);
  Pager pager = start_pager(setup.regions.list(), setup.page, setup.bands);
  // The resolver's faces live through the pass, so shaping can be
  // remembered for all of it.
  ShapeMemo shapes;
  ParagraphScratch scratch;
  scratch.shapes = &shapes;
  const BodyContext body{document.text, resolver, options, setup.page, scratch};
  ElementWalk walk(pager, body, setup.walk_styles());
  std::vector<ElementStart> starts;
  if (memo != nullptr) starts.reserve(document.elements.size() + 1);
  walk.run(document.elements, 0, memo != nullptr ? &starts : nullptr, kNeverStop);
  pager.finish_page();

  LayoutResult result;
  result.pages = std::move(pager.pages);
  std::vector<PageCounts> counts;
  if (memo != nullptr) {
    counts.reserve(result.pages.size());
    for (const Page& p : result.pages) counts.push_back(PageCounts::of(p));
  }
  const auto background = page_background(document.page, setup.page.width, setup.page.height);
  decorate(result.pages, 0, result.pages.size(), setup, document, resolver, options, background);
  if (marks) add_formatting_marks(result, document.text, resolver);
  finish_result(result, document, options, setup);

  if (memo != nullptr) {
    LayoutMemo::State& m = *memo;
    m.valid = true;
    m.options = options;
    m.marks = marks;
    m.page = document.page;
    m.styles = document.styles;
    m.resolver = document.resolver;
    m.text_size = document.text.size();
    m.starts = std::move(starts);
    m.body = std::move(counts);
    m.bands = std::move(setup.bands);
    m.header_start = setup.header_start;
    m.footer_start = setup.footer_start;
    m.footer_attrs = footer_attrs(setup.regions.list());
    m.background = background;
  }
  return result;
}

// Text offsets of the old layout as offsets of the new: from `from` on they
// move by `delta`.
struct OffsetMap {
  Offset from = 0;
  std::int64_t delta = 0;
  bool moves() const { return delta != 0; }
  Offset operator()(Offset o) const {
    return o == kNoOffset || o < from ? o : static_cast<Offset>(static_cast<std::int64_t>(o) + delta);
  }
};

void map_glyph_offsets(std::vector<GlyphRun>& runs, std::size_t first, const OffsetMap& map) {
  for (std::size_t i = first; i < runs.size(); ++i) {
    for (Glyph& g : runs[i].glyphs) {
      const Offset o = g.offset;
      if (o != kNoOffset && o >= map.from) g.offset = map(o);
    }
  }
}

void map_offsets(Page& page, const OffsetMap& map, const PageCounts& from = {}) {
  if (!map.moves()) return;
  map_glyph_offsets(page.runs, from.runs, map);
  for (std::size_t i = from.caret_stops; i < page.caret_stops.size(); ++i) {
    page.caret_stops[i].offset = map(page.caret_stops[i].offset);
  }
  for (std::size_t i = from.images; i < page.images.size(); ++i) page.images[i].offset = map(page.images[i].offset);
  for (std::size_t i = from.cells; i < page.cells.size(); ++i) page.cells[i].offset = map(page.cells[i].offset);
  for (std::size_t i = from.table_guides; i < page.table_guides.size(); ++i) {
    page.table_guides[i].table_start = map(page.table_guides[i].table_start);
  }
}

void map_offsets(Block& block, const OffsetMap& map) {
  if (!map.moves()) return;
  map_glyph_offsets(block.runs, 0, map);
  for (CaretStop& s : block.caret_stops) s.offset = map(s.offset);
  for (ImageBox& b : block.images) b.offset = map(b.offset);
}

template <class T>
void copy_range(std::vector<T>& to, const std::vector<T>& from, std::size_t first, std::size_t last) {
  to.insert(to.end(), from.begin() + static_cast<std::ptrdiff_t>(first),
            from.begin() + static_cast<std::ptrdiff_t>(last));
}

template <class T>
void move_range(std::vector<T>& to, std::vector<T>& from, std::size_t first, std::size_t last) {
  to.insert(to.end(), std::make_move_iterator(from.begin() + static_cast<std::ptrdiff_t>(first)),
            std::make_move_iterator(from.begin() + static_cast<std::ptrdiff_t>(last)));
}

// The body content of `from` between two counts, appended to `to`.
template <class Append>
void append_body(Page& to, Page& from, const PageCounts& a, const PageCounts& b, Append&& append) {
  append(to.shading, from.shading, a.shading, b.shading);
  append(to.runs, from.runs, a.runs, b.runs);
  append(to.rules, from.rules, a.rules, b.rules);
  append(to.images, from.images, a.images, b.images);
  append(to.borders, from.borders, a.borders, b.borders);
  append(to.caret_stops, from.caret_stops, a.caret_stops, b.caret_stops);
  append(to.overlays, from.overlays, a.overlays, b.overlays);
  append(to.table_guides, from.table_guides, a.table_guides, b.table_guides);
  append(to.cells, from.cells, a.cells, b.cells);
  append(to.line_marks, from.line_marks, a.line_marks, b.line_marks);
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool same_block(std::optional<Block> old, const std::optional<Block>& now, const OffsetMap& map) {
  if (old.has_value() != now.has_value()) return false;
  if (!old) return true;
  map_offsets(*old, map);
  return *old == *now;
}

}  // namespace

LayoutResult layout_document_with(const udf_model::Document& document, const FontResolver& resolver,
                                  const LayoutOptions& options) {
  return whole_pass(document, resolver, options, false, nullptr);
}

LayoutResult layout_document_memo(const udf_model::Document& document, const FontResolver& resolver,
                                  const LayoutOptions& options, bool marks, LayoutMemo& memo) {
  return whole_pass(document, resolver, options, marks, &memo.state());
}

LayoutResult relayout_document(LayoutResult previous, LayoutMemo& memo, const udf_model::Document& document,
                               const FontResolver& given, const LayoutOptions& options, bool marks,
                               const LayoutChange& change, RelayoutReport* report) {
  const RememberingResolver resolver(given);
  RelayoutReport local;
  RelayoutReport& out = report != nullptr ? *report : local;
  out = RelayoutReport{};
  LayoutMemo::State& m = memo.state();
  const auto whole = [&] {
    out = RelayoutReport{};
    LayoutResult result = whole_pass(document, given, options, marks, &m);
    out.end_page = result.pages.size();
    return result;
  };
  if (!m.valid || previous.pages.size() != m.body.size() || m.starts.empty()) return whole();
  if (change.full || !(options == m.options) || marks != m.marks) return whole();
  if (!change.any) {
    out.full = false;
    return previous;
  }
  if (!(document.page == m.page) || document.styles != m.styles || document.resolver != m.resolver) return whole();

  // The touched elements, and the text change as a map of old offsets.
  const std::size_t old_count = m.starts.size() - 1;
  const std::size_t new_count = document.elements.size();
  const auto element_delta = static_cast<std::ptrdiff_t>(new_count) - static_cast<std::ptrdiff_t>(old_count);
  const auto text_delta =
      static_cast<std::int64_t>(document.text.size()) - static_cast<std::int64_t>(m.text_size);
  std::size_t first = new_count, end = new_count;
  if (change.elements) {
    first = change.first;
    end = change.end;
    const std::ptrdiff_t old_end = static_cast<std::ptrdiff_t>(end) - element_delta;
    if (first > end || end > new_count || old_end < static_cast<std::ptrdiff_t>(first) ||
        old_end > static_cast<std::ptrdiff_t>(old_count)) {
      return whole();
    }
  } else if (element_delta != 0) {
    return whole();
  }
  if (!change.text && text_delta != 0) return whole();
  if (change.text && (change.text_from > change.text_to || change.text_to > document.text.size())) return whole();
  const OffsetMap map{change.text ? change.text_from : 0, change.text ? text_delta : 0};

  // The header, the footer and the page-number setting must be the same, up
  // to the text moving: they decide the bands and the reused pages' copies.
  PassSetup setup(document, resolver, options);
  if (setup.header_start != m.header_start || setup.footer_start != m.footer_start ||
      !same_bits(setup.bands.body_top, m.bands.body_top) || !same_bits(setup.bands.body_bottom, m.bands.body_bottom) ||
      !same_bits(setup.bands.footer_top, m.bands.footer_top) || footer_attrs(setup.regions.list()) != m.footer_attrs ||
      !same_block(std::move(m.bands.header), setup.bands.header, map) ||
      !same_block(std::move(m.bands.footer), setup.bands.footer, map)) {
    m.valid = false;
    return whole();
  }

  // The first element laid out again: the first touched one, or an earlier
  // one that holds text at or behind the text change.
  std::size_t restart = std::min(first, old_count);
  if (change.text) {
    std::size_t e = 0;
    while (e < restart && m.starts[e + 1].running <= change.text_from) ++e;
    restart = e;
  }
  const ElementStart from = m.starts[restart];

  std::vector<Page> old = std::move(previous.pages);
  Pager pager = start_pager(setup.regions.list(), setup.page, setup.bands);
  pager.pages.reserve(old.size() + 8);
  move_range(pager.pages, old, 0, from.page);
  append_body(pager.page, old[from.page], PageCounts{}, from.counts, [](auto& to, auto& src, auto a, auto b) {
    copy_range(to, src, a, b);
  });
  pager.y = from.y;

  ShapeMemo shapes;
  ParagraphScratch scratch;
  scratch.shapes = &shapes;
  const BodyContext body{document.text, resolver, options, setup.page, scratch};
  ElementWalk walk(pager, body, setup.walk_styles());
  walk.restore(from.running, from.counters);
  std::vector<ElementStart> starts(m.starts.begin(), m.starts.begin() + static_cast<std::ptrdiff_t>(restart));
  const std::size_t late = std::max(setup.header_start, setup.footer_start);

  // Resynchronisation: element e of the edited document may stand for old
  // element e - element_delta when neither is touched, the text there is
  // the old text moved, and the walk is in the same state: same y, list
  // counters and mapped running offset, on a page with the same bands and
  // decorations (the same page, or both past every region's start page).
  std::size_t old_at = 0;
  const auto stop = [&](std::size_t e) {
    if (e < end || e < restart) return false;
    if (change.text && walk.running() < change.text_to) return false;
    const std::ptrdiff_t oe = static_cast<std::ptrdiff_t>(e) - element_delta;
    if (oe < 0 || oe >= static_cast<std::ptrdiff_t>(old_count)) return false;
    const ElementStart& was = m.starts[static_cast<std::size_t>(oe)];
    if (was.page < from.page) return false;
    const std::size_t page = pager.pages.size();
    if (page != was.page && !(page + 1 > late && was.page + 1 > late)) return false;
    if (!same_bits(pager.y, was.y) || !(walk.counters() == was.counters) || map(was.running) != walk.running()) {
      return false;
    }
    old_at = static_cast<std::size_t>(oe);
    return true;
  };
  const std::size_t stopped = walk.run(document.elements, restart, &starts, stop);

  std::vector<PageCounts> counts(m.body.begin(), m.body.begin() + static_cast<std::ptrdiff_t>(from.page));
  std::size_t redone_end = 0;  // pages [from.page, redone_end) are new
  std::ptrdiff_t shift = 0;
  if (stopped < new_count) {
    const ElementStart& was = m.starts[old_at];
    shift = static_cast<std::ptrdiff_t>(pager.pages.size()) - static_cast<std::ptrdiff_t>(was.page);
    // The rest of the old page, then the old pages behind it.
    const PageCounts here = PageCounts::of(pager.page);
    append_body(pager.page, old[was.page], was.counts, m.body[was.page], [](auto& to, auto& src, auto a, auto b) {
      move_range(to, src, a, b);
    });
    map_offsets(pager.page, map, here);
    for (std::size_t p = from.page; p < pager.pages.size(); ++p) counts.push_back(PageCounts::of(pager.pages[p]));
    counts.push_back(PageCounts::of(pager.page));
    pager.pages.push_back(std::move(pager.page));
    redone_end = pager.pages.size();
    for (std::size_t q = was.page + 1; q < old.size(); ++q) {
      map_offsets(old[q], map);
      pager.pages.push_back(std::move(old[q]));
      counts.push_back(m.body[q]);
    }
    for (std::size_t e = old_at; e <= old_count; ++e) {
      ElementStart s = m.starts[e];
      // On the page of the resynchronisation, what came before now differs.
      if (s.page == was.page) s.counts = s.counts.moved(was.counts, here);
      s.page = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(s.page) + shift);
      s.running = map(s.running);
      starts.push_back(s);
    }
  } else {
    pager.finish_page();
    redone_end = pager.pages.size();
    for (std::size_t p = from.page; p < redone_end; ++p) counts.push_back(PageCounts::of(pager.pages[p]));
  }

  LayoutResult result = std::move(previous);
  result.pages = std::move(pager.pages);
  const std::size_t count = result.pages.size();
  decorate(result.pages, from.page, redone_end, setup, document, resolver, options, m.background);
  if (marks) {
    add_formatting_marks(std::span<Page>(result.pages.data() + from.page, redone_end - from.page), document.text,
                         resolver);
  }

  // Reused pages: their number runs where the index or the count changed;
  // a region copy being edited keeps offsets, which move with the text.
  PageNumbers numbers(setup.regions.list(), resolver, setup.page);
  const bool count_changed = count != old.size();
  // A reused page shows a number now exactly when it did before (only a
  // one-page document differs, and it has no reused page); a run that is
  // not where the number was would mean the memo does not fit.
  bool fits = true;
  const auto renumber = [&](std::size_t i) {
    if (!numbers.on_page(i, count)) return;
    std::vector<GlyphRun>& runs = result.pages[i].runs;
    if (counts[i].runs >= runs.size()) {
      fits = false;
      return;
    }
    runs[counts[i].runs] = numbers.run(i, count);
    out.numbers_redone = true;
  };
  if (count_changed && numbers.depends_on_count()) {
    for (std::size_t i = 0; i < from.page; ++i) renumber(i);
  }
  if (shift != 0 || (count_changed && numbers.depends_on_count())) {
    for (std::size_t i = redone_end; i < count; ++i) renumber(i);
  }
  if (!fits) return whole();
  if (options.active_region != LayoutOptions::kRegionBody && map.moves()) {
    const std::size_t start =
        options.active_region == LayoutOptions::kRegionHeader ? setup.header_start : setup.footer_start;
    if (start - 1 < from.page) {
      map_offsets(result.pages[start - 1], map);
      out.index_whole = true;
    }
  }
  finish_result(result, document, options, setup);

  m.text_size = document.text.size();
  m.starts = std::move(starts);
  m.body = std::move(counts);
  m.bands = std::move(setup.bands);
  out.full = false;
  out.first_page = from.page;
  out.end_page = redone_end;
  out.page_shift = shift;
  out.offset_from = map.from;
  out.offset_delta = map.delta;
  return result;
}

}  // namespace layout
