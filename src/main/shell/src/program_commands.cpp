#include "shell/program_commands.h"

#include "bridge/core_commands.h"
#include "shell/file_read.h"
#include "shell/font_catalogue.h"
#include "shell/window_commands.h"

namespace tavrin_app {

void register_program_commands(Dispatcher& dispatcher, Environment& environment) {
  register_core_commands(dispatcher, process_core_sources());
  register_file_commands(dispatcher);
  register_font_commands(dispatcher, font_catalogue);
  register_window_commands(dispatcher, environment);
}

}  // namespace tavrin_app
