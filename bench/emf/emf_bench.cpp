// The cost of EMF pictures in an import: starting the helper, one picture
// of 10 × 5 cm (787 × 394 pixels) and one of 2400 × 1200, each as pixels and
// as PNG, and fifty small pictures in a session of their own, start included.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "emf/session.h"

// Last: its Windows headers define min and max as macros.
#include <libEMF/emf.h>
#undef min
#undef max

namespace {

using tavrin_app::EmfRasterSession;

// A picture of w × h mm in 0.1 mm units: a grid of filled shapes, lines and
// a line of text, about what a chart in a Word file holds.
std::vector<std::uint8_t> picture(int w_mm, int h_mm) {
  const std::string path = "/tmp/tavrin-emf-bench-" + std::to_string(getpid()) + ".emf";
  const RECT frame{0, 0, w_mm * 100, h_mm * 100};
  HDC dc = CreateEnhMetaFileA(0, path.c_str(), &frame, "bench\0\0");
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1000, 500, nullptr);
  SetViewportExtEx(dc, static_cast<INT>(w_mm * 3.2), static_cast<INT>(h_mm * 3.2), nullptr);
  for (int i = 0; i < 12; ++i) {
    SelectObject(dc, CreateSolidBrush(RGB(20 * i, 255 - 20 * i, 128)));
    Rectangle(dc, 50 + 75 * i, 450 - 30 * i, 110 + 75 * i, 450);
    SelectObject(dc, CreatePen(PS_SOLID, 3, RGB(0, 0, 0)));
    MoveToEx(dc, 50 + 75 * i, 100, nullptr);
    LineTo(dc, 110 + 75 * i, 60 + 10 * i);
  }
  SelectObject(dc, CreateSolidBrush(RGB(0, 0, 255)));
  Ellipse(dc, 800, 20, 950, 170);
  SelectObject(dc, CreateFontA(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                               DEFAULT_QUALITY, DEFAULT_PITCH, "Liberation Sans"));
  SetBkMode(dc, TRANSPARENT);
  TextOutA(dc, 50, 20, "Yillara gore dava sayilari", 26);
  DeleteEnhMetaFile(CloseEnhMetaFile(dc));
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  std::remove(path.c_str());
  return bytes;
}

EmfRasterSession::Options options() {
  EmfRasterSession::Options o;
  o.helper = TAVRIN_EMF_HELPER_PROGRAM;
  return o;
}

const std::vector<std::uint8_t>& small() {
  static const auto p = picture(100, 50);
  return p;
}
const std::vector<std::uint8_t>& large() {
  static const auto p = picture(1000, 500);
  return p;
}

// A session's first picture: fork, exec, the libraries' start and a
// picture of 1 × 1 mm.
void BM_HelperStart(benchmark::State& state) {
  const auto tiny = picture(1, 1);
  for (auto _ : state) {
    EmfRasterSession session(options());
    benchmark::DoNotOptimize(session.render(tiny));
  }
}
BENCHMARK(BM_HelperStart)->Unit(benchmark::kMillisecond);

void picture_in_running_session(benchmark::State& state, const std::vector<std::uint8_t>& emf, bool png) {
  EmfRasterSession session(options());
  if (!session.render(emf)) state.SkipWithError("no picture");
  for (auto _ : state) {
    if (png) {
      benchmark::DoNotOptimize(session.to_png(emf));
    } else {
      benchmark::DoNotOptimize(session.render(emf));
    }
  }
}
void BM_Picture10x5cm(benchmark::State& state) { picture_in_running_session(state, small(), false); }
void BM_Picture10x5cmPng(benchmark::State& state) { picture_in_running_session(state, small(), true); }
void BM_Picture2400(benchmark::State& state) { picture_in_running_session(state, large(), false); }
void BM_Picture2400Png(benchmark::State& state) { picture_in_running_session(state, large(), true); }
BENCHMARK(BM_Picture10x5cm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Picture10x5cmPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Picture2400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Picture2400Png)->Unit(benchmark::kMillisecond);

// What fifty small EMF pictures add to an import: one session, one start.
void BM_FiftySmallPictures(benchmark::State& state) {
  for (auto _ : state) {
    EmfRasterSession session(options());
    for (int i = 0; i < 50; ++i) benchmark::DoNotOptimize(session.to_png(small()));
  }
}
BENCHMARK(BM_FiftySmallPictures)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
