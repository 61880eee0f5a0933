// The one-shot check at start-up that the background agent runs, and its
// start when it does not. Its lines go to standard error only.
#pragma once

#include <filesystem>
#include <string>

namespace tavrin_app {

// The lock file the running agent holds for its whole life (an exclusive
// flock): the agent's own lock path, in the runtime folder. Empty when the
// runtime folder cannot be used.
std::filesystem::path agent_lock_path();

// Whether some process holds an exclusive flock on `lock`. Read from the
// kernel's lock table without touching the lock, so that an agent starting
// at this moment never finds it taken by the probe; only where that table
// cannot be read is the lock tried (and let go at once).
bool agent_lock_held(const std::filesystem::path& lock);

// The check: "ajan çalışıyor" when `lock` is held; otherwise `tavrin-agent`
// in `folder` is started (not as a child of the editor, with its
// environment, `folder` as its working folder): "ajan yeniden başlatıldı",
// or why not ("tavrin-agent bulunamadı (<path>)", "başlatılamadı: <why>").
std::string check_agent(const std::filesystem::path& folder, const std::filesystem::path& lock);

// The check for the editor's own folder and the agent's lock, its answer on
// standard error after "[iz] ajan gözcüsü: ". Silent when the editor's
// folder cannot be found.
void agent_watchdog();

}  // namespace tavrin_app
