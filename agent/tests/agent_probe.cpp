// tavrin-agent as the tests run it: the same program, with what the tests
// change read from its environment (the agent itself reads none of these):
//   TAVRIN_PROBE_PERIOD_MS      the cycle period
//   TAVRIN_PROBE_TOAST_WAIT_MS  how long --test-toast keeps running
//   TAVRIN_PROBE_THROW          the usage report throws with this text
//   TAVRIN_PROBE_CLICKS         opened addresses are appended to this file
//                               instead of being opened
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavrin_agent/agent.h"

namespace {

std::chrono::milliseconds milliseconds(const char* name, std::chrono::milliseconds fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::chrono::milliseconds(std::stoll(value)) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  tavrin_agent::Options options;
  options.period = milliseconds("TAVRIN_PROBE_PERIOD_MS", options.period);
  options.test_toast_wait = milliseconds("TAVRIN_PROBE_TOAST_WAIT_MS", options.test_toast_wait);
  if (const char* text = std::getenv("TAVRIN_PROBE_THROW")) {
    const std::string message = text;
    options.report = [message](std::string_view, bool) { throw std::runtime_error(message); };
  }
  if (const char* file = std::getenv("TAVRIN_PROBE_CLICKS")) {
    const std::string path = file;
    options.open_url = [path](const std::string& url) { std::ofstream(path, std::ios::app) << url << "\n"; };
  }
  return tavrin_agent::main(args, options);
}
