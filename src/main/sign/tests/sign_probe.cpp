// Runs signature commands through the program's dispatcher, as the page
// would, and prints each reply on a line: "OK <json>" or "HATA <text>".
//
//   tavrin_sign_probe COMMAND ARGUMENTS_JSON [COMMAND ARGUMENTS_JSON ...]
//
// With TAVRIN_SIGN_PROBE_KILL_AT=<n> the process kills itself right after
// step n (0 created, 1 chunk, 2 synced, 3 mode set, 4 renamed, 5 folder
// synced) of its first atomic write.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/atomic_write.h"
#include "sign/sign_commands.h"

namespace {

int kill_at = -1;

void kill_after(tavrin_app::testing::WriteStep step, const std::filesystem::path&) {
  if (static_cast<int>(step) == kill_at) raise(SIGKILL);
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* step = std::getenv("TAVRIN_SIGN_PROBE_KILL_AT")) {
    kill_at = std::atoi(step);
    tavrin_app::testing::set_write_hook(kill_after);
  }
  tavrin_app::Dispatcher dispatcher;
  if (!tavrin_app::register_sign_commands(dispatcher).ok()) return 2;
  for (int i = 1; i + 1 < argc; i += 2) {
    dispatcher.call(argv[i], tavrin_app::Body::json(argv[i + 1]),
                    tavrin_app::Context(std::string(tavrin_app::kAppOrigin)), [](tavrin_app::Reply reply) {
                      std::printf("%s %s\n", reply.is_error() ? "HATA" : "OK", reply.text().c_str());
                    });
  }
  return 0;
}
