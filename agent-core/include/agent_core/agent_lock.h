// The background agent's single-instance lock: an exclusive flock on
// "com.tavrin.editor-agent.lock" in the runtime folder, taken by the running
// agent and held for its whole life. The kernel drops it when the agent
// ends, however it ends; programs the agent starts never inherit it.
// Whether it is held is the editor's only sign that an agent runs.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace agent_core {

inline constexpr std::string_view kAgentLockName = "com.tavrin.editor-agent";

// <runtime folder>/com.tavrin.editor-agent.lock, or why the runtime folder
// cannot be used.
base::Result<std::filesystem::path> agent_lock_path();

// Whether some process holds the agent's lock now. Never creates the file.
// It takes a shared lock for an instant, so an agent starting at that very
// moment must retry its own for a little while (the agent does).
bool agent_running();

}  // namespace agent_core
