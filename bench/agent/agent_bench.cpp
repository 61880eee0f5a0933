// One cycle of the agent as the loop runs it (a heartbeat: usage report,
// update check without an offer, autostart entry unchanged) against the
// stand-ins of the update host and the database on loopback, with the
// queue empty and with 1,000 events waiting (ten batches). Real time and
// the CPU time of the whole process (libcurl's resolver threads included).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "agent_core/spool.h"
#include "firestore.h"
#include "tavrin_agent/agent.h"

namespace {
namespace fs = std::filesystem;

struct World {
  std::unique_ptr<kit::StandIn> feed;
  std::unique_ptr<kit::FirestoreStandIn> db;
  TempDir home;
  std::string why;
};

// Started once; the settings are read from the environment on first use,
// so they are set before any cycle.
World* world() {
  static std::unique_ptr<World> w = [] {
    auto made = std::make_unique<World>();
    made->feed = kit::StandIn::start(&made->why);
    if (!made->feed) return made;
    made->db = kit::FirestoreStandIn::start(*made->feed, &made->why);
    if (!made->db) return made;
    made->feed->put("bench/tavrin/latest.json", R"({"version":"0.1","url":"https://x/"})");
    const auto set = [](const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); };
    set("NO_PROXY", "127.0.0.1");
    set("XDG_DATA_HOME", (made->home / "data").string());
    set("XDG_CONFIG_HOME", (made->home / "config").string());
    set("TAVRIN_CA_FILE", made->feed->ca_file().string());
    set("TAVRIN_UPDATE_BASE_URL", made->feed->origin(kit::StandIn::Trusted) + "/bench");
    set("TAVRIN_UPDATE_PUBLIC_KEY", made->feed->public_key());
    set("TAVRIN_FIRESTORE_BASE_URL", made->db->origin());
    set("TAVRIN_FIRESTORE_PROJECT_ID", kit::FirestoreStandIn::kProject);
    set("TAVRIN_FIRESTORE_API_KEY", kit::FirestoreStandIn::kKey);
    return made;
  }();
  return w.get();
}

void BM_Cycle(benchmark::State& state) {
  World* w = world();
  if (!w->db) return state.SkipWithError(w->why.c_str());
  const auto waiting = static_cast<std::uint64_t>(state.range(0));
  const fs::path data = w->home / "data" / "com.tavrin.editor";
  std::vector<agent_core::spool::Event> events;
  for (std::uint64_t seq = 1; seq <= waiting; ++seq) {
    events.push_back({seq, "heartbeat", "2024-01-01T00:00:00Z", "1.0.0-rc.32"});
  }
  std::string queue;
  for (const std::string& line : agent_core::spool::to_lines(events)) queue += line + "\n";

  tavrin_agent::tick(tavrin_agent::Mode::Heartbeat, {});  // the autostart entry and first_seen.txt
  for (auto _ : state) {
    state.PauseTiming();
    w->db->reset();
    fs::create_directories(data);
    write_file(data / "spool.jsonl", queue);
    write_file(data / "spool_seq.txt", std::to_string(waiting));
    state.ResumeTiming();
    tavrin_agent::tick(tavrin_agent::Mode::Heartbeat, {});
  }
  if (!agent_core::spool::read_all().empty()) state.SkipWithError("the queue was not sent");
}
BENCHMARK(BM_Cycle)
    ->Arg(0)
    ->Arg(999)
    ->ArgName("queued")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
