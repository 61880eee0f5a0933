// One command through the bridge: decoding, a body that answers a ready
// edit record, and the reply's text. The goal: under 5 µs for the whole call
// with a ViewState of 10 selection rectangles and 40 page versions.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "bridge/dispatcher.h"
#include "bridge/records.h"

namespace {
using namespace tavrin_app;

ViewState sample_state() {
  ViewState v;
  v.relayout = true;
  v.n_pages = 40;
  v.caret = CaretRect{12, 96.25f, 410.5f, 13.8f};
  // The rectangles stand 14.2 pt apart, so y runs from 400.0 to 527.8 and the writer meets
  // fractions as well as whole numbers.
  for (int i = 0; i < 10; ++i) {
    v.sel.push_back(SelectionRect{12, 72.0f, 400.0f + 14.2f * static_cast<float>(i), 451.28f, 13.8f});
  }
  v.dirty = true;
  v.can_undo = true;
  v.bold = true;
  v.font_size_pt = 12.0f;
  v.foreground = 0x1F2937;
  v.left_indent_pt = 28.346457f;
  v.first_line_indent_pt = 14.17f;
  v.tab_stops = {TabStopInfo{70.87f, 0}, TabStopInfo{425.2f, 2}};
  // Versions run 1, 4, 7 up to 118 for page index 39, giving numbers of one to three digits.
  for (std::uint64_t p = 0; p < 40; ++p) v.page_ver.push_back(p * 3 + 1);
  return v;
}

const char* kCaretPoint = R"({"id":1,"page":12,"x_pt":96.25,"y_pt":410.5,"select":false})";

void BM_ParseThreeKeyObject(benchmark::State& state) {
  const std::string text = R"({"id":1,"dir":"Left","select":true})";
  for (auto _ : state) {
    // With exceptions turned off, a syntax error would give a discarded value instead of a throw.
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_ParseThreeKeyObject);

void BM_DecodeCaretPoint(benchmark::State& state) {
  // The lookup and the body are made once, before timing, so the loop holds decoding alone. The
  // name has to be a known command, because the result is dereferenced directly.
  const CommandSpec& spec = *find_command("doc_caret_point");
  const Body body = Body::json(kCaretPoint);
  for (auto _ : state) {
    auto args = decode_args(spec, body);
    benchmark::DoNotOptimize(args);
  }
}
BENCHMARK(BM_DecodeCaretPoint);

void BM_WriteViewState(benchmark::State& state) {
  const ViewState v = sample_state();
  for (auto _ : state) {
    std::string text = to_json(v);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_WriteViewState);

// The same record through the library's order-keeping object, for scale.
void BM_WriteViewStateOrderedJson(benchmark::State& state) {
  const ViewState v = sample_state();
  for (auto _ : state) {
    nlohmann::ordered_json j;
    j["relayout"] = v.relayout;
    j["n_pages"] = v.n_pages;
    // The caret, and the font size further down, are dereferenced without a test; sample_state
    // sets both, and a sample without them could not be used here.
    j["caret"] = {{"page", v.caret->page},
                  {"x_pt", v.caret->x_pt},
                  {"top_pt", v.caret->top_pt},
                  {"height_pt", v.caret->height_pt}};
    // The reference is finished with before the next key is added. ordered_json keeps its members
    // in a vector, so a later insertion can move them and leave an older reference dangling; tabs
    // below follows the same order.
    auto& sel = j["sel"] = nlohmann::ordered_json::array();
    for (const auto& r : v.sel) {
      sel.push_back({{"page", r.page}, {"x_pt", r.x_pt}, {"y_pt", r.y_pt}, {"w_pt", r.w_pt}, {"h_pt", r.h_pt}});
    }
    for (const char* key :
         {"dirty", "can_undo", "can_redo", "bold", "italic", "underline", "strike", "subscript", "superscript"}) {
      j[key] = false;
    }
    j["alignment"] = v.alignment;
    j["font_size_pt"] = *v.font_size_pt;
    j["foreground"] = v.foreground;
    j["background"] = v.background;
    j["left_indent_pt"] = v.left_indent_pt;
    j["right_indent_pt"] = v.right_indent_pt;
    j["first_line_indent_pt"] = v.first_line_indent_pt;
    auto& tabs = j["tab_stops"] = nlohmann::ordered_json::array();
    for (const auto& t : v.tab_stops) tabs.push_back({{"position_pt", t.position_pt}, {"align", t.align}});
    j["page_ver"] = v.page_ver;
    std::string text = j.dump();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_WriteViewStateOrderedJson);

// The whole inline call: origin, name, decoding, body, reply text, sink.
void BM_CallCaretPointWithViewState(benchmark::State& state) {
  Dispatcher d;
  // The body captures this record by reference, so it has to outlive the calls in the loop;
  // building it here also keeps its cost out of the timing.
  const ViewState v = sample_state();
  (void)d.set_body("doc_caret_point", [&v](const Call& call) {
    benchmark::DoNotOptimize(call.args().f32("x_pt"));
    return Reply::of_record(v);
  });
  std::size_t size = 0;
  // The sink adds up the reply lengths, and the total is consumed after the loop, so the text of
  // each reply has to be really produced.
  const ReplySink sink = [&size](Reply reply) { size += reply.text().size(); };
  for (auto _ : state) {
    // Body and context are built anew for each call, so their construction is part of the measured
    // time.
    d.call("doc_caret_point", Body::json(kCaretPoint), Context(std::string(kAppOrigin)), sink);
  }
  benchmark::DoNotOptimize(size);
}
BENCHMARK(BM_CallCaretPointWithViewState);

// A call whose reply is small: what the bridge itself costs.
void BM_CallStartupNew(benchmark::State& state) {
  // The body ignores its arguments and answers a constant, which leaves almost nothing but the
  // dispatcher's own work in the loop.
  Dispatcher d;
  (void)d.set_body("startup_new", [](const Call&) { return Reply::of_bool(false); });
  const ReplySink sink = [](Reply reply) { benchmark::DoNotOptimize(reply); };
  for (auto _ : state) {
    d.call("startup_new", Body::json("{}"), Context(std::string(kAppOrigin)), sink);
  }
}
BENCHMARK(BM_CallStartupNew);

}  // namespace

BENCHMARK_MAIN();
