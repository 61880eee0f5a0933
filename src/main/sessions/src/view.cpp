/*
 * Brings a session's derived state back in line with its document and reads it out as the reply
 * record. relayout_doc replaces the layout first, then rebuilds the caret index on the calling
 * thread while PageSigner hashes pages on helpers, and last compares the new signatures with the
 * old ones to raise page versions. view_state only reads, so after an edit it has to follow
 * relayout_doc, or it would describe the previous layout.
 */
#include "sessions/view.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "base/number_text.h"
#include "layout/relayout.h"

namespace tavrin_app {
namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The signature of every page of a new layout, worked out beside the caret
// index. Pages that the relayout took over unchanged keep the signature they
// had at their old index (a signature covers only what is drawn, and
// offsets are not); pages made anew, and every page when the page-number run
// was redone, are hashed. A whole document is hundreds of pages: helper
// threads hash them while the caller builds the caret index, and finish()
// waits for them (or hashes them itself when few or when no thread starts).
class PageSigner {
 public:
  PageSigner(const layout::LayoutResult& layout, const std::vector<std::uint64_t>& old,
             const layout::RelayoutReport* report)
      : pages_(layout.pages), sigs_(layout.pages.size()) {
    const auto old_at = [&](std::ptrdiff_t was) -> std::optional<std::uint64_t> {
      // An old index outside the stored signatures yields nothing, and the page is then hashed
      // like a new one.
      if (was < 0 || static_cast<std::size_t>(was) >= old.size()) return std::nullopt;
      return old[static_cast<std::size_t>(was)];
    };
    for (std::size_t p = 0; p < pages_.size(); ++p) {
      std::optional<std::uint64_t> kept;
      if (report != nullptr && !report->full && !report->numbers_redone) {
        if (p < report->first_page) {
          kept = old_at(static_cast<std::ptrdiff_t>(p));
        } else if (p >= report->end_page) {
          // page_shift is the new index minus the old one: with a shift of 1, page 5 behind the
          // redone range takes the signature that was at index 4.
          kept = old_at(static_cast<std::ptrdiff_t>(p) - report->page_shift);
        }
      }
      if (kept) {
        sigs_[p] = *kept;
      } else {
        todo_.push_back(p);
      }
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // With 8 cores, 100 pages to hash give 100 / 32 = 3 parts and 1000 pages are capped at 4; 40
    // pages, or none, give one part, which finish() hashes on the calling thread.
    parts_ = static_cast<unsigned>(std::clamp<std::size_t>(todo_.size() / kPagesPerThread, 1, std::min(kMaxThreads, cores)));
    if (parts_ == 1) return;
    done_.assign(parts_, false);
    helpers_.reserve(parts_);
    for (unsigned part = 0; part < parts_; ++part) {
      try {
        helpers_.emplace_back([this, part] { sign(part); });
        // Set only once the thread exists, and only by the constructing thread; the helpers never
        // touch done_.
        done_[part] = true;
      } catch (...) {
        // No thread to be had: finish() hashes that share.
      }
    }
  }
  PageSigner(const PageSigner&) = delete;
  PageSigner& operator=(const PageSigner&) = delete;
  // Also covers an exception while the caret index is built: destroying a std::thread that is
  // still joinable would end the process.
  ~PageSigner() { join(); }

  // Can be called once, as it moves the signatures out. With a single part done_ is empty, hence
  // the size test before the lookup.
  std::vector<std::uint64_t> finish() {
    join();
    for (unsigned part = 0; part < parts_; ++part) {
      if (part >= done_.size() || !done_[part]) sign(part);
    }
    return std::move(sigs_);
  }

 private:
  static constexpr std::size_t kPagesPerThread = 32;
  static constexpr unsigned kMaxThreads = 4;

  void sign(unsigned part) {
    for (std::size_t k = part; k < todo_.size(); k += parts_) sigs_[todo_[k]] = pages_[todo_[k]].hash();
  }
  void join() {
    for (std::thread& helper : helpers_) {
      if (helper.joinable()) helper.join();
    }
  }

  const std::vector<layout::Page>& pages_;
  std::vector<std::uint64_t> sigs_;
  std::vector<std::size_t> todo_;
  unsigned parts_ = 1;
  std::vector<bool> done_;  // by part: a helper hashes it
  std::vector<std::thread> helpers_;
};

void write_timing_line(double layout_ms, double index_ms, double sig_ms, std::size_t pages) {
  std::string line = "TAVRIN_RELAYOUT layout=";
  base::append_fixed(line, layout_ms, 2);
  line += "ms caret_index=";
  base::append_fixed(line, index_ms, 2);
  line += "ms sig=";
  base::append_fixed(line, sig_ms, 2);
  line += "ms pages=";
  line += std::to_string(pages);
  line += '\n';
  // The line goes out in one call, so that other stdio output to stderr cannot land in the middle
  // of it.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void relayout_doc(DocSession& session, const snapshot::fontset::FontSet& fonts, Relayout pass) {
  // Presence alone counts: a variable set to an empty value turns the line on too.
  const bool logging = std::getenv("TAVRIN_RENDERLOG") != nullptr;
  const Clock::time_point start = Clock::now();

  const udf_model::Document& doc = session.editor.doc;
  layout::RelayoutReport report;
  const layout::RelayoutReport* reported = nullptr;
  if (pass == Relayout::whole) {
    // A whole layout covers whatever was touched, so the record is dropped; otherwise the next
    // changed pass would lay it out again.
    session.editor.clear_layout_touch();
    session.layout = layout::layout_document_memo(doc, fonts, session.options, session.show_marks,
                                                  session.layout_memo);
  } else {
    // The change has to be read before the touch is cleared, or the relayout would not learn what
    // was edited.
    const layout::LayoutChange change = layout::layout_change_of(session.editor.layout_touch());
    session.editor.clear_layout_touch();
    session.layout = layout::relayout_document(std::move(session.layout), session.layout_memo, doc, fonts,
                                               session.options, session.show_marks, change, &report);
    reported = &report;
  }
  const Clock::time_point laid_out = Clock::now();

  // Must start after the layout is final and while page_sigs still holds the signatures of the
  // previous one. From here to finish() the helpers read session.layout, so nothing may alter it.
  PageSigner signer(session.layout, session.page_sigs, reported);
  if (reported != nullptr) {
    // The report lets the new index be built from the old one, which is given up here.
    session.caret_index = layout::CaretIndex(session.layout, std::move(session.caret_index), report);
  } else {
    session.caret_index = layout::CaretIndex::in_place(session.layout);
  }
  const Clock::time_point indexed = Clock::now();

  std::vector<std::uint64_t> sigs = signer.finish();
  const std::size_t count = sigs.size();
  std::vector<std::uint64_t>& ver = session.page_ver;
  std::vector<std::uint64_t>& retired = session.retired_ver;
  for (std::size_t i = 0; i < count; ++i) {
    // A page at an index that was cut off before goes on from the version
    // it had there.
    if (i >= ver.size()) ver.push_back(i < retired.size() ? retired[i] : 0);
    // page_sigs is still the old list, so an index beyond its end counts as changed: a page at a
    // never used index starts at 0 and becomes 1, and one whose retired version was 5 becomes 6.
    if (i >= session.page_sigs.size() || session.page_sigs[i] != sigs[i]) ++ver[i];
  }
  // If versions {1, 2, 5} meet a layout of two pages, retired[2] becomes 5 and {1, 2} remains.
  // Entries of retired below count keep what they had.
  if (ver.size() > count) {
    if (retired.size() < ver.size()) retired.resize(ver.size(), 0);
    for (std::size_t i = count; i < ver.size(); ++i) retired[i] = ver[i];
    ver.resize(count);
  }
  session.bitmap_cache.drop_pages_from(count);
  // Replaced only after the version loop, which needs the old signatures for its comparison.
  session.page_sigs = std::move(sigs);
  const Clock::time_point signed_at = Clock::now();

  if (logging) {
    write_timing_line(ms_between(start, laid_out), ms_between(laid_out, indexed), ms_between(indexed, signed_at),
                      count);
  }
}

ViewState view_state(const DocSession& session, bool relayout) {
  const editor_core::Editor& editor = session.editor;
  ViewState out;
  out.relayout = relayout;
  out.n_pages = session.layout.pages.size();
  // When the index has no place for the caret, out.caret keeps its initial value.
  if (const auto place = session.caret_index.caret(editor.caret)) {
    out.caret = CaretRect{place->page, place->x, place->top, place->height};
  }
  const auto [low, high] = editor.selection_bounds();
  if (editor.anchor != editor.caret) {
    for (const layout::HighlightRect& r : session.caret_index.selection_rects(low, high)) {
      out.sel.push_back(SelectionRect{r.page, r.x, r.top, r.width, r.height});
    }
  }
  out.dirty = editor.dirty;
  out.can_undo = editor.can_undo();
  out.can_redo = editor.can_redo();
  const udf_model::CharStyle style = editor.caret_char_style();
  if (high <= low) {
    // Without a selection every question is answered by the caret style:
    // looked up once instead of once per question.
    out.bold = style.bold;
    out.italic = style.italic;
    out.underline = style.underline;
    out.strike = style.strikethrough;
    out.subscript = style.subscript;
    out.superscript = style.superscript;
    out.font_size_pt = style.size;
  } else {
    out.bold = editor.selection_all_bold();
    out.italic = editor.selection_all_italic();
    out.underline = editor.selection_all_underline();
    out.strike = editor.selection_all_strike();
    out.subscript = editor.selection_all_subscript();
    out.superscript = editor.selection_all_superscript();
    out.font_size_pt = editor.selection_size_pt();
  }
  out.alignment = editor.current_alignment();
  // The colours come from the caret style even when there is a selection, unlike the flags and the
  // size above.
  out.foreground = style.foreground.rgb();
  out.background = style.background.rgb();
  const udf_model::Paragraph paragraph = editor.current_paragraph_style();
  out.left_indent_pt = paragraph.left_indent;
  out.right_indent_pt = paragraph.right_indent;
  out.first_line_indent_pt = paragraph.first_line_indent;
  out.tab_stops.reserve(paragraph.tab_stops.size());
  for (const udf_model::TabStop& stop : paragraph.tab_stops) {
    out.tab_stops.push_back(TabStopInfo{stop.position, stop.align});
  }
  // The versions travel with each reply, so the receiver can tell which page images are out of
  // date.
  out.page_ver = session.page_ver;
  return out;
}

}  // namespace tavrin_app
