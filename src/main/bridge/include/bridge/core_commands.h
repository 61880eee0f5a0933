// The bodies that belong to the bridge itself: the start-up questions, the
// module stamp, the window's current file and import report, the output
// stash, and the thin commands over the platform layer (js_log, the process
// count, file identity and the renamed-file search).
#pragma once

#include "bridge/dispatcher.h"
#include "bridge/document_stash.h"
#include "bridge/startup_commands.h"

namespace tavrin_app {

struct CoreSources {
  StartupSources startup;
  DocumentStash* stash = nullptr;
};

CoreSources process_core_sources();

// Registers those bodies; every other row keeps what it has.
void register_core_commands(Dispatcher& dispatcher, const CoreSources& sources);

}  // namespace tavrin_app
