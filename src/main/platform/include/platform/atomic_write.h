// The editor's atomic file writer: agent_core::write_atomic, with a new
// file taking 0666 less the file-creation mask the process started with.
// See agent_core/atomic_write.h for what it guarantees and its errors.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "agent_core/atomic_write.h"
#include "base/result.h"

namespace tavrin_app {

base::Status<> write_atomic(std::string_view target, std::span<const std::uint8_t> content);
base::Status<> write_atomic(std::string_view target, std::string_view content);

namespace testing {

using agent_core::testing::set_write_hook;
using agent_core::testing::WriteHook;
using agent_core::testing::WriteStep;

}  // namespace testing
}  // namespace tavrin_app
