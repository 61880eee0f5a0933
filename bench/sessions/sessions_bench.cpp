// Native document sessions over the generated 300-page document
// (generate_pages(300, 1), 469 laid-out pages) with the system font set
// (the Debian faces):
//
// - relayout/keystroke/<marks>: a character typed mid-document, then
//   relayout_doc as every editing command runs it (layout of what changed,
//   caret index, page signatures and versions); only the relayout is timed.
//   relayout/whole/<marks>: the whole document laid out again (doc_set_mode).
//   Both as the median of 20 repetitions; /0 marks off, /1 marks on.
// - marks/whole: the formatting marks of every page alone.
// - command/<name>: doc_state and the caret commands through the bridge,
//   JSON reply included.
// - save/pages, save/photographs: doc_save to a file, the picture pass
//   included; the second over twelve 4000 × 3000 photographs.
//
// The machine's load average is reported in the context; run with
// TAVRIN_RENDERLOG=1 for the relayout's own phase figures on standard error.
//
//   build/bench/sessions/bench_sessions --benchmark_filter=relayout
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "imgopt/picture.h"
#include "layout/formatting_marks.h"
#include "sessions/session_commands.h"
#include "snapshot/base64.h"
#include "udf_model/testing/doc_generator.h"

namespace {

using namespace tavrin_app;
using Clock = std::chrono::steady_clock;

// Builds the font set once, at the first call, and hands the same object to all later callers, so
// no benchmark after the first pays for it. The last argument 0 of setenv leaves a
// TAVRIN_FONT_DIRS from the environment in force.
const snapshot::fontset::FontSet& fonts() {
  static const snapshot::fontset::FontSet set = [] {
    ::setenv("TAVRIN_FONT_DIRS", "/usr/share/fonts/truetype", 0);
    auto built = snapshot::fontset::FontSet::system();
    // Ends the whole run, since fonts() returns a plain reference and its callers have no path for
    // a missing set.
    if (!built) std::abort();
    return std::move(built).value();
  }();
  return set;
}

// Generated once and const, so the edits relayout_keystroke makes in its own session cannot change
// what the next benchmark opens.
const udf_model::Document& pages300() {
  static const udf_model::Document doc = udf_model::testing::generate_pages(300, 1);
  return doc;
}

// One application state with one open document. The member initialiser of state runs before the
// constructor body, which needs it to open the document. Each benchmark function makes its own,
// and the library may call such a function several times, so every run starts from a freshly
// opened session.
struct Open {
  std::unique_ptr<AppState> state = std::make_unique<AppState>(fonts());
  std::uint64_t id = 0;
  explicit Open(const udf_model::Document& doc) {
    id = open_document(*state, doc, "", "bench.udf").value().id;
  }
};

// The process id in the folder's name keeps two simultaneous runs apart. main() builds the same
// path again to delete the folder, so the two expressions must change together.
std::string scratch_file(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / ("tavrin-bench-sessions-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

void relayout_keystroke(benchmark::State& bench) {
  Open open(pages300());
  AppState& state = *open.state;
  // A toggle flips the state, so it stands before the loop; inside it, marks would alternate from
  // one iteration to the next.
  if (bench.range(0) != 0) (void)doc_toggle_marks(state, open.id);
  std::size_t pages = 0;
  for (auto _ : bench) {
    double ms = 0;
    (void)state.with_session(open.id, [&](DocSession& s) {
      // The middle is worked out anew because the text keeps the characters typed before: at 1000
      // characters the caret goes to 500, at 1001 again to 500, at 1002 to 501. The clock starts
      // only after the insertion.
      s.editor.set_caret(s.editor.doc.text.size() / 2);
      s.editor.insert(U"a");
      const auto start = Clock::now();
      relayout_doc(s, state.fonts);
      // Seconds, which is what duration<double> counts and SetIterationTime expects; kMillisecond
      // only scales the printed figure, so 0.012 shows as 12 ms.
      ms = std::chrono::duration<double>(Clock::now() - start).count();
      pages = s.layout.pages.size();
      return 0;
    });
    bench.SetIterationTime(ms);
  }
  bench.counters["pages"] = static_cast<double>(pages);
}
// With UseManualTime the library takes the times handed to SetIterationTime, both for the figures
// and for choosing the number of iterations.
BENCHMARK(relayout_keystroke)
    ->Name("relayout/keystroke")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true);

void relayout_whole(benchmark::State& bench) {
  Open open(pages300());
  AppState& state = *open.state;
  if (bench.range(0) != 0) (void)doc_toggle_marks(state, open.id);
  for (auto _ : bench) {
    double ms = 0;
    (void)state.with_session(open.id, [&](DocSession& s) {
      const auto start = Clock::now();
      // No edit comes first: the explicit Relayout::whole asks for the full layout although the
      // text is unchanged.
      relayout_doc(s, state.fonts, Relayout::whole);
      ms = std::chrono::duration<double>(Clock::now() - start).count();
      return 0;
    });
    bench.SetIterationTime(ms);
  }
}
BENCHMARK(relayout_whole)
    ->Name("relayout/whole")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true);

void marks_whole(benchmark::State& bench) {
  Open open(pages300());
  layout::LayoutResult plain;
  std::u32string text;
  (void)open.state->with_session(open.id, [&](DocSession& s) {
    // Taken from a session whose marks were never toggled, and copied out so that the loop works
    // without the session.
    plain = s.layout;
    text = s.editor.doc.text;
    return 0;
  });
  for (auto _ : bench) {
    // add_formatting_marks changes the layout it is given, so each iteration needs an unmarked
    // copy. Making that copy is kept off the clock.
    bench.PauseTiming();
    layout::LayoutResult copy = plain;
    bench.ResumeTiming();
    layout::add_formatting_marks(copy, text, fonts());
    benchmark::DoNotOptimize(copy.pages.data());
  }
}
BENCHMARK(marks_whole)->Name("marks/whole")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// One command through the bridge, as the page calls it.
void command(benchmark::State& bench, const char* name, std::string args, bool alternate_down) {
  Open open(pages300());
  // Declared after open and therefore destroyed before it, while the AppState its commands were
  // registered with still exists.
  Dispatcher dispatcher;
  register_session_commands(dispatcher, *open.state);
  (void)doc_caret_set(*open.state, open.id, pages300().text.size() / 2);
  // An unfinished JSON object that args must complete, closing brace included: with id 7, the tail
  // ,"off":123456} gives {"id":7,"off":123456}, and a lone } gives {"id":7}.
  const std::string id = "{\"id\":" + std::to_string(open.id);
  std::size_t bytes = 0;
  bool down = true;
  for (auto _ : bench) {
    std::string body = id + args;
    // Replaces args altogether. Going down and up in turn keeps the caret near the middle;
    // thousands of moves one way would carry it towards the end of the document.
    if (alternate_down) body = id + (down ? ",\"dir\":\"down\",\"select\":false}" : ",\"dir\":\"up\",\"select\":false}");
    down = !down;
    // The body is moved into the call, which is why it is built again each time; that small cost
    // is part of the figure.
    dispatcher.call(name, Body::json(std::move(body)), Context(std::string(kAppOrigin)), [&](Reply reply) {
      if (reply.is_error()) bench.SkipWithError(reply.text().c_str());
      bytes = reply.text().size();
    });
  }
  // Size of the last reply only, not a sum or an average.
  bench.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(command, doc_state, "doc_state", "}", false)->Name("command/doc_state")->Unit(benchmark::kMicrosecond);
// The empty args is never sent, because alternate_down supplies both bodies.
BENCHMARK_CAPTURE(command, doc_move_updown, "doc_move", "", true)
    ->Name("command/doc_move_up_down")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(command, doc_move_right, "doc_move", ",\"dir\":\"right\",\"select\":true}", false)
    ->Name("command/doc_move_right_select")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(command, doc_move_end, "doc_move", ",\"dir\":\"end\",\"select\":false}", false)
    ->Name("command/doc_move_end")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(command, doc_caret_point, "doc_caret_point",
                  ",\"page\":200,\"x_pt\":200.0,\"y_pt\":400.0,\"select\":false}", false)
    ->Name("command/doc_caret_point")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(command, doc_caret_point_drag, "doc_caret_point",
                  ",\"page\":201,\"x_pt\":300.0,\"y_pt\":500.0,\"select\":true}", false)
    ->Name("command/doc_caret_point_drag")
    ->Unit(benchmark::kMicrosecond);
// Same command and same point as the whole-line case below; only whole_line differs, so the two
// figures can be set side by side.
BENCHMARK_CAPTURE(command, doc_select_word, "doc_select_word",
                  ",\"page\":200,\"x_pt\":200.0,\"y_pt\":400.0,\"whole_line\":false}", false)
    ->Name("command/doc_select_word")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(command, doc_select_line, "doc_select_word",
                  ",\"page\":200,\"x_pt\":200.0,\"y_pt\":400.0,\"whole_line\":true}", false)
    ->Name("command/doc_select_word_whole_line")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(command, doc_caret_set, "doc_caret_set", ",\"off\":123456}", false)
    ->Name("command/doc_caret_set")
    ->Unit(benchmark::kMicrosecond);
// Select-all answers one rectangle per line of all 469 pages.
BENCHMARK_CAPTURE(command, doc_select_all, "doc_select", ",\"anchor\":0,\"head\":100000000}", false)
    ->Name("command/doc_select_all")
    ->Unit(benchmark::kMicrosecond);

// Every iteration saves the same session to the same path, so from the second on the target
// already exists.
void save_pages(benchmark::State& bench) {
  Open open(pages300());
  const std::string target = scratch_file("pages.udf");
  for (auto _ : bench) {
    const auto saved = doc_save(*open.state, open.id, target);
    if (!saved) bench.SkipWithError(saved.error().c_str());
  }
  bench.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(target)) / 1e6;
}
// Wall-clock time, because a save also waits for the disk, which CPU time would leave out.
BENCHMARK(save_pages)->Name("save/pages")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Smooth colour fields with noise of ±`noise` on every sample.
tavrin_app::imgopt::Picture photograph(int noise, std::uint32_t seed) {
  // Three bytes per pixel make 36,000,000 bytes for one picture.
  constexpr std::uint32_t kWidth = 4000, kHeight = 3000;
  tavrin_app::imgopt::Picture p;
  p.width = kWidth;
  p.height = kHeight;
  p.channels = 3;
  p.pixels.resize(std::size_t{kWidth} * kHeight * 3);
  // State of a xorshift generator, which would stay at zero for good if it ever started there; the
  // seeds 1 and 2 used here do not lead to zero. A given seed always yields the same picture.
  std::uint32_t state = 2463534242u + seed;
  std::uint8_t* out = p.pixels.data();
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        // For noise 21 the remainder runs from 0 to 42, so n runs from -21 to 21.
        const int n = noise > 0 ? static_cast<int>(state % (2 * noise + 1)) - noise : 0;
        // The waves swing by at most 110 around 128. With noise 21 the value can reach from -3 to
        // 259, hence the clamp before the cast to a byte; with noise 3 it stays within 15 to 241.
        // The divisors depend on c, so the three channels vary at different rates.
        const float v = 128.0f + 60.0f * std::sin(x / (170.0f + 40.0f * c) + c + seed) +
                        50.0f * std::cos(y / (190.0f + 25.0f * c) + 2 * c + seed) + static_cast<float>(n);
        *out++ = static_cast<std::uint8_t>(std::fmin(std::fmax(v, 0.0f), 255.0f));
      }
  return p;
}

udf_model::Document photographs() {
  // Only two pictures are encoded, and the loop uses them in turn, six times each.
  const std::string noisy = snapshot::base64_encode(*tavrin_app::imgopt::encode_jpeg(photograph(21, 1), 95));
  const std::string smooth = snapshot::base64_encode(*tavrin_app::imgopt::encode_jpeg(photograph(3, 2), 94));
  udf_model::Document doc = udf_model::Document::blank();
  // Emptied so that the offsets computed below count from 0.
  doc.text.clear();
  doc.elements.clear();
  for (int i = 0; i < 12; ++i) {
    udf_model::Paragraph p;
    udf_model::Inline::Element image;
    image.name = "image";
    // Read before the placeholder is appended, so it is the placeholder's own index. The first
    // paragraph has its image at 0 and its run at 1, the second at 2 and 3, and twelve paragraphs
    // make 24 characters.
    image.start = doc.text.size();
    image.length = 1;
    // 453 by 339.75 keeps the 4:3 shape of the 4000 by 3000 pixels.
    image.attrs = {{"imageData", i % 2 == 0 ? noisy : smooth}, {"width", "453"}, {"height", "339.75"}};
    doc.text += U"\u00B8";
    p.inlines.push_back(udf_model::Inline{std::move(image)});
    udf_model::Inline::Run run;
    // Taken after the placeholder went in, so this run covers exactly the newline that ends the
    // paragraph.
    run.start = doc.text.size();
    run.length = 1;
    doc.text += U"\n";
    p.inlines.push_back(udf_model::Inline{std::move(run)});
    doc.elements.push_back(udf_model::Element{std::move(p)});
  }
  return doc;
}

void save_photographs(benchmark::State& bench) {
  // Generating and encoding the pictures happens here, before the loop, and is not timed.
  Open open(photographs());
  const std::string target = scratch_file("photos.udf");
  for (auto _ : bench) {
    const auto saved = doc_save(*open.state, open.id, target);
    if (!saved) bench.SkipWithError(saved.error().c_str());
  }
  bench.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(target)) / 1e6;
}
BENCHMARK(save_photographs)->Name("save/photographs")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Keeps the first three fields, the averages over 1, 5 and 15 minutes, and leaves the rest of the
// line unread.
std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

}  // namespace

// Written out instead of BENCHMARK_MAIN for the load figures and for removing the scratch folder
// at the end.
int main(int argc, char** argv) {
  // Takes the flags it knows out of argv, so whatever the next line still finds is an error.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Has to precede the run, because the context is printed ahead of the first result.
  benchmark::AddCustomContext("load_average_at_start", load_average());
  benchmark::RunSpecifiedBenchmarks();
  // On standard error, so that JSON or CSV results on standard output stay parseable.
  std::fprintf(stderr, "load average at end: %s\n", load_average().c_str());
  benchmark::Shutdown();
  // With an error_code remove_all does not throw, and a folder that was never made, as when the
  // filter leaves out the saves, is no error.
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                  ("tavrin-bench-sessions-" + std::to_string(::getpid())),
                              ignored);
  return 0;
}
