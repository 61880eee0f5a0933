// The commands every build of the editor registers, and where its page
// lives.
#pragma once

#include <string_view>

#include "base/result.h"
#include "bridge/dispatcher.h"
#include "platform/process_start.h"
#include "sessions/app_state.h"
#include "snapshot/fontset.h"

namespace tavrin_app {

// The page's address; every address the window may show lies below the
// prefix, whose origin is the one the bridge answers.
inline constexpr std::string_view kPageUri = "tavrin://app/index.html";
inline constexpr std::string_view kPagePrefix = "tavrin://app/";

// The system font set, built on first use and kept for the process; the
// program builds it at start-up and stops when it fails.
const base::Result<snapshot::fontset::FontSet>& system_font_set();

// The application state of the native document path over the system font
// set, made on first use and kept for the process.
AppState& program_app_state();

// The bridge's own bodies, the native document sessions, read_file_bytes, the four file writing
// commands, the four font commands over the
// process's font catalogue, the four window commands, the four signature
// commands and, where printing is built, the four print commands (their
// progress events reach the calling window on the dispatcher's executor).
void register_program_commands(Dispatcher& dispatcher, Environment& environment);

}  // namespace tavrin_app
