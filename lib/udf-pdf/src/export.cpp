/*
 * Turns a laid-out document into the bytes of a PDF held in memory. A first pass over the pages
 * gathers the fonts with their used glyphs and the distinct pictures; these are written as
 * objects, and the pages then refer to them by index and resource name. Layout coordinates grow
 * downward from the top of the page, so each y is flipped against the page height as it is
 * written. Pictures and content streams are made on several threads, but the writer is used by the
 * calling thread alone, because object numbers are handed out from one running counter.
 */
#include "udf_pdf/export.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_map>
#include <variant>

#include "base/numeric.h"
#include "base/parallel.h"
#include "snapshot/background.h"
#include "snapshot/barcode.h"
#include "snapshot/image_decode.h"
#include "snapshot/output_load.h"
#include "udf_pdf/compress.h"
#include "udf_pdf/image_xobject.h"

namespace udf_pdf::export_ {

namespace {

using font_embed::ToUnicodePair;

// The catalog and the page tree have fixed numbers so that pages can name their parent early,
// although both objects are written after the fonts and pictures. The counter therefore starts at
// 3, and 1 and 2 must still be written once each.
constexpr std::int32_t kCatalog = 1;
constexpr std::int32_t kPageTree = 2;
constexpr std::int32_t kFirstFont = 3;
constexpr std::int32_t kObjectsPerFont = 5;
constexpr std::uint32_t kWhite = 0xFFFFFF;
// Glyphs closer than this to where the advances put them share a string.
constexpr float kSnapDistance = 0.002f;
// Pictures are reduced to this many pixels per inch of their largest display.
constexpr float kReducedDpi = 150.0f;
// Fewer pages than this a thread are not worth a thread.
constexpr std::size_t kPagesPerThread = 4;
constexpr unsigned kMaxThreads = 8;

// Characters a glyph that never stands for a character of the text may still
// show: list markers (numbers, letters, roman numerals, bullets) and page
// numbers are drawn from these.
constexpr std::pair<char32_t, char32_t> kMarkerRanges[] = {
    {0x21, 0x7E}, {0xA1, 0x17F}, {0x2010, 0x2027}, {0x2030, 0x2044}, {0x2190, 0x21FF}, {0x25A0, 0x25FF},
    {0x2600, 0x27BF},
};

// ---- fonts ---------------------------------------------------------------

// What is known of one glyph id of one font.
enum class GlyphState : std::uint8_t { Unused = 0, Unmapped = 1, Mapped = 2 };

// `entries` and `states` grow together and share one index, which is also the number stored in
// `run_entry`. Empty runs have their place in `run_entry` too, so it can be read with the run's
// own position on the page.
struct FontTable {
  std::vector<FontEntry> entries;
  // Per entry, the state of every glyph id.
  std::vector<std::unique_ptr<GlyphState[]>> states;
  // Per page, per run, the index of its entry.
  std::vector<std::vector<std::uint32_t>> run_entry;
};

// The style flags are mixed in with two different constants, so the four styles of one family get
// four different hashes.
struct KeyHash {
  std::size_t operator()(const FontKey& key) const {
    return std::hash<std::string>{}(key.family) ^ (key.bold ? 0x9E3779B9u : 0u) ^ (key.italic ? 0x7F4A7C15u : 0u);
  }
};

// Gives used glyphs that have no character yet, such as those of list markers, one from the marker
// ranges by asking the face which glyph each candidate character has. When several candidates lead
// to the same glyph, the first in range order is kept.
void map_unmapped_glyphs(FontEntry& entry, GlyphState* state) {
  std::size_t unmapped = 0;
  for (const std::uint16_t glyph : entry.used_glyphs) unmapped += state[glyph] == GlyphState::Unmapped;
  if (unmapped == 0) return;
  std::unordered_map<std::uint16_t, char32_t> found;
  for (const auto& [first, last] : kMarkerRanges) {
    // The search ends once every unmapped glyph has a character. Glyph 0 is counted as unmapped
    // but never matched, so a font that shows it is searched through all the ranges.
    for (char32_t c = first; c <= last && found.size() < unmapped; ++c) {
      const auto glyph = entry.face->glyph_for_char(c);
      if (glyph && *glyph != 0 && state[*glyph] == GlyphState::Unmapped) found.try_emplace(*glyph, c);
    }
  }
  // Walks the glyphs in order of first use and not the hash map, whose order is unspecified; this
  // keeps the pairs in the same order from run to run.
  for (const std::uint16_t glyph : entry.used_glyphs) {
    const auto it = found.find(glyph);
    if (it == found.end()) continue;
    entry.to_unicode.push_back({glyph, it->second});
    state[glyph] = GlyphState::Mapped;
  }
}

// Puts each run under a font entry keyed by lower-cased family, bold and italic, and records its
// glyphs there. The views kept in `lowered` point into the layout, which must not change
// meanwhile.
FontTable collect_fonts(const layout::LayoutResult& layout, const snapshot::fontset::FontSet& fonts,
                        std::u32string_view text) {
  FontTable table;
  std::unordered_map<FontKey, std::uint32_t, KeyHash> index;
  // Lower-casing allocates; a document has few distinct family texts.
  std::unordered_map<std::string_view, std::string> lowered;
  table.run_entry.resize(layout.pages.size());
  FontKey key;
  for (std::size_t p = 0; p < layout.pages.size(); ++p) {
    const layout::Page& page = layout.pages[p];
    table.run_entry[p].reserve(page.runs.size());
    for (const layout::GlyphRun& run : page.runs) {
      auto low = lowered.find(run.family);
      if (low == lowered.end()) {
        low = lowered.emplace(run.family, snapshot::fontset::lower_family_name(run.family)).first;
      }
      key.family = low->second;
      key.bold = run.bold;
      key.italic = run.italic;
      auto it = index.find(key);
      if (it == index.end()) {
        const auto n = static_cast<std::uint32_t>(table.entries.size());
        FontEntry entry;
        entry.resource_name = "F" + std::to_string(n);
        // The entry keeps the family as its first run spells it, while the key holds the
        // lower-cased form; runs that differ only in case thus share one entry and the first
        // spelling.
        entry.base_family = run.family;
        entry.face = &fonts.select(key.family, key.bold, key.italic);
        table.entries.push_back(std::move(entry));
        // One state for every 16-bit glyph id, so a glyph indexes the array without a range check.
        // The array starts zeroed, which is `Unused`.
        table.states.push_back(std::make_unique<GlyphState[]>(65536));
        it = index.emplace(key, n).first;
      }
      const std::uint32_t n = it->second;
      table.run_entry[p].push_back(n);
      // Taken only after a new entry may have been added, since growing the vector can move its
      // elements and would leave an earlier reference dangling.
      FontEntry& entry = table.entries[n];
      GlyphState* state = table.states[n].get();
      for (const layout::Glyph& g : run.glyphs) {
        GlyphState& s = state[g.glyph];
        if (s == GlyphState::Unused) {
          // Adding a glyph only while it is `Unused` gives the list `embed_font` asks for: each
          // glyph once, in order of first use.
          entry.used_glyphs.push_back(g.glyph);
          s = GlyphState::Unmapped;
        }
        // The first character a glyph stands for is its character; the
        // missing glyph stands for any character a face lacks, so none.
        if (s == GlyphState::Unmapped && g.glyph != 0 && g.offset != layout::kNoOffset && g.offset < text.size()) {
          entry.to_unicode.push_back({g.glyph, text[g.offset]});
          s = GlyphState::Mapped;
        }
      }
    }
  }
  // Runs after all pages, because a glyph first met without a text offset may meet its real
  // character in a later run, and that one must win over a marker character.
  for (std::size_t n = 0; n < table.entries.size(); ++n) map_unmapped_glyphs(table.entries[n], table.states[n].get());
  return table;
}

// ---- images --------------------------------------------------------------

struct Placement {
  std::uint32_t image = 0;  // index into the XObject list
  // The top left corner and the size in points, y counted downward from the top of the page.
  float x = 0, y = 0, w = 0, h = 0;
};

// Holds only pictures that have an object in the file, so `media` can be shorter than the page's
// own image list.
struct PagePlacements {
  std::optional<Placement> background;
  std::vector<Placement> media;
};

struct XObject {
  std::string name;
  Ref ref;
};

// One distinct picture of the document: a data text, a background module or
// a barcode text, in the order the pages first show it.
struct ImageJob {
  enum class Kind { Data, Module, Barcode } kind = Kind::Data;
  std::string_view key;
  std::optional<ImageTarget> target;
  // Starts as an error, so a picture that fails to decode needs no further mark: `write_pdf`
  // passes over any job still in this state.
  base::Result<EncodedImage> encoded = base::Err{std::string()};
};

struct ImagePlan {
  std::vector<ImageJob> jobs;
  // Per page, the job of its background and of each media item (none for a
  // module the program does not know).
  std::vector<std::optional<std::uint32_t>> background;
  // One entry per image of the page, in the same order; `write_pdf` reads both lists with the same
  // index.
  std::vector<std::vector<std::uint32_t>> media;
};

std::string_view background_data(const layout::PageBackground& bg) {
  const auto* shared = std::get_if<layout::BgSource::Shared>(&bg.source.value);
  return shared && shared->data ? std::string_view(shared->data->bytes()) : std::string_view();
}

// The largest displayed width and height of every data text, in points,
// each side on its own.
std::unordered_map<std::string_view, std::pair<float, float>> display_sizes(const layout::LayoutResult& layout) {
  // The views compare by content, so equal data texts share one entry even when stored apart.
  // Shown once at 100 × 20 and once at 50 × 40, a picture is listed as 100 × 40.
  std::unordered_map<std::string_view, std::pair<float, float>> out;
  const auto grow = [&](std::string_view data, float w, float h) {
    auto& [width, height] = out.try_emplace(data, 0.0f, 0.0f).first->second;
    width = std::max(width, w);
    height = std::max(height, h);
  };
  for (const layout::Page& page : layout.pages) {
    if (page.background && std::holds_alternative<layout::BgSource::Shared>(page.background->source.value)) {
      grow(background_data(*page.background), page.background->w, page.background->h);
    }
    for (const layout::ImageBox& item : page.images) {
      if (!item.barcode) grow(item.data.bytes(), item.w, item.h);
    }
  }
  return out;
}

// Lists each distinct picture once and notes, page by page, which job every use refers to. Without
// `compress_images` the size map stays empty, so no job gets a target and all pictures stay
// lossless.
ImagePlan plan_images(const layout::LayoutResult& layout, bool compress_images) {
  ImagePlan plan;
  std::unordered_map<std::string_view, std::pair<float, float>> display;
  if (compress_images) display = display_sizes(layout);
  using Kind = ImageJob::Kind;
  // One map per kind, indexed by the enum's value, so a barcode text equal to a data text stays a
  // separate job. A new kind needs a larger array.
  std::unordered_map<std::string_view, std::uint32_t> seen[3];
  const auto job = [&](Kind kind, std::string_view key) {
    // The number offered is the current length of the job list, which is the index the new job
    // gets when it is appended below. For a known key it is ignored and the earlier index is
    // answered.
    auto [it, added] = seen[static_cast<int>(kind)].try_emplace(key, static_cast<std::uint32_t>(plan.jobs.size()));
    if (added) {
      ImageJob made;
      made.kind = kind;
      made.key = key;
      if (const auto size = display.find(key); kind == Kind::Data && size != display.end()) {
        const auto side = [](float points) {
          // Points to pixels at 150 per inch, rounded up: 36 points give 75 pixels, 100 points
          // give 209. The lower bound of 1 keeps a target side from being zero.
          return std::max<std::uint32_t>(1, base::saturate_cast<std::uint32_t>(std::ceil(points / 72.0f * kReducedDpi)));
        };
        made.target = ImageTarget{side(size->second.first), side(size->second.second)};
      }
      plan.jobs.push_back(std::move(made));
    }
    return it->second;
  };
  plan.background.resize(layout.pages.size());
  plan.media.resize(layout.pages.size());
  for (std::size_t p = 0; p < layout.pages.size(); ++p) {
    const layout::Page& page = layout.pages[p];
    if (page.background) {
      if (const auto* inline_source = std::get_if<layout::BgSource::Inline>(&page.background->source.value)) {
        // Module references name one module in several spellings.
        if (const auto id = snapshot::bg_module_id(inline_source->source)) plan.background[p] = job(Kind::Module, *id);
      } else {
        plan.background[p] = job(Kind::Data, background_data(*page.background));
      }
    }
    for (const layout::ImageBox& item : page.images) {
      plan.media[p].push_back(item.barcode ? job(Kind::Barcode, *item.barcode) : job(Kind::Data, item.data.bytes()));
    }
  }
  return plan;
}

// Called from several threads at once, and only reads the job and the fonts. The error texts go no
// further than the caller, which merely leaves the picture out.
base::Result<snapshot::RgbaImage> decode(const ImageJob& job, const snapshot::fontset::FontSet& fonts) {
  switch (job.kind) {
    case ImageJob::Kind::Data:
      return snapshot::decode_base64_image(job.key);
    case ImageJob::Kind::Module: {
      const auto bytes = snapshot::bg_module_bytes(job.key);
      if (!bytes) return base::Err{std::string("arka plan modülü yok")};
      return snapshot::decode_image_bytes(*bytes);
    }
    case ImageJob::Kind::Barcode: {
      const auto picture = snapshot::barcode_png_base64(job.key, fonts);
      if (!picture) return base::Err{std::string("barkod çizilemedi")};
      return snapshot::decode_base64_image(picture->png_base64);
    }
  }
  return base::Err{std::string()};
}

// ---- content streams -----------------------------------------------------

float channel(std::uint32_t colour, int shift) { return static_cast<float>((colour >> shift) & 0xFF) / 255.0f; }

// Writes the colour 0xRRGGBB as three numbers from 0 to 1, followed by `op`: "rg" for fills and
// text, "RG" for strokes. 0xFF8000 with "rg" becomes "1 0.5019608 0 rg".
void set_colour(Content& c, std::uint32_t colour, std::string_view op) {
  c.number(channel(colour, 16)).number(channel(colour, 8)).number(channel(colour, 0)).op(op);
}

// PDF draws an image into the unit square, so the matrix scales that square to the picture's size
// and moves its lower left corner into place. On a page 842 points high, a picture at y = 100 with
// height 50 lands at 692. The "q" and "Q" pair confines the matrix to this picture; without it,
// everything drawn later would be scaled too.
void draw_image(Content& c, const Placement& at, const std::vector<XObject>& xobjects, float page_h) {
  c.op("q");
  c.number(at.w).integer(0).integer(0).number(at.h).number(at.x).number(page_h - at.y - at.h).op("cm");
  c.name(xobjects[at.image].name).op("Do");
  c.op("Q");
}

// Later operations paint over earlier ones, so the order here is the stacking order: background,
// shading, rules, borders, pictures, and text on top.
std::string page_content(const layout::Page& page, const PagePlacements& placements,
                         const std::vector<std::uint32_t>& run_entry, const std::vector<FontEntry>& fonts,
                         const std::vector<XObject>& xobjects, float page_h) {
  Content c;
  if (placements.background) draw_image(c, *placements.background, xobjects, page_h);
  for (const layout::Fill& f : page.shading) {
    if (f.color == kWhite) continue;
    set_colour(c, f.color, "rg");
    // "re" takes the lower left corner, hence the height is subtracted along with y.
    c.number(f.x).number(page_h - f.y - f.h).number(f.w).number(f.h).op("re").op("f");
  }
  for (const layout::Rule& r : page.rules) {
    set_colour(c, r.color, "RG");
    c.number(r.width).op("w");
    c.number(r.x0).number(page_h - r.y0).op("m").number(r.x1).number(page_h - r.y1).op("l").op("S");
  }
  using B = layout::BorderBox;
  for (const B& b : page.borders) {
    set_colour(c, b.color, "RG");
    c.number(b.width).op("w");
    const float left = b.x, right = b.x + b.w, top = page_h - b.y, bottom = page_h - b.y - b.h;
    if (b.sides & B::kTop) stroke_line(c, left, top, right, top);
    if (b.sides & B::kBottom) stroke_line(c, left, bottom, right, bottom);
    if (b.sides & B::kLeft) stroke_line(c, left, top, left, bottom);
    if (b.sides & B::kRight) stroke_line(c, right, top, right, bottom);
  }
  for (const Placement& at : placements.media) draw_image(c, at, xobjects, page_h);
  c.op("BT");
  for (std::size_t i = 0; i < page.runs.size(); ++i) {
    const layout::GlyphRun& run = page.runs[i];
    // Must come before the first glyph is read for the text position below.
    if (run.glyphs.empty()) continue;
    const FontEntry& font = fonts[run_entry[i]];
    set_colour(c, run.color, "rg");
    c.name(font.resource_name).number(run.size).op("Tf");
    // "Tm" sets an absolute position, so a run does not depend on where the one before it ended.
    // The x used here is also where `append_glyph_array` starts its pen; the two must agree.
    c.integer(1).integer(0).integer(0).integer(1).number(run.glyphs.front().x).number(page_h - run.baseline).op("Tm");
    append_glyph_array(c, run, *font.face);
    c.op("TJ");
  }
  c.op("ET");
  return c.text();
}

// A view, not a copy: the text must outlive its use.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// Hands out two consecutive numbers per page, the page object and then its content stream, and
// moves the counter past them. Starting from 13, two pages get 13 and 14, then 15 and 16, and the
// counter ends at 17.
std::vector<PageRefs> alloc_page_refs(std::size_t pages, std::int32_t& next_obj) {
  std::vector<PageRefs> refs;
  refs.reserve(pages);
  for (std::size_t i = 0; i < pages; ++i) {
    refs.push_back({Ref{next_obj}, Ref{next_obj + 1}});
    next_obj += 2;
  }
  return refs;
}

// Takes PDF coordinates, with y already flipped, and strokes with the colour and line width set
// before the call.
void stroke_line(Content& content, float x1, float y1, float x2, float y2) {
  content.number(x1).number(y1).op("m").number(x2).number(y2).op("l").op("S");
}

// Builds the operand of "TJ": strings of glyph ids with a correction wherever a glyph is not where
// the advances alone would put it. `pen` follows the position reached through the advances. The
// caller must have set the font and the start position, and writes the operator itself.
void append_glyph_array(Content& content, const layout::GlyphRun& run, const font::Font& face) {
  const float size = run.size;
  // A face that reports 0 units per em counts as 1, so the division below cannot be by zero.
  const float units = static_cast<float>(face.units_per_em() == 0 ? 1 : face.units_per_em());
  // Closed by its destructor on return, after the last string is added, so the caller can write
  // "TJ" straight away.
  Array array = content.array();
  std::vector<std::uint8_t> pending;
  pending.reserve(run.glyphs.size() * 2);
  float pen = run.glyphs.empty() ? 0.0f : run.glyphs.front().x;
  for (const layout::Glyph& g : run.glyphs) {
    const float d = g.x - pen;
    // The pen is moved to the glyph's x only when a correction is written. Smaller differences
    // stay in `pen` and add up, so a slow drift is corrected as soon as it passes the limit.
    if (std::fabs(d) > kSnapDistance) {
      if (!pending.empty()) {
        array.string(pending);
        pending.clear();
      }
      // "TJ" subtracts its numbers, in thousandths of the font size, so a gap to the right is
      // negative. At size 12, with 1000 units per em and an advance of 500, the pen moves 6
      // points; if the next glyph stands at 6.6, the number is about -50.
      array.number(d * -1000.0f / size);
      pen = g.x;
    }
    // High byte first, as Identity-H reads its 2-byte codes: glyph 0x0123 becomes the bytes 01 23.
    pending.push_back(static_cast<std::uint8_t>(g.glyph >> 8));
    pending.push_back(static_cast<std::uint8_t>(g.glyph & 0xFF));
    const auto advance = face.advance(g.glyph);
    const float a = advance ? static_cast<float>(*advance) : 0.0f;
    pen += a * size / units;
  }
  if (!pending.empty()) array.string(pending);
}

// Numbers are given out in the order fonts, pictures, pages, and each step needs the one before it
// finished: placements need the pictures' indices, content streams need the placements, and the
// page tree needs every page's number.
base::Result<std::vector<std::uint8_t>> write_pdf(const layout::LayoutResult& layout,
                                                  const snapshot::fontset::FontSet& fonts, std::u32string_view text,
                                                  bool compress_images) {
  VectorSink sink;
  Writer pdf(sink);
  const float page_h = layout.page_height;

  FontTable table = collect_fonts(layout, fonts, text);
  // Pictures are decoded and compressed side by side before anything is
  // written; the file takes them in order.
  ImagePlan plan = plan_images(layout, compress_images);
  // Each job changes only its own `encoded`, so the threads need no lock.
  base::parallel_for(plan.jobs.size(), base::worker_threads(plan.jobs.size(), 1, kMaxThreads), [&](std::size_t j) {
    ImageJob& job = plan.jobs[j];
    const auto image = decode(job, fonts);
    if (image) job.encoded = encode_image_xobject(*image, job.target);
  });

  pdf.header();
  std::int32_t next_obj = kFirstFont;
  font_embed::FontNames names;
  std::vector<std::pair<std::string_view, Ref>> font_resources;
  for (const FontEntry& entry : table.entries) {
    const std::int32_t n =
        font_embed::embed_font(pdf, next_obj, *entry.face, entry.base_family, entry.used_glyphs, entry.to_unicode, names);
    font_resources.emplace_back(entry.resource_name, Ref{n});
    // The step is fixed because `embed_font` uses all five numbers even when it has no font
    // program to write. Two fonts take 3 to 7 and 8 to 12, and the first picture gets 13.
    next_obj += kObjectsPerFont;
  }

  // Pictures that cannot be drawn have no name and no object; the others
  // are named and numbered in the order the pages first show them.
  std::vector<XObject> xobjects;
  // From job index to XObject index; the two part as soon as a picture fails. If the second of
  // three jobs fails, the third has XObject index 1.
  std::vector<std::optional<std::uint32_t>> job_xobject(plan.jobs.size());
  for (std::size_t j = 0; j < plan.jobs.size(); ++j) {
    if (!plan.jobs[j].encoded) continue;
    const ImageObjects written = write_encoded_image(pdf, next_obj, *plan.jobs[j].encoded);
    // Moves on by 1 or 2, depending on whether a soft mask was written after the picture.
    next_obj += written.count;
    job_xobject[j] = static_cast<std::uint32_t>(xobjects.size());
    xobjects.push_back({"Im" + std::to_string(xobjects.size()), Ref{written.object}});
    plan.jobs[j].encoded = base::Err{std::string()};  // written: its bytes are not needed again
  }
  std::vector<PagePlacements> placements(layout.pages.size());
  for (std::size_t p = 0; p < layout.pages.size(); ++p) {
    const layout::Page& page = layout.pages[p];
    if (plan.background[p]) {
      if (const auto x = job_xobject[*plan.background[p]]) {
        const layout::PageBackground& bg = *page.background;
        placements[p].background = Placement{*x, bg.x, bg.y, bg.w, bg.h};
      }
    }
    for (std::size_t i = 0; i < page.images.size(); ++i) {
      if (const auto x = job_xobject[plan.media[p][i]]) {
        const layout::ImageBox& item = page.images[i];
        placements[p].media.push_back(Placement{*x, item.x, item.y, item.w, item.h});
      }
    }
  }

  // Content streams are built and compressed side by side; the file takes
  // them in page order, so the bytes do not depend on the threads.
  const std::size_t page_count = layout.pages.size();
  // Sized before the threads start, so each fills its own slot and the outer vector never moves.
  std::vector<std::vector<std::uint8_t>> streams(page_count);
  base::parallel_for(page_count, base::worker_threads(page_count, kPagesPerThread, kMaxThreads), [&](std::size_t p) {
    const std::string text_ops = page_content(layout.pages[p], placements[p], table.run_entry[p], table.entries,
                                              xobjects, page_h);
    streams[p] = zlib_compress(bytes_of(text_ops));
  });

  const std::vector<PageRefs> refs = alloc_page_refs(page_count, next_obj);
  {
    // The braces matter: the object is completed when its dictionary goes out of scope, and only
    // one object may be open at a time.
    Dict catalog = pdf.object(Ref{kCatalog});
    catalog.name("Type", "Catalog").ref("Pages", Ref{kPageTree});
  }
  {
    Dict tree = pdf.object(Ref{kPageTree});
    tree.name("Type", "Pages").integer("Count", static_cast<std::int64_t>(page_count));
    // Declared after `tree`, so it is destroyed first and the array closes before the dictionary
    // that holds it.
    Array kids = tree.array("Kids");
    for (const PageRefs& r : refs) kids.ref(r.page);
  }
  for (std::size_t p = 0; p < page_count; ++p) {
    {
      Dict page = pdf.object(refs[p].page);
      page.name("Type", "Page").ref("Parent", Ref{kPageTree});
      page.array("MediaBox").integer(0).integer(0).number(layout.page_width).number(page_h);
      page.ref("Contents", refs[p].content);
      Dict resources = page.dict("Resources");
      {
        Dict font = resources.dict("Font");
        // Every page lists all the document's fonts, and below all its pictures, whether it shows
        // them or not. Names must therefore be unique across the file, not just on one page.
        for (const auto& [name, ref] : font_resources) font.ref(name, ref);
      }
      if (!xobjects.empty()) {
        Dict xobject = resources.dict("XObject");
        for (const XObject& x : xobjects) xobject.ref(x.name, x.ref);
      }
    }
    // The unnamed dictionary ends with this statement, and that is when the writer adds /Length
    // and the data. Held in a variable past the swap below, it would refer to freed bytes.
    pdf.stream(refs[p].content, streams[p]).name("Filter", "FlateDecode");
    // The stream's bytes have reached the sink; they are not needed twice.
    std::vector<std::uint8_t>().swap(streams[p]);
  }
  // The one place where write errors surface: after its first error the writer drops later writes,
  // so the steps above need no checks of their own.
  TRY(pdf.finish(Ref{kCatalog}));
  return sink.take();
}

// `load` owns the layout, the fonts and the text, and stays alive until `write_pdf` returns; the
// views and face pointers used there depend on that. The glyphs' offsets index this same
// document's text. A load error is passed on to the caller.
base::Result<std::vector<std::uint8_t>> export_pdf(std::span<const std::uint8_t> udf, bool compress_images,
                                                   const snapshot::fontset::FontSet& system_set) {
  const snapshot::OutputLoad load = TRY(snapshot::load_and_layout(udf, system_set));
  return write_pdf(load.layout, load.fonts, load.document.text, compress_images);
}

}  // namespace udf_pdf::export_
