// The commands every build of the editor registers, and where its page
// lives.
#pragma once

#include <string_view>

#include "bridge/dispatcher.h"
#include "platform/process_start.h"

namespace tavrin_app {

// The page's address; every address the window may show lies below the
// prefix, whose origin is the one the bridge answers.
inline constexpr std::string_view kPageUri = "tavrin://app/index.html";
inline constexpr std::string_view kPagePrefix = "tavrin://app/";

// The bridge's own bodies, read_file_bytes, the four font commands over the
// process's font catalogue, the four window commands and the four signature
// commands.
void register_program_commands(Dispatcher& dispatcher, Environment& environment);

}  // namespace tavrin_app
