// agent-core: one HTTPS GET on loopback with a new client and handshake,
// with the test CA and with the system's certificate store (whose loading is
// the cost); the event queue's append (with its flushes, on the disk that
// holds /tmp and on /dev/shm where a flush costs nothing), removal of 100
// sent events from a 1 MiB queue, and reading a 1 MiB queue, with the peak
// of the heap it takes.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "agent_core/http_client.h"
#include "agent_core/spool.h"
#include "stand_in.h"

namespace {
namespace fs = std::filesystem;

std::atomic<std::int64_t> g_heap{0};
std::atomic<std::int64_t> g_peak{0};

}  // namespace

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const std::int64_t now = g_heap.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p))) +
                           static_cast<std::int64_t>(malloc_usable_size(p));
  std::int64_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  g_heap.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

kit::StandIn* stand_in() {
  static std::string why;
  static std::unique_ptr<kit::StandIn> s = [] {
    ::setenv("NO_PROXY", "127.0.0.1", 1);
    auto started = kit::StandIn::start(&why);
    if (started) started->put("bench/tavrin/latest.json", R"({"version":"0.1","url":"u"})");
    return started;
  }();
  return s.get();
}

void get_once(benchmark::State& state, const agent_core::Settings& settings, bool expect_ok) {
  auto client = agent_core::http_client(8, settings);
  if (!client.ok()) {
    state.SkipWithError(client.error().c_str());
    return;
  }
  const auto got = client->get(stand_in()->origin(kit::StandIn::Trusted) + "/bench/tavrin/latest.json", {}, 65536);
  if (got.ok() != expect_ok) state.SkipWithError(got.ok() ? "unexpectedly trusted" : got.error().c_str());
}

void BM_HttpsGetNewClient(benchmark::State& state) {
  if (stand_in() == nullptr) return state.SkipWithError("no stand-in");
  agent_core::Settings settings;
  settings.ca_file = stand_in()->ca_file().string();
  for (auto _ : state) get_once(state, settings, true);
}
BENCHMARK(BM_HttpsGetNewClient)->Unit(benchmark::kMillisecond)->UseRealTime();

// The stand-in's issuer is not in the system store: the handshake is
// refused after the store was loaded, which is what this measures.
void BM_HttpsHandshakeSystemStore(benchmark::State& state) {
  if (stand_in() == nullptr) return state.SkipWithError("no stand-in");
  for (auto _ : state) get_once(state, agent_core::Settings{}, false);
}
BENCHMARK(BM_HttpsHandshakeSystemStore)->Unit(benchmark::kMillisecond);

struct Folder {
  fs::path path;
  explicit Folder(const char* base) {
    std::string pattern = std::string(base) + "/tavrin-bench-XXXXXX";
    path = ::mkdtemp(pattern.data());
    ::setenv("XDG_DATA_HOME", path.c_str(), 1);
  }
  ~Folder() { fs::remove_all(path); }
  fs::path queue() const { return path / "com.tavrin.editor/spool.jsonl"; }
};

// A queue of `count` events as the agent writes them.
std::string queue_text(std::uint64_t count) {
  std::vector<agent_core::spool::Event> events;
  for (std::uint64_t seq = 1; seq <= count; ++seq) {
    events.push_back({seq, seq % 2 ? "heartbeat" : "start", "2024-02-29T13:05:09Z", "1.0.0-rc.32"});
  }
  std::string text;
  for (const std::string& line : agent_core::spool::to_lines(events)) text += line + "\n";
  return text;
}

void BM_SpoolAppend(benchmark::State& state, const char* base) {
  Folder folder(base);
  for (auto _ : state) {
    if (state.iterations() % 5000 == 0) {
      state.PauseTiming();
      fs::remove(folder.queue());
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(agent_core::spool::append("heartbeat"));
  }
}
BENCHMARK_CAPTURE(BM_SpoolAppend, tmp, "/tmp")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SpoolAppend, shm, "/dev/shm")->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SpoolRemove100Of1MiB(benchmark::State& state, const char* base) {
  Folder folder(base);
  const std::string text = queue_text(12000);
  fs::create_directories(folder.queue().parent_path());
  std::vector<std::uint64_t> sent;
  for (std::uint64_t seq = 1; seq <= 100; ++seq) sent.push_back(seq);
  for (auto _ : state) {
    state.PauseTiming();
    write_file(folder.queue(), text);
    state.ResumeTiming();
    agent_core::spool::remove_sent(sent);
  }
  state.counters["queue_bytes"] = static_cast<double>(text.size());
}
BENCHMARK_CAPTURE(BM_SpoolRemove100Of1MiB, tmp, "/tmp")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SpoolRemove100Of1MiB, shm, "/dev/shm")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpoolReadAll1MiB(benchmark::State& state) {
  Folder folder("/tmp");
  const std::string text = queue_text(12000);
  fs::create_directories(folder.queue().parent_path());
  write_file(folder.queue(), text);
  std::int64_t peak = 0;
  for (auto _ : state) {
    const std::int64_t before = g_heap.load();
    g_peak.store(before);
    const auto events = agent_core::spool::read_all();
    benchmark::DoNotOptimize(events.data());
    peak = std::max(peak, g_peak.load() - before);
    if (events.size() != 12000) state.SkipWithError("events lost");
  }
  state.counters["peak_heap_bytes"] = static_cast<double>(peak);
  state.counters["queue_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_SpoolReadAll1MiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
