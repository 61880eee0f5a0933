// What ends the agent outside a cycle still reaches its log.
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/panic.h"
#include "kit.h"
#include "tavrin_agent/agent.h"

namespace {

TEST(PanicHook, LogsWhatEndsTheProgram) {
  // Forked without a new start, so that the child writes where this test
  // reads.
  GTEST_FLAG_SET(death_test_style, "fast");
  const struct {
    const char* name;
    void (*end)();
    std::string logged;
  } cases[] = {
      {"exception",
       [] {
         try {
           throw std::runtime_error("başlangıçta hata");
         } catch (...) {
           std::terminate();  // as for an exception nothing catches
         }
       },
       "PANİK: başlangıçta hata"},
      {"broken invariant", [] { base::panic("varsayım bozuldu: x"); }, "PANİK: varsayım bozuldu: x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kit::DataFolder data;
    EXPECT_DEATH(
        {
          tavrin_agent::install_panic_hook();
          c.end();
        },
        "");
    EXPECT_EQ(kit::log_messages(data / "agent.log"), std::vector<std::string>{c.logged});
  }
}

// A cycle that throws is logged and ends normally.
TEST(PanicHook, CycleCatchesWhatItsStepsThrow) {
  kit::DataFolder data;
  kit::EnvOverride no_host("TAVRIN_UPDATE_BASE_URL", "");
  tavrin_agent::Options options;
  options.report = [](std::string_view kind, bool counts_start) {
    EXPECT_EQ(kind, "heartbeat");
    EXPECT_FALSE(counts_start);
    throw std::bad_alloc();
  };
  tavrin_agent::tick(tavrin_agent::Mode::Heartbeat, options);
  EXPECT_EQ(kit::log_messages(data / "agent.log"),
            (std::vector<std::string>{"PANİK: std::bad_alloc", "tur PANIK ile bitti — dongu devam ediyor"}));
}

}  // namespace
